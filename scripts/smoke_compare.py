#!/usr/bin/python3
"""Compares what the Windows and the Linux builds wrote, for scripts/smoke-windows.

usage:
  smoke_compare.py glb WIN.glb LINUX.glb
      Same bytes, or else the same document and binary chunk where only
      float32 accessor values differ, each by at most MAX_ULP units in the
      last place (the C run-times' sin and cos may round differently).
  smoke_compare.py samples WIN.(wav|flac) LINUX.(wav|flac)
      Same bytes, or else the same rate, channels and 16-bit samples.
  smoke_compare.py shot WIN.(png|bmp) [LINUX.(png|bmp)] [--background R,G,B] [--centre F]
      The image is not blank: at least 2 % of its pixels differ from the most
      common colour (or from --background) by more than 24 in some channel;
      with --centre, at least the fraction F of the middle ninth of the
      image does (a framed model fills the middle, the grid does not).
      With a Linux image of the same size: at most 2 % of the pixels differ
      by more than 24.
Prints one line "<kind> <file>: <result>" and exits 0 when the check passes,
1 when it fails.
"""
import io
import json
import struct
import subprocess
import sys
import wave

import numpy as np
from PIL import Image

MAX_ULP = 4
COMPONENT_DTYPES = {5120: "<i1", 5121: "<u1", 5122: "<i2", 5123: "<u2", 5125: "<u4", 5126: "<f4"}
TYPE_SIZES = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}


def read_glb(path):
    data = open(path, "rb").read()
    if len(data) < 20 or data[:4] != b"glTF":
        raise ValueError("not a GLB file")
    json_length = struct.unpack_from("<I", data, 12)[0]
    document = json.loads(data[20:20 + json_length])
    binary = b""
    at = 20 + json_length
    if at + 8 <= len(data):
        bin_length = struct.unpack_from("<I", data, at)[0]
        binary = data[at + 8:at + 8 + bin_length]
    return data, document, binary


def numbers_close(a, b):
    """JSON values equal, numbers allowed a relative difference of 1e-6."""
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(numbers_close(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(numbers_close(x, y) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        return a == b or abs(a - b) <= 1e-6 * max(abs(a), abs(b))
    return a == b


def float_ulps(a, b):
    """Largest distance in units in the last place between two float32 arrays."""
    ia = a.view(np.int32).astype(np.int64)
    ib = b.view(np.int32).astype(np.int64)
    ia = np.where(ia < 0, -(ia & 0x7FFFFFFF), ia)   # sign-magnitude to a monotonic line
    ib = np.where(ib < 0, -(ib & 0x7FFFFFFF), ib)
    return int(np.abs(ia - ib).max()) if len(ia) else 0


def compare_glb(win, linux):
    wdata, wdoc, wbin = read_glb(win)
    ldata, ldoc, lbin = read_glb(linux)
    if wdata == ldata:
        return True, "same bytes"
    if not numbers_close(wdoc, ldoc):
        return False, "documents differ"
    if len(wbin) != len(lbin):
        return False, "binary chunks differ in size"
    w = np.frombuffer(wbin, np.uint8).copy()
    l = np.frombuffer(lbin, np.uint8).copy()
    worst = 0
    views = ldoc.get("bufferViews", [])
    for accessor in ldoc.get("accessors", []):
        if accessor.get("componentType") != 5126 or "bufferView" not in accessor:
            continue
        view = views[accessor["bufferView"]]
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        count = accessor["count"] * TYPE_SIZES[accessor["type"]]
        end = start + 4 * count
        worst = max(worst, float_ulps(w[start:end].view("<f4"), l[start:end].view("<f4")))
        w[start:end] = 0   # floats judged; every other byte must match exactly
        l[start:end] = 0
    if not np.array_equal(w, l):
        return False, "non-float bytes differ"
    if worst > MAX_ULP:
        return False, "floats differ by %d ulp" % worst
    return True, "floats within %d ulp" % worst


def read_samples(path):
    if path.lower().endswith(".flac"):
        wav = subprocess.run(["flac", "-d", "-s", "-c", path], check=True, capture_output=True).stdout
        handle = wave.open(io.BytesIO(wav))
    else:
        handle = wave.open(path)
    with handle:
        if handle.getsampwidth() != 2:
            raise ValueError("not 16-bit")
        frames = handle.readframes(handle.getnframes())
        return handle.getframerate(), handle.getnchannels(), np.frombuffer(frames, "<i2")


def compare_samples(win, linux):
    if open(win, "rb").read() == open(linux, "rb").read():
        return True, "same bytes"
    wr, wc, ws = read_samples(win)
    lr, lc, ls = read_samples(linux)
    if (wr, wc) != (lr, lc):
        return False, "format %d Hz x %d differs from %d Hz x %d" % (wr, wc, lr, lc)
    if not np.array_equal(ws, ls):
        return False, "samples differ"
    return True, "same samples, different bytes"


def load_rgb(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)


def away_from(pixels, background):
    return (np.abs(pixels.reshape(-1, 3) - np.asarray(background)).max(axis=1) > 24).mean()


def compare_shot(win, linux, background, centre):
    img = load_rgb(win)
    if background is None:
        colours, counts = np.unique(img.reshape(-1, 3), axis=0, return_counts=True)
        background = colours[counts.argmax()]
    differing = away_from(img, background)
    if differing < 0.02:
        return False, "blank: %.2f %% of the pixels differ from the background" % (100 * differing)
    text = "%dx%d, %.1f %% away from the background" % (img.shape[1], img.shape[0], 100 * differing)
    if centre is not None:
        h, w = img.shape[:2]
        middle = away_from(img[h // 3:2 * h // 3, w // 3:2 * w // 3], background)
        if middle < centre:
            return False, text + "; only %.1f %% of the middle" % (100 * middle)
        text += ", %.1f %% of the middle" % (100 * middle)
    if linux:
        ref = load_rgb(linux)
        if ref.shape != img.shape:
            return False, "size %s differs from the Linux shot's %s" % (img.shape, ref.shape)
        off = (np.abs(img - ref).max(axis=2) > 24).mean()
        if off > 0.02:
            return False, text + "; %.2f %% of the pixels differ from the Linux shot" % (100 * off)
        text += "; %.3f %% differ from the Linux shot" % (100 * off)
    return True, text


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    kind = argv[1]
    try:
        if kind == "glb" and len(argv) == 4:
            ok, text = compare_glb(argv[2], argv[3])
        elif kind == "samples" and len(argv) == 4:
            ok, text = compare_samples(argv[2], argv[3])
        elif kind == "shot":
            rest = argv[3:]
            background = None
            centre = None
            if "--background" in rest:
                i = rest.index("--background")
                background = [int(v) for v in rest[i + 1].split(",")]
                del rest[i:i + 2]
            if "--centre" in rest:
                i = rest.index("--centre")
                centre = float(rest[i + 1])
                del rest[i:i + 2]
            ok, text = compare_shot(argv[2], rest[0] if rest else None, background, centre)
        else:
            sys.exit(__doc__)
    except (OSError, ValueError, KeyError, IndexError, subprocess.CalledProcessError, wave.Error) as e:
        ok, text = False, "cannot compare (%s)" % e
    print("%s %s: %s" % (kind, argv[2], text))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
