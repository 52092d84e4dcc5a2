// renderer_test.cpp - the scene renderer without a GL context: CPU skinning
// into draw vertices and batches, the line overlays, the camera matrix,
// framing, and the GL calls of one frame through a recording GlApi (the
// shaders are compiled in shader_gl_test.cpp).

#include "tests/viewer/camera_reference.h"
#include "tests/viewer/category_names.h"
#include "tests/viewer/fake_gl.h"
#include "viewer/gl_api.h"
#include "viewer/renderer.h"

#include "model/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// In-memory models
// ---------------------------------------------------------------------------
constexpr float HALF_PI = 1.5707964f;

// Bone 0 at the origin; bone 1, child of 0, moved by (10, 0, 0) and turned 90 degrees about Z.
std::vector<Bone> two_bones()
{
    // Slot 0 of value is the shift along x and slot 5 the turn about Z in radians. Bone 0 leaves
    // both unset and serves as the identity, so vertices on it keep their model coordinates and a
    // test can tell the two bones apart by position alone.
    std::vector<Bone> bones(2);
    bones[0].name     = "root";
    bones[1].name     = "arm";
    bones[1].parent   = 0;
    bones[1].value[0] = 10.0f;
    bones[1].value[5] = HALF_PI;
    return bones;
}

// The vertices are (x, 0, 0), (x, 1, 0) and (x, 0, 1), all bound to `bone` and sharing one normal
// along +x. Different x values let a test see from a skinned position which submodel it came from.
// The triangle corners list vertex index, normal index, then s and t in texels, which skinning
// divides by the texture's base size.
Submodel one_triangle_submodel(const std::string& name, float x, uint8_t bone, int32_t skin_ref)
{
    Submodel sub;
    sub.name         = name;
    sub.vertices     = {{x, 0, 0}, {x, 1, 0}, {x, 0, 1}};
    sub.vertex_bones = {bone, bone, bone};
    sub.normals      = {{1, 0, 0}};
    sub.normal_bones = {bone};
    Mesh mesh;
    mesh.skin_ref  = skin_ref;
    mesh.triangles = {{0, 0, 4, 2}, {1, 0, 8, 6}, {2, 0, 0, 8}};
    sub.meshes.push_back(mesh);
    return sub;
}

// Two bones and one body part holding one triangle on `bone`.
ViewerState one_triangle_state(uint8_t bone)
{
    // No textures, skin families or body choices are set, so the part falls back to its submodel 0
    // and the triangle is drawn untextured.
    ViewerState s;
    s.display_model.bones = two_bones();
    BodyPart part;
    part.submodels             = {one_triangle_submodel("only", 0, bone, 0)};
    s.display_model.body_parts = {part};
    return s;
}

// The base size is passed apart from the pixel size because texture coordinates are divided by the
// base size, while the upload works from width and height. A base size of 0 means that s and t
// pass through undivided.
Texture texture_with(int32_t flags, int32_t width, int32_t height, int32_t base_width, int32_t base_height)
{
    Texture t;
    t.name        = "t";
    t.flags       = flags;
    t.width       = width;
    t.height      = height;
    t.base_width  = base_width;
    t.base_height = base_height;
    // The cast comes first so that the whole product is computed in size_t. The fill gives four
    // bytes per pixel, which matches the declared size until a test shortens it.
    t.rgba.assign(static_cast<size_t>(width) * height * 4, 200);
    return t;
}

// Mirrors the eight floats of one draw vertex in their order: position, normal, texture
// coordinates.
struct Corner {
    float px, py, pz, nx, ny, nz, u, v;
};

// Reads without a range check, so callers first assert the size of draw_vertices. Corner i starts
// at float i * 8; corner 3, for example, covers floats 24 to 31.
Corner corner_at(const ViewerState& s, size_t i)
{
    const float* f = &s.scratch.draw_vertices[i * 8];
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

// The tolerance absorbs the rounding left by a turn of HALF_PI, whose cosine is not exactly zero
// in float.
void expect_near3(float x, float y, float z, float ex, float ey, float ez)
{
    EXPECT_NEAR(x, ex, 1e-5f);
    EXPECT_NEAR(y, ey, 1e-5f);
    EXPECT_NEAR(z, ez, 1e-5f);
}

// ---------------------------------------------------------------------------
// Skinning
// ---------------------------------------------------------------------------
TEST(RendererSkinning, ChosenSubmodelsAreSkinnedPerBoneWithTextureDivisors)
{
    // Five body parts cover the ways a part can be resolved: an explicit choice, a hidden part, a
    // missing choice, a texture that cannot be resolved and an empty mesh. The order of the parts
    // fixes the order of the batches and of their vertices.
    ViewerState s;
    StudioModel& m  = s.display_model;
    m.bones         = two_bones();
    m.textures      = {texture_with(0, 16, 8, 16, 8), texture_with(0, 4, 4, 0, 0)};
    // Skin references go through the family: 0 and 1 map to the textures of the same index and 2
    // maps to -1, no texture, which part d relies on.
    m.skin_families = {{0, 1, -1}};
    BodyPart a;  // choice 1: the second submodel, on bone 1, texture 0
    a.submodels = {one_triangle_submodel("a0", 0, 0, 0), one_triangle_submodel("a1", 1, 1, 0)};
    BodyPart b;  // choice -1: hidden
    b.submodels = {one_triangle_submodel("b0", 5, 0, 0)};
    BodyPart c;  // beyond body_choices: submodel 0; texture 1 has no base size
    c.submodels = {one_triangle_submodel("c0", 2, 0, 1)};
    BodyPart d;  // skin reference resolving to no texture
    d.submodels = {one_triangle_submodel("d0", 3, 0, 2)};
    BodyPart e;  // choice beyond the list would be skipped; here submodel 0 has a mesh without triangles
    e.submodels = {one_triangle_submodel("e0", 4, 0, 0)};
    e.submodels[0].meshes[0].triangles.clear();
    m.body_parts   = {a, b, c, d, e};
    // Two choices for five parts: c, d and e lie past the end of the list and fall back to
    // submodel 0.
    s.body_choices = {1, -1};

    build_draw_vertices(s);
    ASSERT_EQ(s.scratch.bone_matrices.size(), 2u);
    // The hidden part b gives no batch, but the empty mesh of e still gives one with a count of 0,
    // so the four batches come from a, c, d and e.
    ASSERT_EQ(s.scratch.draw_batches.size(), 4u);
    struct ExpectedBatch {
        int32_t texture, first, count;
    };
    // first_vertex is the running total of the corners before the batch: 0, 3, 6, then 9. The
    // empty batch therefore starts just past the last corner.
    const ExpectedBatch batches[] = {{0, 0, 3}, {1, 3, 3}, {-1, 6, 3}, {0, 9, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.scratch.draw_batches[i].texture_index, batches[i].texture) << i;
        EXPECT_EQ(s.scratch.draw_batches[i].first_vertex, batches[i].first) << i;
        EXPECT_EQ(s.scratch.draw_batches[i].vertex_count, batches[i].count) << i;
    }
    ASSERT_EQ(s.scratch.draw_vertices.size(), 9u * 8u);

    // Bone 1 maps (x, y, z) to (10 - y, x, z) and turns the normal (1, 0, 0) to (0, 1, 0).
    struct ExpectedCorner {
        float px, py, pz, nx, ny, nz, u, v;
    };
    // Part a, on bone 1: vertex (1, 1, 0) becomes (10 - 1, 1, 0) = (9, 1, 0), and its s, t of 8, 6
    // become 8/16 and 6/8. Parts c and d sit on bone 0, so their positions are unchanged, and
    // without a usable base size their s and t stay raw.
    const ExpectedCorner corners[] = {
        {10, 1, 0, 0, 1, 0, 4.0f / 16, 2.0f / 8},
        {9, 1, 0, 0, 1, 0, 8.0f / 16, 6.0f / 8},
        {10, 1, 1, 0, 1, 0, 0, 1},
        {2, 0, 0, 1, 0, 0, 4, 2},
        {2, 1, 0, 1, 0, 0, 8, 6},
        {2, 0, 1, 1, 0, 0, 0, 8},  // raw s, t
        {3, 0, 0, 1, 0, 0, 4, 2},
        {3, 1, 0, 1, 0, 0, 8, 6},
        {3, 0, 1, 1, 0, 0, 0, 8},
    };
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        Corner got              = corner_at(s, i);
        const ExpectedCorner& e = corners[i];
        expect_near3(got.px, got.py, got.pz, e.px, e.py, e.pz);
        expect_near3(got.nx, got.ny, got.nz, e.nx, e.ny, e.nz);
        EXPECT_FLOAT_EQ(got.u, e.u);
        EXPECT_FLOAT_EQ(got.v, e.v);
    }
}

TEST(RendererSkinning, ChoicesOutsideTheListHideTheBodyPart)
{
    // The part has one submodel, so 0 is the sole valid choice. The value 1 is the first one past
    // the end, -1 lies below the range and 7 is well beyond it.
    for (int32_t choice : {-1, 1, 7}) {
        ViewerState s  = one_triangle_state(0);
        s.body_choices = {choice};
        build_draw_vertices(s);
        EXPECT_TRUE(s.scratch.draw_batches.empty()) << choice;
        EXPECT_TRUE(s.scratch.draw_vertices.empty()) << choice;
    }
}

TEST(RendererSkinning, ModelWithoutBonesDrawsNothing)
{
    // The vertices name bone 0, but with an empty bone list there is no matrix to skin them with,
    // so the model gives no geometry at all.
    ViewerState s;
    BodyPart part;
    part.submodels             = {one_triangle_submodel("only", 0, 0, 0)};
    s.display_model.body_parts = {part};
    s.scratch.draw_vertices    = {1, 2, 3};  // last frame's data is emptied
    build_draw_vertices(s);
    EXPECT_TRUE(s.scratch.bone_matrices.empty());
    EXPECT_TRUE(s.scratch.draw_vertices.empty());
    EXPECT_TRUE(s.scratch.draw_batches.empty());
}

TEST(RendererSkinning, IndicesOutsideTheListsAreHeldSafe)
{
    ViewerState s;
    s.display_model.bones = two_bones();
    Submodel sub          = one_triangle_submodel("bad", 0, 0, 0);
    sub.vertex_bones      = {9};  // bone outside the pose, and a short list: bone 0 serves
    sub.normal_bones.clear();
    // The first corner is valid. The second has vertex -1 and normal 5, the third vertex 3, one
    // past the end, and normal -7. An index outside its list yields a zero vector instead of a
    // dropped corner, which keeps the vertex count a multiple of three for GL_TRIANGLES.
    sub.meshes[0].triangles = {{0, 0, 0, 0}, {-1, 5, 0, 0}, {3, -7, 0, 0}};
    BodyPart part;
    part.submodels             = {sub};
    s.display_model.body_parts = {part};
    build_draw_vertices(s);
    ASSERT_EQ(s.scratch.draw_vertices.size(), 3u * 8u);  // the triangle keeps its three corners
    Corner first = corner_at(s, 0), second = corner_at(s, 1), third = corner_at(s, 2);
    expect_near3(first.px, first.py, first.pz, 0, 0, 0);
    expect_near3(first.nx, first.ny, first.nz, 1, 0, 0);
    expect_near3(second.px, second.py, second.pz, 0, 0, 0);
    expect_near3(third.nx, third.ny, third.nz, 0, 0, 0);
}

TEST(RendererSkinning, StorageIsReusedFromFrameToFrame)
{
    // The first build grows the vectors. Later builds of the same model need no more room, so an
    // unchanged data() pointer shows that the storage was kept and not allocated anew.
    ViewerState s = one_triangle_state(1);
    build_draw_vertices(s);
    const float* vertices    = s.scratch.draw_vertices.data();
    const DrawBatch* batches = s.scratch.draw_batches.data();
    const Matrix4* bones     = s.scratch.bone_matrices.data();
    for (int frame = 0; frame < 3; ++frame) build_draw_vertices(s);
    EXPECT_EQ(s.scratch.draw_vertices.data(), vertices);
    EXPECT_EQ(s.scratch.draw_batches.data(), batches);
    EXPECT_EQ(s.scratch.bone_matrices.data(), bones);
}

// ---------------------------------------------------------------------------
// Line overlays
// ---------------------------------------------------------------------------
struct Segment {
    // One line of the overlay, from a to b, with the colour read at its a end.
    Float3 a, b, colour;
};

// Splits line_vertices into segments. A line vertex is six floats, position then colour, so a
// segment takes twelve. The loop stops before an incomplete tail, and the remainder check at the
// end reports one.
std::vector<Segment> segments_of(const ViewerState& s)
{
    std::vector<Segment> out;
    const std::vector<float>& v = s.scratch.line_vertices;
    for (size_t i = 0; i + 12 <= v.size(); i += 12) {
        Segment seg{{v[i], v[i + 1], v[i + 2]}, {v[i + 6], v[i + 7], v[i + 8]}, {v[i + 3], v[i + 4], v[i + 5]}};
        EXPECT_EQ(v[i + 3], v[i + 9]);  // both ends in one colour
        out.push_back(seg);
    }
    EXPECT_EQ(v.size() % 12, 0u);
    return out;
}

// The grid is on by default and would come ahead of the other lines. With it off, segment 0 is the
// first line of the overlay under test.
ViewerState overlay_state()
{
    ViewerState s;
    s.view.show_grid = false;
    return s;
}

TEST(RendererOverlays, GridStepAndExtentFollowTheDistance)
{
    struct Case {
        float distance, step, extent;
    };
    // The values fit a step that doubles from 8 until 16 steps cover 1.5 times the distance. For
    // 1000 that asks for 1500: a step of 64 reaches 1024, a step of 128 reaches 2048. The pair
    // 85.3 and 86 straddles the first switch, since 127.95 still fits in 128 and 129 does not.
    const Case cases[] = {
        {50, 8, 128}, {85.3f, 8, 128}, {86, 16, 256}, {100, 16, 256}, {1000, 128, 2048}, {1, 8, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ViewerState s;
        s.camera.distance = c.distance;
        build_line_overlays(s);
        std::vector<Segment> segs = segments_of(s);
        // Lines run from -16 to 16 steps, 33 in each direction, and one axis line follows them.
        ASSERT_EQ(segs.size(), 33u * 2u + 1u);
        EXPECT_FLOAT_EQ(segs[0].a.x, -c.extent);
        EXPECT_FLOAT_EQ(segs[0].a.y, -c.extent);
        EXPECT_FLOAT_EQ(segs[0].b.y, c.extent);
        EXPECT_FLOAT_EQ(segs[2].a.x, -c.extent + c.step);
        EXPECT_FLOAT_EQ(segs[64].a.x, c.extent);
        const Segment& centre = segs[32];  // x = 0: the lighter line
        EXPECT_FLOAT_EQ(centre.a.x, 0.0f);
        EXPECT_FLOAT_EQ(centre.colour.x, 0.45f);
        EXPECT_FLOAT_EQ(centre.colour.z, 0.5f);
        EXPECT_FLOAT_EQ(segs[30].colour.x, 0.3f);
        EXPECT_FLOAT_EQ(segs[30].colour.y, 0.32f);
        // The axis marker comes last and points along +x from the origin, two grid steps long, so
        // it grows with the grid.
        const Segment& axis = segs.back();
        EXPECT_FLOAT_EQ(axis.a.x, 0.0f);
        EXPECT_FLOAT_EQ(axis.b.x, 2.0f * c.step);
        EXPECT_FLOAT_EQ(axis.b.y, 0.0f);
        EXPECT_FLOAT_EQ(axis.colour.x, 1.0f);
        EXPECT_FLOAT_EQ(axis.colour.y, 0.3f);
    }
}

TEST(RendererOverlays, BoxEdgesInTheirOrder)
{
    ViewerState s = overlay_state();
    Matrix4 m;
    set_identity(m);
    // Element 12 holds the x translation because the matrix is stored column by column.
    m[12] = 100.0f;  // moved along x
    add_box_lines(s, m, {0, 0, 0}, {1, 2, 3}, {1, 0, 0});
    std::vector<Segment> segs = segments_of(s);
    ASSERT_EQ(segs.size(), 12u);
    // The bits of a corner number choose its coordinates: bit 0 takes the maximum x, bit 1 the
    // maximum y, bit 2 the maximum z. An edge joins corners that differ in one bit, four along x,
    // then four along y, then four along z. The last edge, {3, 7}, runs from (101, 2, 0) to (101,
    // 2, 3) after the move.
    const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int i = 0; i < 12; ++i) {
        for (int end = 0; end < 2; ++end) {
            int k           = edges[i][end];
            const Float3& p = end ? segs[i].b : segs[i].a;
            EXPECT_FLOAT_EQ(p.x, (k & 1 ? 1.0f : 0.0f) + 100.0f) << i;
            EXPECT_FLOAT_EQ(p.y, k & 2 ? 2.0f : 0.0f) << i;
            EXPECT_FLOAT_EQ(p.z, k & 4 ? 3.0f : 0.0f) << i;
        }
    }
}

TEST(RendererOverlays, BoundingBoxOfTheDrawVerticesOrTheFallback)
{
    ViewerState s            = overlay_state();
    s.view.show_bounding_box = true;
    build_line_overlays(s);  // no vertices: the fallback box
    std::vector<Segment> segs = segments_of(s);
    ASSERT_EQ(segs.size(), 12u);
    // Segment 0 starts at corner 0, the box minimum, and segment 11 ends at corner 7, the maximum,
    // so these two ends are enough to check the box extents.
    EXPECT_FLOAT_EQ(segs[0].a.x, -16.0f);
    EXPECT_FLOAT_EQ(segs[11].b.x, 16.0f);
    EXPECT_FLOAT_EQ(segs[11].b.z, 72.0f);
    EXPECT_FLOAT_EQ(segs[0].colour.y, 0.85f);

    s.scratch.line_vertices.clear();
    // Two vertices of eight floats each. The bounds must step over normals and texture
    // coordinates, and must mix the vertices: the smallest x comes from the first, the smallest y
    // from the second.
    s.scratch.draw_vertices = {-1, 2, 3, 0, 0, 1, 0, 0, 4, -5, 6, 0, 0, 1, 0, 0};
    Float3 min, max;
    compute_draw_bounds(s, min, max);
    expect_near3(min.x, min.y, min.z, -1, -5, 3);
    expect_near3(max.x, max.y, max.z, 4, 2, 6);
}

TEST(RendererOverlays, HitBoxesAttachmentsAndSkeletonFollowTheBones)
{
    ViewerState s               = overlay_state();
    s.display_model.bones       = two_bones();
    s.display_model.hit_boxes   = {{1, 0, {0, 0, 0}, {1, 1, 1}}, {5, 0, {0, 0, 0}, {1, 1, 1}}};  // second: no bone
    s.display_model.attachments = {{"tip", 1, {1, 0, 0}}, {"lost", 9, {0, 0, 0}}};
    s.view.show_hit_boxes       = true;
    s.view.show_attachments     = true;
    s.view.show_skeleton        = true;
    // Attachment crosses and skeleton joints scale with the camera distance. At 60 the cross has a
    // half size of 1 and the joint one of 0.4.
    s.camera.distance           = 60.0f;
    // Must run before the overlays are built: it fills scratch.bone_matrices, which place the hit
    // boxes, attachments and skeleton.
    build_draw_vertices(s);
    build_line_overlays(s);
    std::vector<Segment> segs = segments_of(s);
    // Twelve edges for the box on bone 1 and three lines for "tip"; the entries on bones 5 and 9
    // add nothing. A joint is two lines and a bone with a parent adds a link, so the skeleton
    // gives 2 + 3 = 5 and the total is 20.
    ASSERT_EQ(segs.size(), 12u + 3u + (1u + 2u * 2u));
    // The hit box on bone 1: corner (1, 0, 0) lands on (10, 1, 0).
    expect_near3(segs[0].b.x, segs[0].b.y, segs[0].b.z, 10, 1, 0);
    EXPECT_FLOAT_EQ(segs[0].colour.y, 0.4f);
    // Attachment "tip" at (10, 1, 0), half size distance / 60 = 1.
    expect_near3(segs[12].a.x, segs[12].a.y, segs[12].a.z, 9, 1, 0);
    // The third line of the cross runs along z, so its end lies one unit above the attachment
    // point.
    expect_near3(segs[14].b.x, segs[14].b.y, segs[14].b.z, 10, 1, 1);
    EXPECT_FLOAT_EQ(segs[12].colour.z, 1.0f);
    // Skeleton: bone 0's joint (no parent), then bone 1's link and joint; no z segment.
    expect_near3(segs[15].a.x, segs[15].a.y, segs[15].a.z, -0.4f, 0, 0);
    expect_near3(segs[17].a.x, segs[17].a.y, segs[17].a.z, 0, 0, 0);
    expect_near3(segs[17].b.x, segs[17].b.y, segs[17].b.z, 10, 0, 0);
    EXPECT_FLOAT_EQ(segs[17].colour.z, 0.3f);
    // Segment 18 is the first joint line of bone 1, drawn right after the link and in a colour of
    // its own.
    EXPECT_FLOAT_EQ(segs[18].colour.y, 0.5f);
}

TEST(RendererOverlays, ModelWithoutBonesHasNoPosedOverlays)
{
    // Both entries name bone 0, which looks valid but has no matrix here. The overlays must test
    // the index against the posed bones and leave the lines empty.
    ViewerState s               = overlay_state();
    s.display_model.attachments = {{"a", 0, {1, 2, 3}}};  // the reader gives bone 0 without bones
    s.display_model.hit_boxes   = {{0, 0, {0, 0, 0}, {1, 1, 1}}};
    s.view.show_attachments = s.view.show_hit_boxes = s.view.show_skeleton = true;
    build_draw_vertices(s);
    build_line_overlays(s);
    EXPECT_TRUE(s.scratch.line_vertices.empty());
}

// ---------------------------------------------------------------------------
// Camera and framing
// ---------------------------------------------------------------------------
TEST(RendererCamera, ViewProjectionIsPerspectiveTimesLookAt)
{
    struct Case {
        float yaw, pitch, distance;
        Float3 target;
        int w, h;
    };
    // Besides ordinary views, the cases cover a negative yaw, a pitch close to vertical and a view
    // of height 0, for which width / height is no usable aspect ratio.
    const Case cases[] = {
        {30, 15, 100, {0, 0, 36}, 1400, 860}, {330, 10, 4, {1, -2, 3}, 640, 480}, {-75, -60, 500, {0, 0, 0}, 100, 0},
        {180, 89, 10, {5, 5, 5}, 320, 200},   {0, 0, 1, {0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        ViewerState s;
        s.camera.yaw      = c.yaw;
        s.camera.pitch    = c.pitch;
        s.camera.distance = c.distance;
        s.camera.target   = c.target;
        Matrix4 got;
        compute_view_projection(got, s, c.w, c.h);
        ReferenceCamera camera;
        camera.yaw       = c.yaw;
        camera.pitch     = c.pitch;
        camera.distance  = c.distance;
        camera.target[0] = c.target.x;
        camera.target[1] = c.target.y;
        camera.target[2] = c.target.z;
        double want[16];
        reference_view_projection(want, camera, c.w, c.h);
        // The tolerance is absolute near zero and relative for large elements: 2e-4 for an
        // expected 0, about 0.1 for an expected 500. The reference is computed in double, so the
        // float error grows with the magnitude.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 2e-4 * (1.0 + std::fabs(want[i]))) << "element " << i;
    }
}

TEST(RendererCamera, StraightDownStaysFinite)
{
    // At a pitch of 90 or -90 the view direction is parallel to the z axis. A side vector made
    // from their cross product would then have no length, and normalising it would fill the matrix
    // with NaN.
    for (float pitch : {90.0f, -90.0f}) {
        ViewerState s;
        s.camera.pitch = pitch;
        Matrix4 m;
        compute_view_projection(m, s, 100, 100);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << pitch << " element " << i;
    }
}

TEST(RendererFraming, BoxDistanceAndAnglesByCategory)
{
    struct Case {
        const char* category;
        float yaw, pitch;
    };
    // The lower-case spelling gets the general angles, so the category is matched with regard to
    // case.
    const Case cases[] = {{"First-person weapons", 330, 10}, {"Characters", 30, 15}, {"first-person weapons", 30, 15}};
    for (const Case& c : cases) {
        ViewerState s;
        s.library.catalog.resize(1);
        s.library.catalog[0].category = category_named(c.category);
        s.library.selected_index      = 0;
        // Cleared first, so that the expected angles can come from frame_model alone and not from
        // the camera's starting values.
        s.camera.yaw = s.camera.pitch = 0;
        frame_model(s);  // no bones: the fallback box
        EXPECT_FLOAT_EQ(s.camera.yaw, c.yaw) << c.category;
        EXPECT_FLOAT_EQ(s.camera.pitch, c.pitch) << c.category;
        expect_near3(s.camera.target.x, s.camera.target.y, s.camera.target.z, 0, 0, 36);
        // The fallback box measures 32 by 32 by 72, so its squared diagonal is 1024 + 1024 + 5184
        // = 7232. The distance is 1.2 times the diagonal, about 102.
        EXPECT_NEAR(s.camera.distance, 1.2 * std::sqrt(7232.0), 1e-3);
    }
    // Without a selection, and from the model's own bounds; a tiny model keeps distance 4.
    ViewerState s = one_triangle_state(0);
    // Nothing has been skinned yet, so frame_model has to pose the model itself to find its
    // bounds. The triangle spans (0, 0, 0) to (0, 1, 1); 1.2 times its diagonal is about 1.7,
    // which is raised to the minimum of 4.
    frame_model(s);
    EXPECT_FLOAT_EQ(s.camera.yaw, 30.0f);
    expect_near3(s.camera.target.x, s.camera.target.y, s.camera.target.z, 0, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(s.camera.distance, 4.0f);
}

// ---------------------------------------------------------------------------
// Textures through the recording GlApi of fake_gl.h
// ---------------------------------------------------------------------------
// A texture parameter as the fake last set it.
GLint filter_of(GLuint name, GLenum pname) { return fake_gl().parameters[std::make_pair(name, pname)]; }

TEST(RendererTextures, OneNamePerTextureWithPixelsAndFiltersByPixelated)
{
    FakeGl::install();
    ViewerState s;
    Texture short_pixels = texture_with(0, 4, 4, 4, 4);
    // A 4 by 4 texture needs 64 bytes. With 10, an upload would make GL read past the end of the
    // buffer, so the texture must be left out.
    short_pixels.rgba.resize(10);  // fewer bytes than its size says
    s.display_model.textures = {texture_with(0, 2, 2, 2, 2), texture_with(0, 0, 0, 0, 0), short_pixels,
                                texture_with(TEXTURE_FLAG_MASKED, 1, 1, 1, 1)};
    upload_textures(s);
    // The list stays parallel to display_model.textures: a texture without usable pixels keeps its
    // place with the name 0, and no GL name is generated for it.
    EXPECT_EQ(s.gpu.gl_textures, (std::vector<uint32_t>{1, 0, 0, 2}));
    for (GLuint name : {1u, 2u}) {
        EXPECT_EQ(filter_of(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(filter_of(name, GL_TEXTURE_WRAP_T), GL_REPEAT);
        EXPECT_EQ(filter_of(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(filter_of(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
    s.view.pixelated = true;
    // Changes the filters on the existing names, so switching pixelated does not send the pixels
    // again.
    set_texture_filters(s);
    EXPECT_EQ(filter_of(2u, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(filter_of(2u, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(fake_gl().generated.size(), 2u);  // no re-upload

    // A new upload deletes the whole old list (its zeros too) and keeps pixelated.
    s.display_model.textures.resize(1);
    upload_textures(s);
    // glDeleteTextures ignores zeros, so the old list can be handed over as it is, without
    // filtering out the textures that had no name.
    EXPECT_EQ(fake_gl().deleted, (std::vector<GLuint>{1, 0, 0, 2}));
    EXPECT_EQ(s.gpu.gl_textures, (std::vector<uint32_t>{3}));
    EXPECT_EQ(filter_of(3u, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // The checks in this test are EXPECTs, which carry on after a failure, so this line is still
    // reached and the fake does not stay installed for later tests.
    FakeGl::uninstall();
}

// ---------------------------------------------------------------------------
// One frame through the recording GlApi of fake_gl.h
// ---------------------------------------------------------------------------
class RendererFrame : public ::testing::Test {
protected:
    // Installing and removing the fake in the fixture keeps the pair balanced even when an ASSERT
    // leaves a test early, since TearDown still runs.
    void SetUp() override { FakeGl::install(); }
    void TearDown() override { FakeGl::uninstall(); }

    // One batch per texture of `flags`, plus an untextured one last.
    static void make_model(ViewerState& s, const std::vector<int32_t>& flags, int32_t no_pixels_index)
    {
        s.display_model.bones = two_bones();
        BodyPart part;
        Submodel sub = one_triangle_submodel("s", 0, 0, 0);
        sub.meshes.clear();
        // Runs one past the last flag on purpose: the extra mesh gets skin reference 99, which
        // resolves to no texture and becomes the untextured batch.
        for (size_t i = 0; i <= flags.size(); ++i) {
            Mesh mesh;
            mesh.skin_ref  = i < flags.size() ? static_cast<int32_t>(i) : 99;
            mesh.triangles = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
            sub.meshes.push_back(mesh);
        }
        part.submodels             = {sub};
        s.display_model.body_parts = {part};
        for (size_t i = 0; i < flags.size(); ++i) {
            s.display_model.textures.push_back(texture_with(flags[i], 2, 2, 2, 2));
            // The names are filled in by hand, without an upload. Texture i gets the name 10 + i,
            // so the name bound at a draw tells which texture it used. A no_pixels_index of -1
            // matches no texture.
            s.gpu.gl_textures.push_back(static_cast<int32_t>(i) == no_pixels_index ? 0u
                                                                                   : static_cast<uint32_t>(10 + i));
        }
        // With the grid off, the recorded draws are the model's batches alone unless a test turns
        // an overlay on afterwards.
        s.view.show_grid = false;
    }
};

TEST_F(RendererFrame, BatchesGoToTheirPassWithTheirUniforms)
{
    const std::vector<int32_t> flags = {0,
                                        TEXTURE_FLAG_MASKED,
                                        TEXTURE_FLAG_ADDITIVE,
                                        TEXTURE_FLAG_FULLBRIGHT,
                                        TEXTURE_FLAG_ADDITIVE | TEXTURE_FLAG_MASKED,
                                        TEXTURE_FLAG_CHROME,
                                        0};
    struct Expected {
        int batch;
        int use_tex, masked, full;
        bool blend;
        GLuint texture;
    };
    for (bool show_textures : {true, false}) {
        SCOPED_TRACE(show_textures);
        // The fake is installed once for the whole test, so the draws of the first round must be
        // dropped before the second is counted.
        fake_gl().draws.clear();
        ViewerState s;
        make_model(s, flags, 6);  // texture 6 has no GL name
        s.view.show_textures = show_textures;
        render_scene(s, 64, 32);
        // Hiding the textures changes uUseTex and nothing else in the expectations: masking, full
        // brightness and the choice of pass still follow the texture flags.
        int t = show_textures ? 1 : 0;
        // Opaque pass in list order (the untextured batch 7 included), then the additive ones.
        const Expected expected[] = {
            {0, t, 0, 0, false, 10}, {1, t, 1, 0, false, 11}, {3, t, 0, 1, false, 13}, {5, t, 0, 0, false, 15},
            {6, 0, 0, 0, false, 0},  {7, 0, 0, 0, false, 0},  {2, t, 0, 1, true, 12},  {4, t, 1, 1, true, 14},
        };
        ASSERT_EQ(fake_gl().draws.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const DrawCall& d = fake_gl().draws[i];
            const Expected& e = expected[i];
            EXPECT_EQ(d.mode, static_cast<GLenum>(GL_TRIANGLES));
            // Each batch has one triangle, so the first vertex identifies the batch: batch 2
            // starts at vertex 6 and is drawn seventh, after the opaque ones.
            EXPECT_EQ(d.first, e.batch * 3);
            EXPECT_EQ(d.ints.at("uUseTex"), e.use_tex);
            EXPECT_EQ(d.ints.at("uMasked"), e.masked);
            // Additive batches are drawn at full brightness even without the fullbright flag, as
            // batches 2 and 4 show.
            EXPECT_EQ(d.ints.at("uFull"), e.full);
            EXPECT_EQ(d.ints.at("uShade"), 1);
            EXPECT_EQ(d.ints.at("uTex"), 0);
            EXPECT_EQ(d.blend, e.blend);
            // Blended batches are tested against depth but do not write it, so one additive
            // surface does not hide another that is drawn later.
            EXPECT_EQ(d.depth_write, !e.blend);
            EXPECT_TRUE(d.depth_test);
            EXPECT_TRUE(d.cull);
            EXPECT_EQ(d.tint[0], 1.0f);
            // When uUseTex is 0 the bound texture does not matter, so it is left unchecked.
            if (e.use_tex) {
                EXPECT_EQ(d.texture, e.texture);
            }
        }
    }
}

TEST_F(RendererFrame, WireframeIsLiftedOverTheFillAndLinesLeaveTheStateAsFound)
{
    ViewerState s;
    make_model(s, {0}, -1);
    s.view.wireframe        = true;
    // Has to come after make_model, which switches the grid off. The grid supplies the lines of
    // the final draw.
    s.view.show_grid        = true;
    s.view.shading          = false;
    s.view.backface_culling = false;
    render_scene(s, 64, 32);
    ASSERT_EQ(fake_gl().draws.size(), 2u + 2u + 1u);  // two batches, their wireframe, the lines
    for (size_t i = 2; i < 4; ++i) {
        const DrawCall& w = fake_gl().draws[i];
        EXPECT_EQ(w.polygon_mode, static_cast<GLenum>(GL_LINE));
        // The line offset pulls the wireframe clear of the filled faces at the same depth; without
        // it the two would flicker through each other.
        EXPECT_TRUE(w.offset_line);
        EXPECT_TRUE(w.depth_test);
        EXPECT_FALSE(w.cull);
        EXPECT_EQ(w.ints.at("uUseTex"), 0);
        EXPECT_EQ(w.ints.at("uShade"), 0);
        EXPECT_EQ(w.ints.at("uMasked"), 0);
        EXPECT_FLOAT_EQ(w.tint[1], 1.2f);
    }
    const DrawCall& lines = fake_gl().draws[4];
    EXPECT_EQ(lines.mode, static_cast<GLenum>(GL_LINES));
    // A line vertex is six floats. The grid alone has 67 segments, hence 134 vertices.
    EXPECT_EQ(lines.count, static_cast<GLsizei>(s.scratch.line_vertices.size() / 6));
    EXPECT_TRUE(lines.depth_test);  // skeleton off: lines are tested against the model
    EXPECT_FALSE(lines.depth_write);
    EXPECT_EQ(lines.polygon_mode, static_cast<GLenum>(GL_FILL));
    EXPECT_FALSE(lines.offset_line);
    // State left behind.
    EXPECT_TRUE(fake_gl().enabled[GL_DEPTH_TEST]);
    // Culling ends up disabled because the view asks for no backface culling; depth testing, depth
    // writing and blending return to their usual values.
    EXPECT_FALSE(fake_gl().enabled[GL_CULL_FACE]);
    EXPECT_FALSE(fake_gl().enabled[GL_BLEND]);
    EXPECT_TRUE(fake_gl().depth_write);
    EXPECT_EQ(fake_gl().bound_vao, 0u);
    // The frame records its size here, and save_screenshot takes the size of the picture to read
    // back from these fields.
    EXPECT_EQ(s.scratch.viewport_width, 64);
    EXPECT_EQ(s.scratch.viewport_height, 32);
}

TEST_F(RendererFrame, SkeletonLinesIgnoreDepth)
{
    ViewerState s;
    // An empty flag list still gives one untextured batch, so there is a filled surface that could
    // hide the bones.
    make_model(s, {}, -1);
    s.view.show_skeleton = true;
    render_scene(s, 8, 8);
    ASSERT_FALSE(fake_gl().draws.empty());
    // The lines are drawn last. With the skeleton on they skip the depth test so that bones inside
    // the model stay visible, and the test has to be enabled again for the next frame.
    EXPECT_FALSE(fake_gl().draws.back().depth_test);
    EXPECT_TRUE(fake_gl().enabled[GL_DEPTH_TEST]);
}

}  // namespace
