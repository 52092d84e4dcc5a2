#!/usr/bin/python3
"""glb_check.py - structural checks of an exported .glb that the glTF
validator cannot make, with a GLB reader of its own (numpy, PIL).

usage: glb_check.py FILE.glb EXPECT.json

EXPECT.json (written by the test that made the file):
  {"model_name_hex": "...",
   "bones": [{"name_hex": "...", "parent": -1}, ...],
   "sequences": [{"name_hex": "...", "frames": n, "fps": f,
                  "held_axes": [0, 1],          # axes the in-place rule holds on node 1 + bone
                  "bone": b, "frame0": [x, y, z], "last": [x, y, z]}, ...],
   "images": [{"raw": "path", "width": w, "height": h}, ...]}
Names are hex bytes as stored in the model; this reader applies the export's
7-bit rule itself. Prints "ok" and exits 0, or prints each failure and exits 1.
"""
import io
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def expected_name(name_hex):
    out = []
    for b in bytes.fromhex(name_hex):
        out.append('?' if b >= 0x80 else chr(b))
    return ''.join(out)


def read_glb(path):
    data = open(path, 'rb').read()
    magic, version, total = struct.unpack_from('<4sII', data, 0)
    check(magic == b'glTF', 'magic is not glTF')
    check(version == 2, 'version is not 2')
    check(total == len(data), 'total length %d differs from file size %d' % (total, len(data)))
    json_len, json_type = struct.unpack_from('<I4s', data, 12)
    check(json_type == b'JSON', 'first chunk is not JSON')
    check(json_len % 4 == 0, 'JSON chunk length not a multiple of 4')
    text = data[20:20 + json_len]
    check(all(b < 0x80 for b in text), 'JSON text is not 7-bit')
    check(text.rstrip(b' ').endswith(b'}'), 'JSON not padded with spaces after the closing brace')
    doc = json.loads(text.decode('ascii'))
    off = 20 + json_len
    bin_len, bin_type = struct.unpack_from('<I4s', data, off)
    check(bin_type == b'BIN\0', 'second chunk is not BIN')
    check(bin_len % 4 == 0, 'BIN chunk length not a multiple of 4')
    check(off + 8 + bin_len == len(data), 'BIN chunk does not end the file')
    binary = data[off + 8:off + 8 + bin_len]
    check(doc['buffers'][0]['byteLength'] == bin_len, 'buffer byteLength differs from the BIN chunk')
    return doc, binary


COMPONENTS = {5126: np.float32, 5125: np.uint32, 5123: np.uint16}
WIDTH = {'SCALAR': 1, 'VEC2': 2, 'VEC3': 3, 'VEC4': 4, 'MAT4': 16}


def view_bytes(doc, binary, view_index):
    view = doc['bufferViews'][view_index]
    return binary[view['byteOffset']:view['byteOffset'] + view['byteLength']]


def accessor(doc, binary, index):
    acc = doc['accessors'][index]
    raw = view_bytes(doc, binary, acc['bufferView'])
    arr = np.frombuffer(raw, dtype=COMPONENTS[acc['componentType']])
    width = WIDTH[acc['type']]
    check(arr.size == acc['count'] * width, 'accessor %d size mismatch' % index)
    return arr.reshape(acc['count'], width)


def quat_matrix(q):
    x, y, z, w = [float(v) for v in q]
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0],
        [0, 0, 0, 1]])


def node_local(node):
    m = np.identity(4)
    if 'rotation' in node:
        m = quat_matrix(node['rotation'])
    if 'scale' in node:
        m = m @ np.diag(list(node['scale']) + [1.0])
    if 'translation' in node:
        m[0:3, 3] = node['translation']
    return m


def main():
    doc, binary = read_glb(sys.argv[1])
    expect = json.load(open(sys.argv[2]))
    bones = expect['bones']
    nodes = doc['nodes']
    n = len(bones)

    # Nodes: root, one per bone, the mesh node.
    check(len(nodes) == n + 2, 'node count %d, expected %d' % (len(nodes), n + 2))
    check(doc['scenes'][0]['nodes'] == [0, n + 1], 'scene nodes %s' % doc['scenes'][0]['nodes'])
    root_name = expected_name(expect['model_name_hex'])
    check(nodes[0].get('name') == root_name, 'root name %r' % nodes[0].get('name'))
    check(nodes[n + 1].get('name') == root_name + '_mesh', 'mesh node name')
    check(nodes[n + 1].get('mesh') == 0 and nodes[n + 1].get('skin') == 0, 'mesh node refs')
    parent_of = {}
    for i, node in enumerate(nodes):
        for c in node.get('children', []):
            check(c not in parent_of, 'node %d has two parents' % c)
            parent_of[c] = i
    for b, bone in enumerate(bones):
        node = nodes[b + 1]
        check(node.get('name') == expected_name(bone['name_hex']), 'bone %d name %r' % (b, node.get('name')))
        want = 0 if bone['parent'] < 0 else bone['parent'] + 1
        check(parent_of.get(b + 1) == want, 'bone %d parent node %s, expected %d' % (b, parent_of.get(b + 1), want))
        check('scale' not in node, 'bone %d has a scale' % b)

    # Skin: joints 1..n; inverse bind x bone world (below the root) = identity.
    skin = doc['skins'][0]
    check(skin['joints'] == list(range(1, n + 1)), 'joints list')
    check(skin.get('skeleton') == 0, 'skeleton is not the root')
    ibm = accessor(doc, binary, skin['inverseBindMatrices'])
    world = {}
    worst = 0.0
    for b in range(n):
        local = node_local(nodes[b + 1])
        p = parent_of.get(b + 1, 0)
        world[b + 1] = local if p == 0 else world[p] @ local
        inv = ibm[b].astype(np.float64).reshape(4, 4).T  # column-major storage
        prod = inv @ world[b + 1]
        scale = max(1.0, float(np.abs(world[b + 1][0:3, 3]).max()))
        worst = max(worst, float(np.abs(prod - np.identity(4)).max()) / scale)
    check(worst < 1e-4, 'inverse bind x node transform differs from identity by %g' % worst)

    # Vertices: joints and weights of rigid skinning.
    for prim in doc['meshes'][0]['primitives']:
        a = prim['attributes']
        joints = accessor(doc, binary, a['JOINTS_0'])
        weights = accessor(doc, binary, a['WEIGHTS_0'])
        check(np.all(joints[:, 1:] == 0) and np.all(joints[:, 0] < n), 'joints not rigid or out of range')
        check(np.all(weights == np.array([1, 0, 0, 0], dtype=np.float32)), 'weights are not 1,0,0,0')
        idx = accessor(doc, binary, prim['indices'])
        check(idx.size % 3 == 0, 'index count not a multiple of 3')

    # Animations: one per sequence, two channels per bone.
    sequences = expect['sequences']
    anims = doc.get('animations', [])
    check(len(anims) == len(sequences), 'animation count %d, expected %d' % (len(anims), len(sequences)))
    check(('animations' in doc) == (len(sequences) > 0), 'animations key presence')
    for anim, seq in zip(anims, sequences):
        check(anim['name'] == expected_name(seq['name_hex']), 'animation name %r' % anim['name'])
        check(len(anim['channels']) == 2 * n, 'channel count of %r' % anim['name'])
        times = accessor(doc, binary, anim['samplers'][0]['input'])[:, 0]
        check(len(times) == seq['frames'], 'key count of %r' % anim['name'])
        want_times = np.arange(seq['frames'], dtype=np.float32) / np.float32(seq['fps'])
        check(np.array_equal(times, want_times), 'key times of %r' % anim['name'])
        if 'bone' in seq:
            b = seq['bone']
            chan = [c for c in anim['channels'] if c['target']['node'] == b + 1 and c['target']['path'] == 'translation']
            check(len(chan) == 1, 'translation channel of bone %d' % b)
            t = accessor(doc, binary, anim['samplers'][chan[0]['sampler']]['output'])
            for axis in seq.get('held_axes', []):
                check(np.all(t[:, axis] == np.float32(seq['frame0'][axis])),
                      'axis %d of bone %d not held at frame 0 in %r' % (axis, b, anim['name']))
            if 'last' in seq:
                for axis in range(3):
                    check(t[-1, axis] == np.float32(seq['last'][axis]),
                          'last key axis %d of bone %d in %r: %r' % (axis, b, anim['name'], float(t[-1, axis])))
        for c in anim['channels']:
            if c['target']['path'] != 'rotation':
                continue
            r = accessor(doc, binary, anim['samplers'][c['sampler']]['output']).astype(np.float64)
            if len(r) > 1:
                dots = np.sum(r[1:] * r[:-1], axis=1)
                check(np.all(dots >= 0), 'rotation keys of node %d change hemisphere' % c['target']['node'])

    # Images: exact pixels through PIL, exact size, pngcheck.
    images = doc.get('images', [])
    want_images = expect.get('images', [])
    check(len(images) == len(want_images), 'image count %d, expected %d' % (len(images), len(want_images)))
    for i, (img, want) in enumerate(zip(images, want_images)):
        check(img['mimeType'] == 'image/png', 'image %d mime type' % i)
        png = view_bytes(doc, binary, img['bufferView'])
        decoded = Image.open(io.BytesIO(png))
        check(decoded.mode == 'RGBA', 'image %d mode %s' % (i, decoded.mode))
        check(decoded.size == (want['width'], want['height']), 'image %d size %s' % (i, decoded.size))
        raw = open(want['raw'], 'rb').read()
        check(decoded.tobytes() == raw, 'image %d pixels differ from the texture' % i)
        # Stored deflate blocks: exactly raw + 5 * blocks + 63 bytes.
        data_size = (want['width'] * 4 + 1) * want['height']
        blocks = max(1, (data_size + 65534) // 65535)
        check(len(png) == data_size + 5 * blocks + 63, 'image %d has %d bytes' % (i, len(png)))
        with tempfile.NamedTemporaryFile(suffix='.png', delete=False) as f:
            f.write(png)
        try:
            result = subprocess.run(['pngcheck', '-q', f.name], capture_output=True, text=True)
            check(result.returncode == 0, 'image %d fails pngcheck: %s' % (i, result.stdout.strip()))
        finally:
            os.unlink(f.name)

    if failures:
        for f in failures:
            print('FAIL', f)
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
