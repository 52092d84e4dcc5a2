// pose.cpp - matrix and quaternion helpers, the bind pose and the pose of a
// sequence at a fractional frame.
//
// Entry points: set_identity, multiply_matrices, compose_matrix,
// invert_rigid_matrix, transform_point, transform_direction,
// slerp_quaternions, angles_to_quaternion, compute_bind_pose,
// compute_sequence_pose, bone_parent.
//
// Single precision throughout; every sum is written out in its fixed order
// (the build turns off contraction) so poses match on every build.
#include "pose.h"

#include "studio_reader.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

void set_identity(Matrix4& m)
{
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void multiply_matrices(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;  // out may alias a or b
    // Storage is column-major: the element at (row, c) sits at 4 * c + row. The product applies b
    // first and then a, which is why place_bone passes the parent as a.
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum      = a[row] * b[4 * c];
            sum            = sum + a[4 + row] * b[4 * c + 1];
            sum            = sum + a[8 + row] * b[4 * c + 2];
            sum            = sum + a[12 + row] * b[4 * c + 3];
            r[4 * c + row] = sum;
        }
    }
    out = r;
}

void compose_matrix(Matrix4& out, const Float3& position, const Quaternion& rotation)
{
    // The rotation must have unit length, or the matrix also scales or skews. A quarter turn about
    // Z has z = w = 0.7071, so out[0] = 1 - 2 * 0.5 = 0 and out[1] = 2 * 0.5 = 1: the X axis lands
    // on Y.
    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    out[0]  = 1.0f - 2.0f * (y * y + z * z);
    out[1]  = 2.0f * (x * y + z * w);
    out[2]  = 2.0f * (x * z - y * w);
    out[3]  = 0.0f;
    out[4]  = 2.0f * (x * y - z * w);
    out[5]  = 1.0f - 2.0f * (z * z + x * x);
    out[6]  = 2.0f * (y * z + x * w);
    out[7]  = 0.0f;
    out[8]  = 2.0f * (y * w + x * z);
    out[9]  = 2.0f * (y * z - x * w);
    out[10] = 1.0f - 2.0f * (y * y + x * x);
    out[11] = 0.0f;
    out[12] = position.x;
    out[13] = position.y;
    out[14] = position.z;
    out[15] = 1.0f;
}

void invert_rigid_matrix(Matrix4& out, const Matrix4& m)
{
    Matrix4 r;  // out may alias m
    // The transpose undoes a pure rotation, so no determinant is needed. With scale or shear in m
    // the result would not be its inverse.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[4 * c + row] = m[4 * row + c];
    const float tx = m[12], ty = m[13], tz = m[14];
    // The new translation is the old one turned by the transpose and negated. For a quarter turn
    // about Z with translation (5, 0, 0), m[4] is -1, so r[13] = 5 and the inverse translation is
    // (0, 5, 0).
    r[12] = -((m[0] * tx + m[1] * ty) + m[2] * tz);
    r[13] = -((m[4] * tx + m[5] * ty) + m[6] * tz);
    r[14] = -((m[8] * tx + m[9] * ty) + m[10] * tz);
    r[15] = 1.0f;
    out   = r;
}

void transform_point(Float3& out, const Matrix4& m, const Float3& p)
{
    // Gathered in a local because out may be p itself; writing out.x early would spoil the y and z
    // sums.
    Float3 r;
    r.x = ((m[0] * p.x + m[4] * p.y) + m[8] * p.z) + m[12];
    r.y = ((m[1] * p.x + m[5] * p.y) + m[9] * p.z) + m[13];
    r.z = ((m[2] * p.x + m[6] * p.y) + m[10] * p.z) + m[14];
    out = r;
}

void transform_direction(Float3& out, const Matrix4& m, const Float3& v)
{
    // The translation m[12] to m[14] is left out, since a direction has no place. The length is
    // not normalised.
    Float3 r;
    r.x = (m[0] * v.x + m[4] * v.y) + m[8] * v.z;
    r.y = (m[1] * v.x + m[5] * v.y) + m[9] * v.z;
    r.z = (m[2] * v.x + m[6] * v.y) + m[10] * v.z;
    out = r;
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

void slerp_quaternions(Quaternion& out, const Quaternion& a, const Quaternion& b_in, float t)
{
    Quaternion b = b_in;
    // For unit quaternions this is the cosine of the angle between them. q and -q are the same
    // rotation, so b can be negated without changing the pose it stands for.
    float d      = ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
    if (d < 0.0f) {  // take the short way round
        b.x = -b.x;
        b.y = -b.y;
        b.z = -b.z;
        b.w = -b.w;
        d   = -d;
    }
    float wa, wb;
    // Near d = 1 the sine in the divisor approaches 0, so close rotations use linear weights
    // instead. That branch also takes a d that rounding pushed above 1, which acos could not
    // accept.
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float s     = std::sin(theta);
        // At right angles, d = 0 and theta is pi / 2; with t = 0.5 both weights are sin(pi / 4) /
        // 1 = 0.7071.
        wa                = std::sin((1.0f - t) * theta) / s;
        wb                = std::sin(t * theta) / s;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    Quaternion r;
    r.x           = wa * a.x + wb * b.x;
    r.y           = wa * a.y + wb * b.y;
    r.z           = wa * a.z + wb * b.z;
    r.w           = wa * a.w + wb * b.w;
    const float n = ((r.x * r.x + r.y * r.y) + r.z * r.z) + r.w * r.w;
    // Linear weights shorten the result, and compose_matrix needs unit length. An all-zero sum is
    // passed on as it is, to avoid dividing by zero.
    if (n > 0.0f) {
        const float len = std::sqrt(n);
        r.x             = r.x / len;
        r.y             = r.y / len;
        r.z             = r.z / len;
        r.w             = r.w / len;
    }
    out = r;
}

// Half angles, then the products in brackets first: Z after Y after X.
void angles_to_quaternion(Quaternion& out, const Float3& angles)
{
    // Angles are in radians. For (0, 0, pi / 2), hz is pi / 4 and cxcy is 1, so z = w = 0.7071 and
    // x = y = 0.
    float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    float sx = std::sin(hx), cx = std::cos(hx);
    float sy = std::sin(hy), cy = std::cos(hy);
    float sz = std::sin(hz), cz = std::cos(hz);
    float sxcy = sx * cy, cxsy = cx * sy, cxcy = cx * cy, sxsy = sx * sy;
    out.x = cz * sxcy - sz * cxsy;
    out.y = cz * cxsy + sz * sxcy;
    out.z = sz * cxcy - cz * sxsy;
    out.w = cz * cxcy + sz * sxsy;
}

// ---------------------------------------------------------------------------
// Poses
// ---------------------------------------------------------------------------

int32_t bone_parent(const StudioModel& model, size_t bone)
{
    // The caller must pass a valid bone index; it is not checked here. A bone that names itself as
    // parent counts as a root.
    const int32_t parent = model.bones[bone].parent;
    if (parent < 0 || static_cast<size_t>(parent) >= bone) return -1;  // only earlier bones can be parents
    return parent;
}

// out[b] = local for a root, else out[parent] x local.
static void place_bone(const StudioModel& model, size_t b, const Matrix4& local, std::vector<Matrix4>& out)
{
    // The parent's entry in out must already hold its final matrix, so callers size out first and
    // place bones in ascending order.
    const int32_t parent = bone_parent(model, b);
    if (parent < 0) out[b] = local;
    else multiply_matrices(out[b], out[static_cast<size_t>(parent)], local);
}

void compute_bind_pose(const StudioModel& model, std::vector<Matrix4>& out)
{
    out.resize(model.bones.size());
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        const Float3 position{bone.value[0], bone.value[1], bone.value[2]};
        Quaternion rotation;
        // The first three values are the position and the next three the angles, both relative to
        // the parent.
        angles_to_quaternion(rotation, Float3{bone.value[3], bone.value[4], bone.value[5]});
        Matrix4 local;
        compose_matrix(local, position, rotation);
        place_bone(model, b, local, out);
    }
}

void compute_sequence_pose(const StudioModel& model, int sequence, float frame, bool in_place,
                           std::vector<Matrix4>& out)
{
    if (sequence < 0 || static_cast<size_t>(sequence) >= model.sequences.size()) {
        compute_bind_pose(model, out);
        return;
    }
    const Sequence& seq     = model.sequences[static_cast<size_t>(sequence)];
    const size_t bone_count = model.bones.size();
    const int64_t n         = seq.num_frames;
    // A sequence without its frames is a broken record: fall back to the bind pose.
    if (n < 1 || seq.positions.size() < static_cast<uint64_t>(n) * bone_count ||
        seq.rotations.size() < static_cast<uint64_t>(n) * bone_count) {
        compute_bind_pose(model, out);
        return;
    }
    out.resize(bone_count);
    if (bone_count == 0) return;

    // Compare as float before truncating: a frame such as 1e10, inf or NaN
    // never reaches the integer conversion.
    float f = frame;
    // Written as a negated test because every comparison with NaN is false; f < 0 would let NaN
    // through.
    if (!(f >= 0.0f)) f = 0.0f;  // below 0 or NaN
    const bool looping = (seq.flags & SEQUENCE_FLAG_LOOPING) != 0;
    const float last   = static_cast<float>(n - 1);  // exact: n <= 2^24
    int64_t i0;
    float t;
    if (f < last) {
        // With 10 frames, f = 8.25 gives i0 = 8 and t = 0.25, a blend of frames 8 and 9.
        const int64_t i = static_cast<int64_t>(f);
        i0              = i;
        t               = f - static_cast<float>(i);
    } else if (looping && f < static_cast<float>(n)) {
        // A looping sequence blends its last frame into its first: with 10 frames, f = 9.5 gives
        // i0 = 9, t = 0.5 and i1 = 0.
        i0 = n - 1;
        t  = f - last;
    } else {
        // Frames are not wrapped here: a looping sequence at or past n holds its last frame, as
        // does a sequence without the flag at or past n - 1.
        i0 = n - 1;
        t  = 0.0f;
    }
    int64_t i1 = i0 + 1;
    if (i1 >= n) i1 = looping ? 0 : i0;

    // Each frame stores one entry per bone, frame after frame. With 3 bones, bone 1 of frame 2 is
    // entry 2 * 3 + 1 = 7.
    const size_t base0 = static_cast<size_t>(i0) * bone_count;
    const size_t base1 = static_cast<size_t>(i1) * bone_count;
    const bool hold    = in_place && seq.motion_bone >= 0 && static_cast<size_t>(seq.motion_bone) < bone_count;
    for (size_t b = 0; b < bone_count; ++b) {
        const Float3& p0 = seq.positions[base0 + b];
        const Float3& p1 = seq.positions[base1 + b];
        Float3 p;
        p.x = (p1.x - p0.x) * t + p0.x;
        p.y = (p1.y - p0.y) * t + p0.y;
        p.z = (p1.z - p0.z) * t + p0.z;
        Quaternion q;
        slerp_quaternions(q, seq.rotations[base0 + b], seq.rotations[base1 + b], t);
        // Just a root motion bone is held, and just on the axes its motion type names; its other
        // axes and its rotation still play.
        if (hold && b == static_cast<size_t>(seq.motion_bone) && bone_parent(model, b) < 0) {
            const Float3& start = seq.positions[b];  // frame 0
            if (seq.motion_type & MOTION_X) p.x = start.x;
            if (seq.motion_type & MOTION_Y) p.y = start.y;
            if (seq.motion_type & MOTION_Z) p.z = start.z;
        }
        Matrix4 local;
        compose_matrix(local, p, q);
        // Ascending b means the parent's matrix in out already belongs to this frame, not to an
        // earlier call.
        place_bone(model, b, local, out);
    }
}
