#!/usr/bin/python3
"""png_check.py - decodes PNG files with PIL and, separately, with zlib and
compares them with the source pixel buffers they were encoded from.

usage: png_check.py CASES.txt
Each line of CASES.txt: BASE WIDTH HEIGHT CHANNELS BOTTOM_UP; BASE.png is the
file, BASE.raw the source rows (bottom row first when BOTTOM_UP is 1).
Prints "ok" and exits 0, or one line per failure and exits 1.
"""
import struct
import sys
import zlib

from PIL import Image

failures = []


def rows_top_down(raw, width, height, channels, bottom_up):
    stride = width * channels
    rows = [raw[r * stride:(r + 1) * stride] for r in range(height)]
    if bottom_up:
        rows.reverse()
    return rows


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack_from('>I4s', data, at)
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack_from('>I', data, at + 8 + length)
        yield kind, body, crc
        at += 12 + length


def check_case(base, width, height, channels, bottom_up):
    data = open(base + '.png', 'rb').read()
    raw = open(base + '.raw', 'rb').read()
    want = b''.join(rows_top_down(raw, width, height, channels, bottom_up))

    image = Image.open(base + '.png')
    image.load()
    mode = 'RGBA' if channels == 4 else 'RGB'
    if image.mode != mode or image.size != (width, height):
        failures.append('%s: PIL sees %s %s' % (base, image.mode, image.size))
    elif image.tobytes() != want:
        failures.append('%s: PIL pixels differ' % base)

    idat = b''
    kinds = []
    for kind, body, crc in chunks(data):
        kinds.append(kind)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            failures.append('%s: bad CRC of %s' % (base, kind))
        if kind == b'IDAT':
            idat += body
    if kinds != [b'IHDR', b'IDAT', b'IEND']:
        failures.append('%s: chunks %s' % (base, kinds))
    stream = zlib.decompress(idat)
    stride = width * channels + 1
    if len(stream) != stride * height:
        failures.append('%s: zlib data of %d bytes' % (base, len(stream)))
        return
    rows = []
    for r in range(height):
        line = stream[r * stride:(r + 1) * stride]
        if line[0] != 0:
            failures.append('%s: row %d filter %d' % (base, r, line[0]))
        rows.append(line[1:])
    if b''.join(rows) != want:
        failures.append('%s: zlib pixels differ' % base)


def main():
    for line in open(sys.argv[1]):
        parts = line.split()
        if len(parts) == 5:
            check_case(parts[0], int(parts[1]), int(parts[2]), int(parts[3]), parts[4] == '1')
    if failures:
        for f in failures:
            print('FAIL', f)
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
