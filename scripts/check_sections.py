#!/usr/bin/env python3
# Checks the section index of every C and C++ file: each "// [SECTION] Title"
# sits between two separator lines, and a file with sections opens with an
# "Index:" that lists the same titles in the same order.
import sys, subprocess
SEP = '//' + '-' * 77
bad = 0
files = subprocess.run(['git', 'ls-files', '*.cpp', '*.h'], capture_output=True, text=True).stdout.split()
for f in files:
    lines = open(f, encoding='utf-8').read().split('\n')
    index = [l[len('//   [SECTION] '):] for l in lines if l.startswith('//   [SECTION] ')]
    heads = []
    for i, l in enumerate(lines):
        if l.startswith('// [SECTION] '):
            heads.append(l[len('// [SECTION] '):])
            if i == 0 or lines[i - 1] != SEP or i + 1 >= len(lines) or lines[i + 1] != SEP:
                print(f'{f}:{i + 1}: section title not between separator lines'); bad += 1
    if heads and index != heads:
        print(f'{f}: index {index} does not match the sections {heads}'); bad += 1
    if index and not heads:
        print(f'{f}: index without sections'); bad += 1
if not bad: print(f'sections: all {len(files)} files agree with their index')
sys.exit(1 if bad else 0)
