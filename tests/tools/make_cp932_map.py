#!/usr/bin/python3
"""Writes a character map for the player's bitmap font: one line per CP932
code, "0xCODE<TAB>0xCODEPOINT", in code order, built with Python's cp932
codec. Usage: make_cp932_map.py OUTPUT"""
import sys


def main():
    lines = ["# CP932 code to Unicode code point", ""]
    for code in range(0xA1, 0xE0):
        lines.append("0x%02X\t0x%04X" % (code, ord(bytes([code]).decode("cp932"))))
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            try:
                text = bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                lines.append("0x%04X\t0x%04X" % (lead * 256 + trail, ord(text)))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
