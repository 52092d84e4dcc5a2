// pose_test.cpp - matrix and quaternion helpers, cross-checked against numpy
// (tests/tools/pose_check.py), and the bind and sequence poses.
#include "model/pose.h"
#include "model/studio_reader.h"

#include "export_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace export_checks;

namespace {

// Tests the pose code from the bottom up, so that each layer rests on helpers checked before it.
// The matrix and quaternion tests use small hand-worked values, then a larger table of cases goes
// into a text file for a Python script whose exit status decides the result. The sequence tests
// share make_posed_model, a small skeleton with known keys, and expected_pose, which blends two
// given frames using those same helpers. Since both sides then run the same float operations in
// the same order, the poses can be compared bit for bit.
const float PI = 3.14159265f;

Matrix4 identity()
{
    Matrix4 m;
    set_identity(m);
    return m;
}

// Stricter than ==: 0.0 and -0.0 differ, and so does a result whose last bit moved because a sum
// was regrouped. It suits only values computed by the same operations in the same order.
bool same_bits(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// The tolerance is absolute and shared by rotation elements, which stay within 1, and
// translations, which can be near 1000, so large positions need a wider one.
void expect_near_matrix(const Matrix4& a, const Matrix4& b, float tolerance, const char* label)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << label << " element " << i;
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

TEST(PoseMaths, IdentityAndZeroMatrices)
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], 0.0f);  // value-initialised: zeros
    // Fills every element with a nonzero value, so set_identity must write the zeros as well as
    // the ones.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    set_identity(m);
    // Elements 0, 5, 10 and 15 are the diagonal, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(PoseMaths, ProductRotatesFirstThenTranslates)
{
    Matrix4 translate = identity();
    // Storage is by columns: row r of column c is at index 4 * c + r, so the translation sits at
    // 12, 13 and 14.
    translate[12]     = 10.0f;
    translate[13]     = 20.0f;
    translate[14]     = 30.0f;
    Matrix4 rotate;
    // A quaternion holds half the angle, so a quarter turn about z uses the sine and cosine of PI
    // / 4.
    Quaternion quarter_z{0.0f, 0.0f, std::sin(PI / 4), std::cos(PI / 4)};
    compose_matrix(rotate, Float3{}, quarter_z);
    Matrix4 both;
    // The right-hand factor acts first. With the factors swapped the point would be moved to (11,
    // 20, 30) and then turned to (-20, 11, 30).
    multiply_matrices(both, translate, rotate);
    Float3 p;
    transform_point(p, both, Float3{1, 0, 0});  // (1,0,0) -> (0,1,0) -> (10,21,30)
    EXPECT_NEAR(p.x, 10.0f, 1e-6f);
    EXPECT_NEAR(p.y, 21.0f, 1e-6f);
    EXPECT_NEAR(p.z, 30.0f, 1e-6f);
    Float3 d;
    transform_direction(d, both, Float3{2, 0, 0});  // no translation, no renormalising
    EXPECT_NEAR(d.x, 0.0f, 1e-6f);
    EXPECT_NEAR(d.y, 2.0f, 1e-6f);
    EXPECT_EQ(d.z, 0.0f);
    // out may be one of the inputs.
    Matrix4 alias = translate;
    // The product must read all the input it needs before overwriting it; the bit comparison would
    // show any element computed from a half-written matrix.
    multiply_matrices(alias, alias, rotate);
    EXPECT_TRUE(same_bits(alias, both));
}

TEST(PoseMaths, ProductSumsInFixedOrder)
{
    // Terms whose sum depends on the order: ((1e8 + 1) - 1e8) + 1 = 1 in floats,
    // any other grouping gives 0 or 2.
    Matrix4 a, b;
    // Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8. Elements 0, 4, 8 and 12 of a
    // meet elements 0 to 3 of b in out[0].
    a[0]  = 1e8f;
    a[4]  = 1.0f;
    a[8]  = -1e8f;
    a[12] = 1.0f;  // row 0
    b[0]  = 1.0f;
    b[1]  = 1.0f;
    b[2]  = 1.0f;
    b[3]  = 1.0f;  // column 0
    Matrix4 out;
    multiply_matrices(out, a, b);
    EXPECT_EQ(out[0], ((1e8f + 1.0f) + -1e8f) + 1.0f);
    // The literal pins the value itself, in case the expression above were evaluated in a wider
    // type.
    EXPECT_EQ(out[0], 1.0f);

    // transform_point and transform_direction: ((m0 x + m4 y) + m8 z) + m12.
    Matrix4 t;
    t[0]  = 1e8f;
    t[4]  = 1.0f;
    t[8]  = -1e8f;
    t[12] = 1.0f;
    Float3 p;
    transform_point(p, t, Float3{1, 1, 1});
    EXPECT_EQ(p.x, 1.0f);
    // Leaves out m12, so the sum stops at (1e8 + 1) - 1e8 = 0.
    transform_direction(p, t, Float3{1, 1, 1});
    EXPECT_EQ(p.x, 0.0f);
}

TEST(PoseMaths, InverseOfRigidMatrixTimesMatrixIsIdentity)
{
    // The third entry has y at a right angle, where x and z turn about the same axis, and the last
    // has an angle beyond PI.
    const Float3 angles[]    = {{0, 0, 0}, {0.3f, -1.2f, 2.9f}, {PI, PI / 2, -PI / 3}, {-2.0f, 0.01f, 5.0f}};
    const Float3 positions[] = {{0, 0, 0}, {10, -20, 30}, {-1000, 0.5f, 77}};
    for (const Float3& a : angles)
        for (const Float3& p : positions) {
            Quaternion q;
            angles_to_quaternion(q, a);
            Matrix4 m, inv, product;
            compose_matrix(m, p, q);
            invert_rigid_matrix(inv, m);
            // The bottom row is compared exactly: it has to be constant, not the outcome of
            // rounded arithmetic.
            EXPECT_EQ(inv[3], 0.0f);
            EXPECT_EQ(inv[7], 0.0f);
            EXPECT_EQ(inv[11], 0.0f);
            EXPECT_EQ(inv[15], 1.0f);
            multiply_matrices(product, inv, m);
            expect_near_matrix(product, identity(), 1e-4f, "inverse x m");
            // The wider tolerance leaves room for a translation near 1000 that is rotated and
            // rounded twice.
            invert_rigid_matrix(inv, inv);  // in place gives m back
            expect_near_matrix(inv, m, 2e-3f, "inverse of inverse");
        }
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

TEST(PoseMaths, SlerpTakesTheShortWayAndNormalises)
{
    Quaternion q;
    angles_to_quaternion(q, Float3{0.4f, -0.2f, 1.1f});
    // q and -q are the same rotation with a dot product of -1. The second end has to be negated
    // before blending, or the halfway sum would cancel to zero; the result keeps the sign of the
    // first end.
    const Quaternion minus{-q.x, -q.y, -q.z, -q.w};
    Quaternion out;
    slerp_quaternions(out, q, minus, 0.5f);
    EXPECT_NEAR(out.x, q.x, 1e-6f);
    EXPECT_NEAR(out.y, q.y, 1e-6f);
    EXPECT_NEAR(out.z, q.z, 1e-6f);
    EXPECT_NEAR(out.w, q.w, 1e-6f);

    // Close quaternions (d >= 0.9995) blend linearly, then normalise.
    const Quaternion a{0, 0, 0, 1};
    // The dot product with a is 0.9998, just inside the linear range.
    const Quaternion b{0, 0, 0.02f, 0.9998f};
    slerp_quaternions(out, a, b, 0.5f);
    // Gives rz = 0.01 and rw = 0.9999, with a length near 0.99995. The comparisons below are
    // exact, so the blend has to be a * (1 - t) + b * t followed by a division by the length.
    const float rz = 0.5f * 0.02f, rw = 0.5f * 1.0f + 0.5f * 0.9998f;
    const float len = std::sqrt(rz * rz + rw * rw);
    EXPECT_EQ(out.z, rz / len);
    EXPECT_EQ(out.w, rw / len);
    // End points.
    slerp_quaternions(out, a, b, 0.0f);
    EXPECT_NEAR(out.w, 1.0f, 1e-7f);
    // All zero stays zero (no division).
    slerp_quaternions(out, Quaternion{0, 0, 0, 0}, Quaternion{0, 0, 0, 0}, 0.5f);
    // Dividing by the zero length would give NaN, which compares unequal to 0.
    EXPECT_EQ(out.w, 0.0f);
}

// Writes a table of cases, evaluates them here and in numpy (float32, same
// formulas; and a float64 geometric reference), and compares within a few ulps.
TEST(PoseMaths, MatchesNumpyOverATableOfAngles)
{
    std::vector<Float3> angles = {
        {0, 0, 0},
        {PI / 2, 0, 0},
        {0, PI / 2, 0},
        {0, 0, PI / 2},
        {PI, 0, 0},
        {0, -PI, 0},
        {0, 0, -PI},
        {PI / 2, PI / 2, PI / 2},
        {-PI / 2, PI / 4, 3 * PI / 4},
        {1e-7f, -1e-7f, 1e-7f},
        {2 * PI, -2 * PI, 4 * PI},
        {100.0f, -250.5f, 33.3f},
        {0.5f, 0.25f, 0.125f},
    };
    // A fixed seed makes the table the same on every run. The unsigned arithmetic wraps at 2^32,
    // and the upper 24 bits fit a float exactly, so next() returns values from 0 up to but not
    // including 1.
    uint32_t x = 12345;
    auto next  = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(x >> 8) / static_cast<float>(1 << 24);
    };
    // Each angle lies between -2 PI and 2 PI. The calls inside the braces run left to right, so x,
    // y and z draw from the generator in a fixed order.
    for (int i = 0; i < 200; ++i)
        angles.push_back(Float3{(next() - 0.5f) * 4 * PI, (next() - 0.5f) * 4 * PI, (next() - 0.5f) * 4 * PI});
    std::string text;
    char line[512];
    std::vector<Quaternion> quats;
    for (const Float3& a : angles) {
        Quaternion q;
        angles_to_quaternion(q, a);
        quats.push_back(q);
        // Nine significant digits are enough to restore a float exactly, so the script sees the
        // very values used here.
        std::snprintf(line, sizeof line, "Q %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", a.x, a.y, a.z, q.x, q.y, q.z, q.w);
        text += line;
        Matrix4 m;
        // Derives the position from the angles, which varies it without drawing further random
        // numbers.
        const Float3 p{a.y * 10, a.z, -a.x};
        compose_matrix(m, p, q);
        std::snprintf(line, sizeof line, "M %.9g %.9g %.9g %.9g %.9g %.9g %.9g", q.x, q.y, q.z, q.w, p.x, p.y, p.z);
        text += line;
        for (int i = 0; i < 16; ++i) {
            std::snprintf(line, sizeof line, " %.9g", m[i]);
            text += line;
        }
        text += '\n';
    }
    const float weights[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
    // Pairs each quaternion with the next: 213 entries give 212 pairs, each blended at five
    // weights.
    for (size_t i = 0; i + 1 < quats.size(); ++i) {
        const Quaternion& a = quats[i];
        Quaternion b        = quats[i + 1];
        // The threshold angle is about 0.06325. At i = 49 the turn is 0.0632, with a dot product
        // just above 0.9995 and so linear; at i = 1 it is 0.06326, just below and so spherical.
        if (i % 3 == 1) {  // near the linear threshold: a turned by about 2 * acos(0.9995)
            Quaternion turn;
            angles_to_quaternion(
                turn, Float3{0.0f, 0.0f, (i % 2 ? 0.0632f : 0.0634f) * (1.0f + 1e-3f * static_cast<float>(i % 7))});
            // b = turn x a (Hamilton product), so a . b = cos of half the turn.
            b = Quaternion{turn.w * a.x - turn.z * a.y, turn.w * a.y + turn.z * a.x, turn.w * a.z + turn.z * a.w,
                           turn.w * a.w - turn.z * a.z};
        }
        // Runs after the step above and overrides it: i = 7 meets both conditions and ends as -a,
        // the opposite-sign case.
        if (i % 5 == 2) b = Quaternion{-a.x, -a.y, -a.z, -a.w};
        for (float t : weights) {
            Quaternion out;
            slerp_quaternions(out, a, b, t);
            std::snprintf(line, sizeof line, "S %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                          a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, t, out.x, out.y, out.z, out.w);
            text += line;
        }
    }
    const std::string dir = scratch_dir("pose_numpy");
    write_text(dir + "/cases.txt", text);
    // Any nonzero exit status fails the test, and the script's output is shown as the reason.
    const CommandResult r = run_command("/usr/bin/python3 " + shell_quote(tool_path("pose_check.py")) + " " +
                                        shell_quote(dir + "/cases.txt"));
    EXPECT_EQ(r.status, 0) << r.output;
}

// ---------------------------------------------------------------------------
// Poses
// ---------------------------------------------------------------------------

// Two bones (a root and its child) and sequences of 10 frames.
StudioModel make_posed_model()
{
    StudioModel m;
    Bone root;
    root.name     = "root";
    // Values 0 to 2 are the position and 3 to 5 the angles in radians, so the root stands at (1,
    // 2, 3) turned by 0.5 about z.
    root.value[0] = 1;
    root.value[1] = 2;
    root.value[2] = 3;
    root.value[5] = 0.5f;
    Bone child;
    child.name     = "child";
    child.parent   = 0;
    child.value[2] = 10;
    child.value[3] = 0.25f;
    m.bones        = {root, child};
    // Sequences 0 and 1 hold the same keys and differ only in name and looping flag, so any
    // difference in their poses comes from looping.
    for (int looping = 0; looping < 2; ++looping) {
        Sequence s;
        s.name        = looping ? "loop" : "once";
        s.num_frames  = 10;
        s.flags       = looping ? SEQUENCE_FLAG_LOOPING : 0;
        s.motion_type = MOTION_X | MOTION_Y;
        s.motion_bone = 0;
        for (int f = 0; f < 10; ++f)
            for (int b = 0; b < 2; ++b) {
                // Keys are stored frame by frame, bone by bone within a frame: entry f * 2 + b.
                // Frame 2 of the child is entry 5, at (7, 4, 86).
                s.positions.push_back(Float3{static_cast<float>(f) * 3 + static_cast<float>(b),
                                             static_cast<float>(f * f), 100.0f - static_cast<float>(f) * 7});
                Quaternion q;
                angles_to_quaternion(q, Float3{0.1f * static_cast<float>(f), 0.05f * static_cast<float>(b),
                                               -0.2f * static_cast<float>(f)});
                s.rotations.push_back(q);
            }
        m.sequences.push_back(s);
    }
    // Sequence 2 has a single frame, so the next frame of the loop is that same frame.
    Sequence one;
    one.name       = "one";
    one.num_frames = 1;
    one.flags      = SEQUENCE_FLAG_LOOPING;
    one.positions  = {{5, 6, 7}, {8, 9, 10}};
    one.rotations.resize(2);
    m.sequences.push_back(one);
    return m;
}

// The expected pose: frames i0 and i1 blended with t, composed in bone order.
std::vector<Matrix4> expected_pose(const StudioModel& m, int sequence, int i0, int i1, float t)
{
    const Sequence& s = m.sequences[static_cast<size_t>(sequence)];
    std::vector<Matrix4> out(m.bones.size());
    const size_t n = m.bones.size();
    for (size_t b = 0; b < n; ++b) {
        const Float3& p0 = s.positions[static_cast<size_t>(i0) * n + b];
        const Float3& p1 = s.positions[static_cast<size_t>(i1) * n + b];
        // Written in the form (p1 - p0) * t + p0 on purpose: an equal formula such as p0 * (1 - t)
        // + p1 * t can round differently and break the bit comparison.
        const Float3 p{(p1.x - p0.x) * t + p0.x, (p1.y - p0.y) * t + p0.y, (p1.z - p0.z) * t + p0.z};
        Quaternion q;
        slerp_quaternions(q, s.rotations[static_cast<size_t>(i0) * n + b], s.rotations[static_cast<size_t>(i1) * n + b],
                          t);
        Matrix4 local;
        compose_matrix(local, p, q);
        // The parent's matrix has to be finished already, which holds because a parent comes
        // before its children in the list.
        if (m.bones[b].parent < 0) out[b] = local;
        else multiply_matrices(out[b], out[static_cast<size_t>(m.bones[b].parent)], local);
    }
    return out;
}

TEST(SequencePose, FramesAndWeights)
{
    const StudioModel m = make_posed_model();
    const float inf     = std::numeric_limits<float>::infinity();
    const float nan     = std::numeric_limits<float>::quiet_NaN();
    // Each row names the two frames and the weight a frame number must lead to. Without looping,
    // the range is clamped to 0 to 9. With looping, 9.5 blends frame 9 into frame 0, but 10 and
    // beyond stay on frame 9 instead of wrapping. NaN counts as 0, and huge values have to be
    // clamped before any conversion to int.
    const struct {
        int sequence;
        float frame;
        int i0, i1;
        float t;
    } cases[] = {
        {0, -3.0f, 0, 1, 0.0f},  {0, nan, 0, 1, 0.0f},   {0, -inf, 0, 1, 0.0f},  {0, 0.0f, 0, 1, 0.0f},
        {0, 4.25f, 4, 5, 0.25f}, {0, 8.5f, 8, 9, 0.5f},  {0, 9.0f, 9, 9, 0.0f},  {0, 9.5f, 9, 9, 0.0f},
        {0, 10.0f, 9, 9, 0.0f},  {0, 1e10f, 9, 9, 0.0f}, {0, inf, 9, 9, 0.0f},   {0, 3e38f, 9, 9, 0.0f},
        {1, 9.5f, 9, 0, 0.5f},   {1, 9.0f, 9, 0, 0.0f},  {1, 10.0f, 9, 0, 0.0f}, {1, 1e10f, 9, 0, 0.0f},
        {1, 4.75f, 4, 5, 0.75f}, {2, 0.0f, 0, 0, 0.0f},  {2, 0.5f, 0, 0, 0.5f},  {2, 7.0f, 0, 0, 0.0f},
        {2, inf, 0, 0, 0.0f},
    };
    std::vector<Matrix4> pose;
    for (const auto& c : cases) {
        compute_sequence_pose(m, c.sequence, c.frame, false, pose);
        const std::vector<Matrix4> want = expected_pose(m, c.sequence, c.i0, c.i1, c.t);
        ASSERT_EQ(pose.size(), 2u);
        for (size_t b = 0; b < 2; ++b)
            EXPECT_TRUE(same_bits(pose[b], want[b]))
                << "sequence " << c.sequence << " frame " << c.frame << " bone " << b;
    }
}

TEST(SequencePose, InPlaceHoldsTheRootMotionAxes)
{
    StudioModel m = make_posed_model();
    std::vector<Matrix4> pose;
    for (float frame : {0.0f, 3.5f, 9.0f}) {
        compute_sequence_pose(m, 0, frame, true, pose);
        // Frame 3.5 blends frames 3 and 4 at 0.5; at 9.0 the next frame is capped at 9 because
        // this sequence does not loop.
        const std::vector<Matrix4> moving = expected_pose(
            m, 0, static_cast<int>(frame), std::min(static_cast<int>(frame) + 1, 9), frame - static_cast<int>(frame));
        EXPECT_EQ(pose[0][12], m.sequences[0].positions[0].x) << frame;  // held at frame 0
        EXPECT_EQ(pose[0][13], m.sequences[0].positions[0].y) << frame;
        // MOTION_Z is not in motion_type, so z still moves: 75.5 at frame 3.5, halfway between 79
        // and 72.
        EXPECT_EQ(pose[0][14], moving[0][14]) << frame;                    // z follows
        for (int i = 0; i < 12; ++i) EXPECT_EQ(pose[0][i], moving[0][i]);  // rotation follows
    }
    // A motion bone with a parent is never held.
    m.sequences[0].motion_bone = 1;
    m.sequences[0].motion_type = MOTION_X | MOTION_Y | MOTION_Z;
    compute_sequence_pose(m, 0, 6.0f, true, pose);
    const std::vector<Matrix4> want = expected_pose(m, 0, 6, 7, 0.0f);
    // Whole matrices are compared, so a translation held on any axis would show.
    EXPECT_TRUE(same_bits(pose[1], want[1]));
    // Without in_place nothing is held.
    m.sequences[0].motion_bone = 0;
    compute_sequence_pose(m, 0, 6.0f, false, pose);
    // want can be reused because expected_pose ignores the motion fields.
    EXPECT_TRUE(same_bits(pose[0], want[0]));
}

TEST(SequencePose, BindPoseForInvalidSequencesAndChains)
{
    const StudioModel m = make_posed_model();
    std::vector<Matrix4> bind, pose;
    compute_bind_pose(m, bind);
    ASSERT_EQ(bind.size(), 2u);
    // Root: its own default values; child: root x local.
    Quaternion q0, q1;
    // Built by hand from the default values in make_posed_model, without expected_pose.
    angles_to_quaternion(q0, Float3{0, 0, 0.5f});
    angles_to_quaternion(q1, Float3{0.25f, 0, 0});
    Matrix4 root, local, child;
    compose_matrix(root, Float3{1, 2, 3}, q0);
    compose_matrix(local, Float3{0, 0, 10}, q1);
    multiply_matrices(child, root, local);
    EXPECT_TRUE(same_bits(bind[0], root));
    EXPECT_TRUE(same_bits(bind[1], child));
    // Below the range, one past the last sequence, far past it, and the lowest int.
    for (int sequence : {-1, 3, 1000, std::numeric_limits<int>::min()}) {
        // Starts with too many entries of other content, so the call must both shrink the list and
        // overwrite what remains.
        pose.assign(7, identity());
        compute_sequence_pose(m, sequence, 2.0f, true, pose);
        ASSERT_EQ(pose.size(), 2u);
        EXPECT_TRUE(same_bits(pose[0], bind[0]) && same_bits(pose[1], bind[1])) << sequence;
    }
    // No bones: an empty pose.
    StudioModel empty;
    empty.sequences.push_back(Sequence());
    pose.assign(3, identity());
    compute_sequence_pose(empty, 0, 0.0f, false, pose);
    EXPECT_TRUE(pose.empty());
    compute_bind_pose(empty, pose);
    EXPECT_TRUE(pose.empty());
}

TEST(SequencePose, BrokenRecordsStayInBounds)
{
    StudioModel m     = make_posed_model();
    m.bones[1].parent = 1;               // not an earlier bone: taken as a root
    // Ten frames of two bones need 20 positions. Blending at frame 2 would read entries 4 to 7,
    // past the 5 that are left.
    m.sequences[0].positions.resize(5);  // fewer frames than num_frames: bind pose
    std::vector<Matrix4> pose, bind;
    compute_sequence_pose(m, 0, 2.0f, false, pose);
    compute_bind_pose(m, bind);
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_TRUE(same_bits(pose[1], bind[1]));
    EXPECT_EQ(bone_parent(m, 1), -1);
    EXPECT_EQ(bone_parent(m, 0), -1);
    // With no frames there is nothing to blend, so the bind pose is the answer here too.
    m.sequences[1].num_frames = 0;
    compute_sequence_pose(m, 1, 2.0f, false, pose);
    EXPECT_TRUE(same_bits(pose[0], bind[0]));
}

TEST(SequencePose, ReusesTheCallersList)
{
    const StudioModel m = make_posed_model();
    std::vector<Matrix4> pose;
    compute_sequence_pose(m, 1, 0.0f, true, pose);
    // An unchanged address shows that later calls neither reallocate nor swap in a new list.
    const Matrix4* data = pose.data();
    // Runs to twice the sequence length, so both the blend back to frame 0 and the clamped range
    // are covered.
    for (float f = 0.0f; f < 20.0f; f += 0.37f) {
        compute_sequence_pose(m, 1, f, true, pose);
        EXPECT_EQ(pose.data(), data);
    }
}

}  // namespace
