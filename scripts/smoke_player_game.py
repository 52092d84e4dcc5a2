#!/usr/bin/python3
"""Writes the small music-player game folder that scripts/smoke-windows runs
both builds of the player on: DIR/game/brakmar2/linux with a background
bitmap, the four menu sounds and five tracks of the fixed table in different
shapes (16-bit stereo 44.1 kHz, 8-bit mono 22.05 kHz, 16-bit mono 32 kHz, an
upper-case .WAV and an MP3 made with lame). Same bytes on every run.

Usage: smoke_player_game.py DIR"""
import math
import os
import struct
import subprocess
import sys

from PIL import Image

ROOT = "game/brakmar2/linux"


def wav_bytes(rate, channels, bits, frames, tone):
    """A RIFF/WAVE file of PCM samples: a sine of `tone` Hz per channel,
    the second channel a fifth above."""
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = 0.5 * math.sin(2 * math.pi * tone * (1.5 if c else 1.0) * i / rate)
            if bits == 8:
                data.append(int(round(128 + 127 * v)))
            else:
                data += struct.pack("<h", int(round(32767 * v)))
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def put(dir_, relative, data):
    path = os.path.join(dir_, ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]

    # Background: a gradient the whole 1024 x 768 screen, so a shot shows it.
    img = Image.new("RGB", (1024, 768))
    img.putdata([(x * 255 // 1023, y * 255 // 767, 96) for y in range(768) for x in range(1024)])
    path = os.path.join(out, ROOT, "kelvo/bmp/backpic_B.bmp")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "BMP")

    for name, tone in (("next2.wav", 880), ("over3.wav", 660), ("cancel.wav", 440), ("reg_ok.wav", 990)):
        put(out, "kelvo/sound/menu/" + name, wav_bytes(22050, 1, 16, 2205, tone))

    put(out, "kelvo/sound/menubgm.wav", wav_bytes(44100, 2, 16, 44100, 220))
    put(out, "kelvo/sound/load.wav", wav_bytes(22050, 1, 8, 16000, 330))
    put(out, "quellmark/sound/brakmar/SMsound/battle01.wav", wav_bytes(32000, 1, 16, 40000, 262))
    put(out, "quellmark/sound/brakmar/SMsound/sm02-3.WAV", wav_bytes(44100, 2, 16, 30000, 392))
    source = put(out, "quellmark/sound/music/source.wav", wav_bytes(44100, 2, 16, 44100, 523))
    mp3 = os.path.join(out, ROOT, "quellmark/sound/music/downed_intro.mp3")
    subprocess.run(["lame", "--quiet", "-b", "128", "--noreplaygain", source, mp3], check=True)
    os.remove(source)


if __name__ == "__main__":
    main()
