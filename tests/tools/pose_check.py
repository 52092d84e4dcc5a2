#!/usr/bin/python3
"""pose_check.py - checks angles_to_quaternion, compose_matrix and
slerp_quaternions results against numpy.

usage: pose_check.py CASES.txt
Lines of CASES.txt (numbers printed with %.9g, so they are exact float32):
  Q ax ay az  qx qy qz qw                        angles_to_quaternion
  M qx qy qz qw  px py pz  m0 .. m15             compose_matrix
  S ax ay az aw  bx by bz bw  t  ox oy oz ow     slerp_quaternions
Two references per case: the same formulas in numpy float32 (bit-exact for
compose_matrix; within MAX_ULPS, or MAX_ULPS ulps of 1 near 0, where sin, cos
and acos come from two different libraries), and a
float64 geometric construction (quaternion products, rotated basis vectors)
within a looser tolerance. Prints "ok" or the failures.
"""
import sys

import numpy as np

f32 = np.float32
MAX_ULPS = 4
TINY = MAX_ULPS * 2.0 ** -24      # a few ulps of 1.0
GEOMETRIC = 2e-5                  # float64 reference vs float32 result

failures = []


def ordered(x):
    i = np.array(x, dtype=np.float32).view(np.int32).astype(np.int64)
    return np.where(i < 0, -(i & 0x7FFFFFFF), i)


def close_f32(got, want):
    got = np.asarray(got, dtype=np.float32)
    want = np.asarray(want, dtype=np.float32)
    ulps = np.abs(ordered(got) - ordered(want))
    return bool(np.all((ulps <= MAX_ULPS) | (np.abs(got.astype(np.float64) - want.astype(np.float64)) <= TINY)))


# ---------------------------------------------------------------------------
# float32 references: the code's formulas, numpy's own sin/cos/acos/sqrt
# ---------------------------------------------------------------------------

def angles_to_quaternion_f32(ax, ay, az):
    h = f32(0.5)
    sx, cx = np.sin(f32(ax) * h), np.cos(f32(ax) * h)
    sy, cy = np.sin(f32(ay) * h), np.cos(f32(ay) * h)
    sz, cz = np.sin(f32(az) * h), np.cos(f32(az) * h)
    x = cz * (sx * cy) - sz * (cx * sy)
    y = cz * (cx * sy) + sz * (sx * cy)
    z = sz * (cx * cy) - cz * (sx * sy)
    w = cz * (cx * cy) + sz * (sx * sy)
    return [x, y, z, w]


def compose_f32(q, p):
    x, y, z, w = [f32(v) for v in q]
    one, two = f32(1), f32(2)
    m = [f32(0)] * 16
    m[0] = one - two * (y * y + z * z)
    m[1] = two * (x * y + z * w)
    m[2] = two * (x * z - y * w)
    m[4] = two * (x * y - z * w)
    m[5] = one - two * (z * z + x * x)
    m[6] = two * (y * z + x * w)
    m[8] = two * (y * w + x * z)
    m[9] = two * (y * z - x * w)
    m[10] = one - two * (y * y + x * x)
    m[12], m[13], m[14] = f32(p[0]), f32(p[1]), f32(p[2])
    m[15] = one
    return m


def slerp_f32(a, b, t):
    a = [f32(v) for v in a]
    b = [f32(v) for v in b]
    t = f32(t)
    d = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3]
    if d < 0:
        b = [-v for v in b]
        d = -d
    if d < f32(0.9995):
        theta = np.arccos(d)
        s = np.sin(theta)
        wa = np.sin((f32(1) - t) * theta) / s
        wb = np.sin(t * theta) / s
    else:
        wa, wb = f32(1) - t, t
    r = [wa * a[i] + wb * b[i] for i in range(4)]
    n = ((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]) + r[3] * r[3]
    if n > 0:
        length = np.sqrt(n)
        r = [v / length for v in r]
    return r


# ---------------------------------------------------------------------------
# float64 geometric references
# ---------------------------------------------------------------------------

def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def axis_angle(axis, angle):
    s = np.sin(angle / 2)
    v = np.zeros(3)
    v[axis] = s
    return np.array([v[0], v[1], v[2], np.cos(angle / 2)])


def rotate(q, v):
    qv = np.array([v[0], v[1], v[2], 0.0])
    conj = np.array([-q[0], -q[1], -q[2], q[3]])
    return qmul(qmul(q, qv), conj)[:3]


def same_rotation(q, r, tol):
    q, r = np.asarray(q, dtype=np.float64), np.asarray(r, dtype=np.float64)
    return min(np.abs(q - r).max(), np.abs(q + r).max()) <= tol


def main():
    counts = {'Q': 0, 'M': 0, 'S': 0}
    for n, line in enumerate(open(sys.argv[1]), 1):
        parts = line.split()
        if not parts:
            continue
        kind, v = parts[0], [float(x) for x in parts[1:]]
        counts[kind] += 1
        if kind == 'Q':
            angles, got = v[0:3], v[3:7]
            if not close_f32(got, angles_to_quaternion_f32(*angles)):
                failures.append('line %d: angles_to_quaternion %s gave %s, numpy float32 %s'
                                % (n, angles, got, angles_to_quaternion_f32(*angles)))
            # X applied first, then Y, then Z: q = qz * qy * qx.
            geo = qmul(axis_angle(2, angles[2]), qmul(axis_angle(1, angles[1]), axis_angle(0, angles[0])))
            if not same_rotation(got, geo, GEOMETRIC):
                failures.append('line %d: angles_to_quaternion %s gave %s, geometric %s' % (n, angles, got, geo))
        elif kind == 'M':
            q, p, got = v[0:4], v[4:7], v[7:23]
            want = compose_f32(q, p)
            bits = np.array(got, dtype=np.float32).view(np.int32)
            if not np.array_equal(bits, np.array(want, dtype=np.float32).view(np.int32)):  # bit-exact
                failures.append('line %d: compose_matrix %s %s gave %s, numpy %s' % (n, q, p, got, want))
            qd = np.array(q, dtype=np.float64)
            qd /= np.linalg.norm(qd)
            for c in range(3):  # column c is the rotated basis vector
                e = np.zeros(3)
                e[c] = 1
                if np.abs(np.array(got[4 * c:4 * c + 3]) - rotate(qd, e)).max() > GEOMETRIC:
                    failures.append('line %d: compose_matrix column %d is not q e%d q*' % (n, c, c))
            if got[12:16] != [p[0], p[1], p[2], 1.0] or got[3] != 0 or got[7] != 0 or got[11] != 0:
                failures.append('line %d: compose_matrix translation or last row' % n)
        elif kind == 'S':
            a, b, t, got = v[0:4], v[4:8], v[8], v[9:13]
            want = slerp_f32(a, b, t)
            if not close_f32(got, want):
                failures.append('line %d: slerp %s %s %g gave %s, numpy %s' % (n, a, b, t, got, want))
            ad, bd = np.array(a), np.array(b)
            if ad @ bd < 0:
                bd = -bd
            d = min(1.0, ad @ bd)
            if d < 0.9995:
                th = np.arccos(d)
                geo = (np.sin((1 - t) * th) * ad + np.sin(t * th) * bd) / np.sin(th)
            else:
                geo = (1 - t) * ad + t * bd
            geo /= np.linalg.norm(geo)
            if np.abs(np.array(got) - geo).max() > GEOMETRIC:
                failures.append('line %d: slerp %s %s %g gave %s, float64 %s' % (n, a, b, t, got, geo))
    if min(counts.values()) == 0:
        failures.append('missing cases: %s' % counts)
    if failures:
        for f in failures[:50]:
            print('FAIL', f)
        print('%d failures' % len(failures))
        sys.exit(1)
    print('ok', counts)


if __name__ == '__main__':
    main()
