#!/usr/bin/python3
"""Reads a BMP file with PIL. With X,Y arguments: prints "W H", then one line
"R G B" per pixel asked for. With --raw OUT: writes "W H\n" and then the
RGB bytes of every pixel, top row first, to OUT.
Usage: bmp_pixels.py FILE X,Y ...   or   bmp_pixels.py FILE --raw OUT"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1])
    if image.format != "BMP":
        sys.exit("not a BMP file")
    image = image.convert("RGB")
    if len(sys.argv) == 4 and sys.argv[2] == "--raw":
        with open(sys.argv[3], "wb") as out:
            out.write(b"%d %d\n" % image.size)
            out.write(image.tobytes())
        return
    print(image.size[0], image.size[1])
    for arg in sys.argv[2:]:
        x, y = (int(v) for v in arg.split(","))
        print(*image.getpixel((x, y)))


if __name__ == "__main__":
    main()
