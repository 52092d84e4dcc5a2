// Studio model reader: main paths from the synthetic writer, the files that
// fail to load, the clamp and skip rules, companions, and the size budget.
#include "base/files.h"
#include "model/budget.h"
#include "model/gltf.h"
#include "model/pose.h"
#include "model/studio_reader.h"
#include "tests/common/crafted_models.h"
#include "tests/common/game_folder.h"
#include "tests/common/dds_writer.h"
#include "tests/common/export_models.h"
#include "tests/common/qvx_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Exercises the model reader by building model files in memory from a description, writing them to
// a temporary folder, loading them and comparing the result with the description. Many tests
// overwrite single header or record fields between building and writing, which gives counts,
// offsets and references that the description alone would not produce. The Reader fixture owns the
// folder, and its load and load_files carry a model through that path. Further tests cover the
// cost estimate and the planned load that continues from it, reading of whole files, and small
// queries that need no file.
static const double PI = 3.14159265358979323846;

namespace {

// Gives each test a folder of its own, created before it and removed after it, so files left by
// one test cannot serve as companions in another.
class Reader : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = make_temp_dir("reader_test");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_temp_dir(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Returns the model even when loading fails, so callers can look at its error. It also checks
    // that the return value and the error text agree. EXPECT is used because an ASSERT cannot
    // return from a function with a result.
    StudioModel load_files(const StudioFiles& files, bool with_textures = true, const std::string& name = "model.mdl")
    {
        EXPECT_TRUE(files.error.empty()) << files.error;
        EXPECT_TRUE(write_studio_files(path(name), files));
        StudioModel m;
        bool ok = load_studio_model(m, path(name), with_textures);
        EXPECT_EQ(ok, m.error.empty()) << m.error;
        return m;
    }
    StudioModel load(const StudioDesc& desc, bool with_textures = true, const std::string& name = "model.mdl")
    {
        // The stem is passed on so that companion names match the model: "cube.mdl" gives "cube",
        // from which names such as "cubeT.mdl" are built.
        return load_files(build_studio_files(desc, fs::path(name).stem().string()), with_textures, name);
    }
};

void expect_corners(const std::vector<TriVertex>& got, const std::vector<TriVertex>& want)
{
    // Stops here on a size mismatch, since the loop below indexes both lists.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].vertex_index, want[i].vertex_index) << "corner " << i;
        EXPECT_EQ(got[i].normal_index, want[i].normal_index) << "corner " << i;
        EXPECT_EQ(got[i].s, want[i].s) << "corner " << i;
        EXPECT_EQ(got[i].t, want[i].t) << "corner " << i;
    }
}

// Expected pose entry of the description's channels (frames-encoded only).
void expect_frame(const StudioDesc& desc, const Sequence& seq, size_t s, size_t f, size_t b)
{
    // Poses are stored frame by frame: with 3 bones, bone 1 of frame 7 is entry 22.
    size_t at       = f * desc.bones.size() + b;
    const Float3& p = seq.positions[at];
    EXPECT_EQ(p.x, expected_channel_value(desc, s, f, b, 0)) << "seq " << s << " frame " << f << " bone " << b;
    EXPECT_EQ(p.y, expected_channel_value(desc, s, f, b, 1));
    EXPECT_EQ(p.z, expected_channel_value(desc, s, f, b, 2));
    // Channels 3 to 5 are angles. The reader's rotation must match their conversion exactly, so
    // both sides have to go through angles_to_quaternion with identical floats.
    Quaternion q;
    angles_to_quaternion(q, {expected_channel_value(desc, s, f, b, 3), expected_channel_value(desc, s, f, b, 4),
                             expected_channel_value(desc, s, f, b, 5)});
    const Quaternion& r = seq.rotations[at];
    EXPECT_EQ(r.x, q.x);
    EXPECT_EQ(r.y, q.y);
    EXPECT_EQ(r.z, q.z);
    EXPECT_EQ(r.w, q.w);
}

// A submodel of `vertices` vertices and `normals` normals, all zero, without
// meshes.
DescSubmodel zero_submodel(size_t vertices, size_t normals)
{
    // Zeroed entries are valid references to bone 0, so a test can add meshes or change counts
    // without tripping other rules.
    DescSubmodel sm;
    sm.vertices.resize(vertices);
    sm.normals.resize(normals);
    return sm;
}

// A model of `bones` bones whose one body part "bp" holds `sm`.
StudioDesc one_submodel_desc(const DescSubmodel& sm, size_t bones = 1)
{
    // Passing bones = 0 gives a model without a skeleton, which keeps pose data out of the size
    // budget tests.
    StudioDesc desc;
    desc.bones.resize(bones);
    desc.body_parts = {DescBodyPart{"bp", 0, {sm}}};
    return desc;
}

// The channel walk written the plain way, restarting at the first run for
// every frame: the reference for the incremental walk.
int16_t reference_delta(const std::vector<uint8_t>& b, int64_t start, int64_t frame)
{
    // Positions are 64-bit so that the sums cannot wrap, and a value outside the file reads as 0.
    auto in  = [&](int64_t pos, int64_t n) { return pos >= 0 && pos + n <= static_cast<int64_t>(b.size()); };
    auto i16 = [&](int64_t pos) {
        return in(pos, 2) ? static_cast<int16_t>(b[pos] | (b[pos + 1] << 8)) : static_cast<int16_t>(0);
    };
    int64_t pos = start, k = frame;
    for (int skipped = 0;;) {
        // A run starts with two bytes: how many values are stored, and how many frames the run
        // covers. A run covering 0 frames ends the stream.
        int valid = in(pos, 1) ? b[pos] : 0;
        if (!in(pos + 1, 1) || b[pos + 1] == 0) return 0;
        int total = b[pos + 1];
        // Entry 0 is the header and the values follow it. A frame beyond the stored values repeats
        // the last one: with 2 values over 5 frames, frame 3 reads entry 2. With no values, entry
        // 0 is read, so the header itself becomes the delta.
        if (k < total) return i16(pos + 2 * (k < valid ? k + 1 : valid));
        // Skips the header and its stored values, two bytes each, then counts the frame number
        // from the start of the next run.
        pos += 2 * (valid + 1);
        k -= total;
        if (!in(pos, 2)) return 0;
        // Bounds the walk over a stream with a very long row of runs.
        if (++skipped >= 100000) return 0;
    }
}

// Appends `subs` copies of a submodel record and `parts` body parts that
// all point at them, and makes the header use those body parts.
}  // namespace

// ---------------------------------------------------------------------------
// Main paths
// ---------------------------------------------------------------------------
TEST_F(Reader, SimpleModelRoundTrip)
{
    StudioDesc desc = make_simple_model_desc();
    StudioModel m   = load(desc, true, "cube.mdl");
    ASSERT_TRUE(m.error.empty());
    EXPECT_EQ(m.path, path("cube.mdl"));
    EXPECT_EQ(m.name, "cube");
    EXPECT_EQ(m.eye_position.z, 8.0f);
    EXPECT_EQ(m.hull_max.z, 10.0f);

    ASSERT_EQ(m.bones.size(), 3u);
    for (size_t b = 0; b < 3; b++) {
        EXPECT_EQ(m.bones[b].name, desc.bones[b].name);
        EXPECT_EQ(m.bones[b].parent, desc.bones[b].parent);
        // The six channels are three for position, then three for angles.
        for (int c = 0; c < 6; c++) {
            EXPECT_EQ(m.bones[b].value[c], desc.bones[b].value[c]);
            EXPECT_EQ(m.bones[b].scale[c], desc.bones[b].scale[c]);
        }
    }

    ASSERT_EQ(m.sequences.size(), 2u);
    for (size_t s = 0; s < 2; s++) {
        const Sequence& seq = m.sequences[s];
        EXPECT_EQ(seq.name, desc.sequences[s].name);
        EXPECT_EQ(seq.fps, desc.sequences[s].fps);
        EXPECT_EQ(seq.flags, desc.sequences[s].flags);
        EXPECT_EQ(seq.num_frames, static_cast<int32_t>(desc.sequences[s].num_frames));
        EXPECT_EQ(seq.motion_type, desc.sequences[s].motion_type);
        EXPECT_EQ(seq.linear_movement.x, desc.sequences[s].linear_movement.x);
        EXPECT_EQ(seq.bounds_max.x, desc.sequences[s].bounds_max.x);
        // One entry for each frame and bone, whether or not the bone is animated.
        ASSERT_EQ(seq.positions.size(), static_cast<size_t>(seq.num_frames) * 3);
        ASSERT_EQ(seq.rotations.size(), static_cast<size_t>(seq.num_frames) * 3);
        for (size_t f = 0; f < static_cast<size_t>(seq.num_frames); f++)
            for (size_t b = 0; b < 3; b++) expect_frame(desc, seq, s, f, b);
    }
    // Frame 7 of bone 0 is entry 21, and 7 * 4 = 28.
    EXPECT_EQ(m.sequences[1].positions[7 * 3].x, 28.0f);  // walk: 4 units a frame

    ASSERT_EQ(m.textures.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const Texture& t = m.textures[i];
        EXPECT_EQ(t.name, desc.textures[i].name);
        EXPECT_EQ(t.width, desc.textures[i].width);
        // The base size equals the pixel size because no replacement image was loaded.
        EXPECT_EQ(t.base_width, t.width);
        EXPECT_EQ(t.base_height, t.height);
        EXPECT_EQ(t.rgba, expected_rgba(desc.textures[i]));
    }
    ASSERT_EQ(m.skin_families.size(), 2u);
    // Each row maps a mesh's skin reference to a texture. The two families differ only in
    // reference 0.
    EXPECT_EQ(m.skin_families[0], (SkinFamily{0, 2}));
    EXPECT_EQ(m.skin_families[1], (SkinFamily{1, 2}));

    ASSERT_EQ(m.body_parts.size(), 1u);
    EXPECT_EQ(m.body_parts[0].name, "body");
    EXPECT_EQ(m.body_parts[0].base, 1);
    ASSERT_EQ(m.body_parts[0].submodels.size(), 1u);
    const Submodel& sm       = m.body_parts[0].submodels[0];
    const DescSubmodel& want = desc.body_parts[0].submodels[0];
    EXPECT_EQ(sm.name, "cube");
    ASSERT_EQ(sm.vertices.size(), 8u);
    EXPECT_EQ(sm.vertices[6].x, 5.0f);
    EXPECT_EQ(sm.vertex_bones, want.vertex_bones);
    EXPECT_EQ(sm.normals.size(), 6u);
    ASSERT_EQ(sm.meshes.size(), 2u);
    EXPECT_EQ(sm.meshes[1].skin_ref, 1);
    for (size_t k = 0; k < 2; k++) expect_corners(sm.meshes[k].triangles, expected_triangles(want.meshes[k]));
    // Three corners to a triangle, so this mesh has 8 triangles.
    EXPECT_EQ(sm.meshes[0].triangles.size(), 24u);

    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].name, "tip");
    EXPECT_EQ(m.attachments[0].bone, 2);
    // A value in the last field of the record, which a wrong field offset would miss.
    EXPECT_EQ(m.attachments[0].origin.z, 2.0f);
    ASSERT_EQ(m.hit_boxes.size(), 2u);
    EXPECT_EQ(m.hit_boxes[1].bone, 1);
    EXPECT_EQ(m.hit_boxes[1].group, 2);
    EXPECT_EQ(m.hit_boxes[1].max.y, 5.0f);
}

TEST_F(Reader, CubeTrianglesFaceOutwards)
{
    StudioModel m      = load(make_simple_model_desc());
    const Submodel& sm = m.body_parts[0].submodels[0];
    // Bind positions: top vertices sit on the spine bone, 5 units up.
    auto pos = [&](int v) {
        Float3 p = sm.vertices[v];
        // Vertices are stored relative to their bone. Adding the spine's offset is enough here
        // because the test needs no rotation.
        if (sm.vertex_bones[v] == 1) p.z += 5;
        return p;
    };
    for (const Mesh& mesh : sm.meshes)
        for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
            Float3 a = pos(mesh.triangles[i].vertex_index), b = pos(mesh.triangles[i + 1].vertex_index),
                   c = pos(mesh.triangles[i + 2].vertex_index);
            Float3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            // The cross product of two edges, taken in corner order, points to the side from which
            // the corners run counter-clockwise.
            Float3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            // Measured from the middle of the cube at (0, 0, 5), so a positive dot product with
            // the normal means the face looks outwards.
            Float3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3 - 5};
            EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << i / 3;
        }
}

TEST_F(Reader, TexturesFromTextureFileAndAnimationFromGroupFile)
{
    StudioDesc desc           = make_simple_model_desc();
    desc.textures_in_t_file   = true;
    desc.texture_file_version = 6;  // not tested in the texture file
    // Moves the second sequence into group 1, whose animation data lives in a file of its own.
    desc.sequences[1].group   = 1;
    StudioFiles files         = build_studio_files(desc, "model");
    // The texture companion adds "T" to the stem, and the group file adds the group number as two
    // digits.
    EXPECT_EQ(files.texture_file_name, "modelT.mdl");
    EXPECT_EQ(files.group_file_names[1], "model01.mdl");
    StudioModel m = load_files(files);
    ASSERT_EQ(m.textures.size(), 3u);
    EXPECT_EQ(m.textures[2].rgba, expected_rgba(desc.textures[2]));
    EXPECT_EQ(m.skin_families.size(), 2u);
    // All frames are compared, since a group file that was not found would leave the bones at
    // their defaults.
    for (size_t f = 0; f < 8; f++)
        for (size_t b = 0; b < 3; b++) expect_frame(desc, m.sequences[1], 1, f, b);
    EXPECT_EQ(m.sequences[1].sequence_group, 1);
}

// The data was made on a case-insensitive system: companions are found in
// any letter case when the exact name is missing.
TEST_F(Reader, CompanionsInOtherLetterCase)
{
    struct Case {
        const char* texture_file;
        const char* group_file;
    };
    const Case cases[] = {{"modelt.mdl", "MODEL01.MDL"}, {"MODELT.MDL", "Model01.mdl"}, {"ModelT.Mdl", "model01.MDL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture_file);
        // Clears the folder for each case, or the companions of the previous one could be found
        // instead of those under test.
        remove_temp_dir(dir);
        fs::create_directories(dir);
        StudioDesc desc          = make_simple_model_desc();
        desc.textures_in_t_file  = true;
        desc.texture_file_name   = c.texture_file;
        desc.sequences[1].group  = 1;
        desc.group_file_names[1] = c.group_file;
        // The model is "Model.mdl", so the exact names would be "ModelT.mdl" and "Model01.mdl";
        // each case differs from them in letter case.
        StudioModel m            = load(desc, true, "Model.mdl");
        EXPECT_EQ(m.textures.size(), 3u);
        // Walk moves 4 units a frame, so 20 at frame 5 proves that the group file was found and
        // read.
        EXPECT_EQ(m.sequences[1].positions[5 * 3].x, 20.0f);
    }
}

TEST_F(Reader, ExactCompanionNameWins)
{
    StudioDesc desc         = make_simple_model_desc();
    desc.textures_in_t_file = true;
    StudioFiles files       = build_studio_files(desc, "model");
    ASSERT_TRUE(write_studio_files(path("model.mdl"), files));
    // A lower-case twin with other contents must not be picked.
    StudioDesc other = desc;
    // Reduced to one texture, so the count shows which of the two files was read: 3 for the exact
    // name, 1 for the twin.
    other.textures.resize(1);
    ASSERT_TRUE(write_bytes_file(path("modelt.mdl"), build_studio_files(other, "model").texture_file));
    StudioModel m;
    ASSERT_TRUE(load_studio_model(m, path("model.mdl"), true));
    EXPECT_EQ(m.textures.size(), 3u);
}

TEST_F(Reader, WithoutTexturesOrTextureFile)
{
    StudioDesc desc = make_simple_model_desc();
    StudioModel m   = load(desc, false);
    EXPECT_TRUE(m.textures.empty());
    EXPECT_TRUE(m.skin_families.empty());
    // Leaving out textures must not affect the rest of the model.
    EXPECT_EQ(m.sequences.size(), 2u);

    desc.textures_in_t_file = true;  // ... but the texture file is never written
    StudioFiles files       = build_studio_files(desc, "model");
    files.texture_file.clear();
    StudioModel n = load_files(files);
    // A missing texture file is not an error: load_files has already checked that the result and
    // the error agree, and the model just has no textures.
    EXPECT_TRUE(n.textures.empty());
    EXPECT_TRUE(n.skin_families.empty());

    // A texture file without the magic counts as absent.
    files = build_studio_files(desc, "model");
    // Changes only the four magic bytes, so the rest of the file would still decode if the check
    // were left out.
    std::memcpy(files.texture_file.data(), "IDSQ", 4);
    StudioModel o = load_files(files);
    EXPECT_TRUE(o.textures.empty());
}

TEST_F(Reader, DdsReplacesTexturePixelsKeepingBaseSize)
{
    // Builds a temporary game folder, since replacement images are looked up in a folder tree and
    // not beside the model.
    TempGameFolder game(true);
    ASSERT_TRUE(game.ok);
    std::vector<uint8_t> rgba(32 * 32 * 4, 0);
    // Red 77 with full alpha gives the replacement a content that the model's own pixels can be
    // told from.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 77, rgba[i + 3] = 255;
    ASSERT_FALSE(game.file("quellmark/tex/cube.dds", make_dds_rgba32(32, 32, rgba)).empty());
    std::string model_path = game.model("tarnhold/models/props/cube/cube.mdl", make_simple_model_desc());
    ASSERT_FALSE(model_path.empty());
    StudioModel m;
    ASSERT_TRUE(load_studio_model(m, model_path, true)) << m.error;
    EXPECT_EQ(m.textures[0].width, 32);
    // The base size stays at the model's own 16 while the pixels become 32 wide. Texture
    // coordinates are written for the base size, so losing it would scale the mapping.
    EXPECT_EQ(m.textures[0].base_width, 16);
    EXPECT_EQ(m.textures[0].rgba, rgba);
    EXPECT_EQ(m.textures[1].width, 16);  // no DDS for cube_alt
}

// The material step runs last, only with textures and while
// use_game_materials is set.
TEST_F(Reader, GameMaterialsStepFollowsTheSwitch)
{
    TempGameFolder game(true);
    ASSERT_TRUE(game.ok);
    std::vector<uint8_t> rgba(16 * 16 * 4, 200);
    ASSERT_FALSE(game.file("quellmark/tex/mat_sides.dds", make_dds_rgba32(16, 16, rgba)).empty());
    ASSERT_FALSE(game.file("quellmark/tex/mat_caps.dds", make_dds_rgba32(8, 8, rgba)).empty());
    QvxDesc qvx;
    // One material entry for each of the cube's two meshes, in mesh order.
    qvx.params = {{"diffuseMap", "mat_sides"}, {"diffuseMap", "mat_caps"}};
    qvx.flags  = {0, 0};
    ASSERT_FALSE(game.file("tarnhold/models/props/cube/cube.qvx", make_qvx(qvx)).empty());
    std::string model_path = game.model("tarnhold/models/props/cube/cube.mdl", make_simple_model_desc());
    ASSERT_FALSE(model_path.empty());
    struct Case {
        bool with_textures, switch_on;
        size_t textures;
        int sides_ref;
    };
    // With the step on, two textures join the model's 3, and mesh 0 moves to reference 2, the
    // first one after the table's own 0 and 1. With the switch off, or without textures, the mesh
    // keeps reference 0.
    const Case cases[] = {{true, true, 5, 2}, {true, false, 3, 0}, {false, true, 0, 0}};
    for (const Case& c : cases) {
        // The switch is global and outlives this test. The loop uses only EXPECT checks, which do
        // not return early, so the line that sets it back is reached after a failed check too.
        use_game_materials = c.switch_on;
        StudioModel m;
        EXPECT_TRUE(load_studio_model(m, model_path, c.with_textures));
        EXPECT_EQ(m.textures.size(), c.textures) << c.with_textures << c.switch_on;
        EXPECT_EQ(m.body_parts[0].submodels[0].meshes[0].skin_ref, c.sides_ref);
    }
    use_game_materials = true;
}

// ---------------------------------------------------------------------------
// Files that fail to load
// ---------------------------------------------------------------------------
TEST_F(Reader, LoadErrors)
{
    std::vector<uint8_t> good = build_studio_files(make_quad_model_desc()).model;
    // Copies the good file and overwrites one 32-bit header field, so each case has a single
    // fault.
    auto with                 = [&](size_t offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        put_u32(b, offset, v);
        return b;
    };
    // Still begins with the right magic, yet is too short to hold the header, and is refused with
    // the same message as a wrong magic.
    std::vector<uint8_t> short_file(good.begin(), good.begin() + 243);
    std::vector<uint8_t> no_magic = good;
    no_magic[3]                   = 'Q';
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool write;
        const char* error;
    };
    const Case cases[] = {
        {"missing", {}, false, "cannot read "},
        {"empty", {}, true, "cannot read "},
        {"243 bytes", short_file, true, "not a studio model (IDST)"},
        {"no magic", no_magic, true, "not a studio model (IDST)"},
        {"version 11", with(HDR_VERSION, 11), true, "studio model version 11 (expected 10)"},
        {"version -1", with(HDR_VERSION, 0xFFFFFFFFu), true, "studio model version -1 (expected 10)"},
        {"513 bones", with(HDR_BONE_COUNT, 513), true, "bad bone count"},
        {"-1 bones", with(HDR_BONE_COUNT, 0xFFFFFFFFu), true, "bad bone count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = path("bad.mdl");
        // Removes the file of the previous case, so that a case with write = false really finds
        // nothing.
        fs::remove(p);
        if (c.write) {
            ASSERT_TRUE(write_bytes_file(p, c.bytes));
        }
        StudioModel m;
        EXPECT_FALSE(load_studio_model(m, p, true));
        std::string want = c.error;
        // Only the read error carries the path, so it is added here instead of in the table.
        if (want == "cannot read ") want += p;
        EXPECT_EQ(m.error, want);
        EXPECT_EQ(m.path, p);
        EXPECT_EQ(m.name, "bad");
        // A failed load leaves no half-filled model behind, though path and name are set for use
        // in messages.
        EXPECT_TRUE(m.bones.empty());
        uint64_t cost = 0;
        EXPECT_FALSE(studio_model_load_cost(p, true, cost));  // the same steps fail the same way
        StudioLoadPlan plan;
        EXPECT_FALSE(studio_model_load_cost(p, true, cost, &plan));
        EXPECT_EQ(plan.steps, nullptr);  // nothing kept: a planned load fails as a plain one
        // Even without kept steps, the plan gives the same error and path as the plain load.
        StudioModel planned;
        EXPECT_FALSE(load_planned_studio_model(planned, plan));
        EXPECT_EQ(planned.error, want);
        EXPECT_EQ(planned.path, p);
    }
    // A folder can be opened on some systems, but must count as unreadable.
    StudioModel dir_model;
    EXPECT_FALSE(load_studio_model(dir_model, dir, true));
    EXPECT_EQ(dir_model.error, "cannot read " + dir);
}

// What a load of a good model will hold, from its first steps alone: at
// least its files, and the textures only when they are asked for.
TEST_F(Reader, LoadCostOfGoodModels)
{
    for (const StudioDesc& desc : {make_quad_model_desc(), make_simple_model_desc()}) {
        const std::string p = path("cost.mdl");
        const std::string t = path("costT.mdl");
        // Removes a texture companion left by the previous description, which would otherwise be
        // counted in the file sizes.
        fs::remove(t);
        ASSERT_TRUE(write_studio_model(p, desc));
        const uint64_t files   = fs::file_size(p) + (fs::exists(t) ? fs::file_size(t) : 0);
        uint64_t with_textures = 0, without = 0;
        EXPECT_TRUE(studio_model_load_cost(p, true, with_textures));
        EXPECT_TRUE(studio_model_load_cost(p, false, without));
        // The estimate may exceed what the load needs, but not fall below the bytes of the files
        // themselves.
        EXPECT_GE(with_textures, files);
        EXPECT_GT(with_textures, without);
        StudioModel m;
        EXPECT_TRUE(load_studio_model(m, p, true)) << m.error;
    }
}

// A load that goes on from the cost step decodes the bytes that step read
// (the model and texture files are not read again: here they are spoilt in
// between) into the model a plain load gives, down to its exported bytes.
TEST_F(Reader, PlannedLoadDecodesTheBytesItsCostStepRead)
{
    StudioDesc t_file         = make_simple_model_desc();
    t_file.textures_in_t_file = true;
    // The group file is not part of the cost step: the loop that spoils files leaves it alone,
    // because the planned load still reads it.
    t_file.sequences[1].group = 1;
    struct Case {
        const char* what;
        StudioDesc desc;
        bool with_textures;
    };
    const Case cases[] = {
        {"texture and group files", t_file, true},
        {"texture and group files, no textures", t_file, false},
        {"varied", make_varied_model_desc(), true},
        {"quad", make_quad_model_desc(), true},
    };
    // Exports to a file and reads it back, which compares two models through everything the
    // exporter writes instead of field by field.
    auto exported = [&](const StudioModel& m, const std::string& name) {
        std::string error;
        EXPECT_TRUE(export_glb(m, ExportOptions(), path(name), &error)) << error;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(path(name), bytes));
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StudioFiles files = build_studio_files(c.desc, "model");
        ASSERT_TRUE(write_studio_files(path("model.mdl"), files));
        uint64_t cost = 0, kept_cost = 0;
        StudioLoadPlan plan;
        ASSERT_TRUE(studio_model_load_cost(path("model.mdl"), c.with_textures, kept_cost, &plan));
        ASSERT_NE(plan.steps, nullptr);
        // Asking for a plan must not change the estimate. Both calls have to come before the files
        // are spoilt.
        EXPECT_TRUE(studio_model_load_cost(path("model.mdl"), c.with_textures, cost));
        EXPECT_EQ(kept_cost, cost);
        for (const char* spoilt : {"model.mdl", "modelT.mdl"}) {
            if (fs::exists(path(spoilt))) {
                // Four bytes of junk would make any second read fail, so a successful planned load
                // proves it used the bytes kept in the plan.
                ASSERT_TRUE(write_bytes_file(path(spoilt), {'j', 'u', 'n', 'k'}));
            }
        }
        StudioModel planned;
        EXPECT_TRUE(load_planned_studio_model(planned, plan)) << planned.error;
        EXPECT_EQ(plan.steps, nullptr);  // used up
        // Puts the good files back for the plain load that serves as the reference.
        ASSERT_TRUE(write_studio_files(path("model.mdl"), files));
        StudioModel plain;
        ASSERT_TRUE(load_studio_model(plain, path("model.mdl"), c.with_textures)) << plain.error;
        EXPECT_EQ(planned.path, plain.path);
        EXPECT_EQ(planned.name, plain.name);
        EXPECT_EQ(planned.error, "");
        EXPECT_EQ(planned.textures.size(), plain.textures.size());
        // Equal memory figures catch differences the export may not show, such as extra entries in
        // a list.
        EXPECT_EQ(studio_model_bytes(planned), studio_model_bytes(plain));
        EXPECT_TRUE(exported(planned, "planned.glb") == exported(plain, "plain.glb")) << "exports differ";
    }
}

TEST_F(Reader, BoneCountLimit)
{
    StudioDesc desc;
    // The largest accepted count; 513 is refused in LoadErrors.
    desc.bones.resize(512);
    StudioModel m = load(desc);
    EXPECT_TRUE(m.error.empty());
    EXPECT_EQ(m.bones.size(), 512u);
}

// ---------------------------------------------------------------------------
// Clamp and skip rules
// ---------------------------------------------------------------------------
TEST_F(Reader, BoneParents)
{
    struct Case {
        int32_t parent;
        int32_t index;
        int32_t want;
    };
    // A parent must come before its bone in the list, which lets poses be built in one pass. The
    // bone itself or a later one becomes -1, while a negative parent is kept as it is, so -7 stays
    // -7. Code that looks for roots has to test for less than 0, not for -1.
    const Case cases[] = {{-1, 0, -1}, {0, 0, -1}, {5, 1, -1}, {1, 1, -1}, {0, 2, 0}, {1, 2, 1}, {-7, 2, -7}};
    StudioDesc desc;
    desc.bones.resize(3);
    for (const Case& c : cases) {
        // The description is reused, so earlier parents stay set; each case checks only the bone
        // it has just changed.
        desc.bones[static_cast<size_t>(c.index)].parent = c.parent;
        StudioModel m                                   = load(desc);
        EXPECT_EQ(m.bones[static_cast<size_t>(c.index)].parent, c.want)
            << "parent " << c.parent << " of bone " << c.index;
    }
}

TEST_F(Reader, SequenceFieldClamps)
{
    struct Case {
        float fps;
        uint32_t frames;
        float want_fps;
        int32_t want_frames;
    };
    // An fps above 0 and up to 1000 is kept, as is a frame count from 1 to 100000; otherwise they
    // become 30 and 1. The tiny rates turn on the time of the last key, (frames - 1) / fps: 17 /
    // 1e-39 overflows a float, 99999 / 1e-30 does not, and a single frame gives 0 / fps = 0.
    const Case cases[] = {
        {0.0f, 0, 30.0f, 1},
        {1000.5f, 100001, 30.0f, 1},
        {1000.0f, 100000, 1000.0f, 100000},
        {-5.0f, 0xFFFFFFFFu, 30.0f, 1},
        {NAN, 7, 30.0f, 7},
        {0.5f, 1, 0.5f, 1},
        // Key times f / fps that would not be finite: counts as 30.
        {1e-39f, 18, 30.0f, 18},
        {1e-39f, 1, 1e-39f, 1},
        {1e-35f, 100000, 30.0f, 100000},
        {1e-30f, 100000, 1e-30f, 100000},
        {FLT_MIN, 2, FLT_MIN, 2},
        {1e-38f, 40, 30.0f, 40},
        {0.001f, 100000, 0.001f, 100000},
    };
    for (const Case& c : cases) {
        StudioDesc desc;
        desc.bones.resize(1);
        DescSequence s;
        s.fps          = c.fps;
        s.num_frames   = c.frames;
        desc.sequences = {s};
        StudioModel m  = load(desc);
        ASSERT_EQ(m.sequences.size(), 1u);
        EXPECT_EQ(m.sequences[0].fps, c.want_fps) << c.fps;
        EXPECT_EQ(m.sequences[0].num_frames, c.want_frames) << c.frames;
        // With one bone, the list has one entry per frame, so the corrected count must also be the
        // one used for decoding.
        EXPECT_EQ(m.sequences[0].positions.size(), static_cast<size_t>(c.want_frames));
    }
}

TEST_F(Reader, SequenceGroupCountOutOfRangeCountsAsOne)
{
    StudioDesc desc         = make_simple_model_desc();
    desc.sequences[1].group = 1;
    // None, too many, and negative.
    for (int32_t count : {0, 100, -3}) {
        StudioFiles files = build_studio_files(desc, "model");
        put_u32(files.model, HDR_SEQ_GROUP_COUNT, static_cast<uint32_t>(count));
        // Group 1 is now read from the model file at the group file's offset
        // (16, inside the header's unread zero bytes): no channel is animated.
        StudioModel m = load_files(files);
        // Walk would read 4 * f here if the group file were still used.
        for (size_t f = 0; f < 8; f++) EXPECT_EQ(m.sequences[1].positions[f * 3].x, 0.0f) << count;
    }
}

TEST_F(Reader, UnanimatedChannelsKeepDefaults)
{
    StudioDesc desc         = make_simple_model_desc();
    desc.sequences[1].group = 1;
    StudioFiles files       = build_studio_files(desc, "model");
    files.groups.clear();  // group file missing
    StudioModel m        = load_files(files);
    const Sequence& walk = m.sequences[1];
    for (size_t f = 0; f < 8; f++)
        for (size_t b = 0; b < 3; b++) {
            const Float3& p = walk.positions[f * 3 + b];
            // An unanimated channel has a delta of 0, so delta * scale + value leaves the bone's
            // default.
            EXPECT_EQ(p.x, m.bones[b].value[0]);
            EXPECT_EQ(p.z, m.bones[b].value[2]);
            // The default angles are all 0, which is the rotation (0, 0, 0, 1).
            EXPECT_EQ(walk.rotations[f * 3 + b].w, 1.0f);
        }
    // Channels with offset 0 in the model file: idle's root bone.
    EXPECT_EQ(m.sequences[0].positions[4 * 3].x, 0.0f);
}

TEST_F(Reader, RunLengthStreams)
{
    // Each case: one channel (root position x, scale 1) of a 12-frame
    // sequence, the raw stream entries, and the 12 deltas expected.
    const int16_t A = 11, B = -22, C = 33;
    struct Case {
        const char* what;
        // Entries as stored, headers and values mixed, so a case can hold streams an encoder would
        // not write.
        std::vector<uint16_t> raw;
        std::vector<int16_t> want;
    };
    // A header holds the value count in its low byte and the frame count in its high byte. With no
    // values and 3 frames it reads as 3 * 256 = 768, which is the delta the second case expects.
    // In the last case the header promises 5 values and only 2 exist, so entries 3 to 5 read as 0,
    // and so do the frames that repeat entry 5.
    const Case cases[] = {
        {"valid 2 total 5, then the next run",
         {anim_run_header(2, 5), static_cast<uint16_t>(A), static_cast<uint16_t>(B), anim_run_header(1, 7),
          static_cast<uint16_t>(C)},
         {A, B, B, B, B, C, C, C, C, C, C, C}},
        {"valid 0 repeats the header itself",
         {anim_run_header(0, 3), anim_run_header(1, 9), static_cast<uint16_t>(C)},
         {static_cast<int16_t>(anim_run_header(0, 3)), static_cast<int16_t>(anim_run_header(0, 3)),
          static_cast<int16_t>(anim_run_header(0, 3)), C, C, C, C, C, C, C, C, C}},
        {"total 0 ends the stream",
         {anim_run_header(1, 4), static_cast<uint16_t>(A), anim_run_header(3, 0), 1, 2, 3},
         {A, A, A, A, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stream ends at the end of the file",
         {anim_run_header(2, 2), static_cast<uint16_t>(A), static_cast<uint16_t>(B)},
         {A, B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"value past the end of the file",
         {anim_run_header(5, 12), static_cast<uint16_t>(A), static_cast<uint16_t>(B)},
         {A, B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudioDesc desc;
        desc.bones.resize(1);
        DescSequence s;
        s.num_frames = 12;
        s.anim.resize(1);
        // Channel 0 is the root's x position, so with scale 1 and value 0 each position is the
        // bare delta.
        s.anim[0][0].raw = c.raw;
        desc.sequences   = {s};
        // The cases that run off the end depend on this: anything written after the block would be
        // read as further entries.
        StudioModel m    = load(desc);  // the animation block is the last thing in the file
        ASSERT_EQ(m.sequences[0].positions.size(), 12u);
        for (size_t f = 0; f < 12; f++)
            EXPECT_EQ(m.sequences[0].positions[f].x, static_cast<float>(c.want[f])) << "frame " << f;
    }
}

TEST_F(Reader, ChannelValueIsDeltaTimesScalePlusValue)
{
    StudioDesc desc;
    DescBone bone;
    for (int c = 0; c < 6; c++)
        bone.value[c] = 0.25f * static_cast<float>(c + 1), bone.scale[c] = 0.1f * static_cast<float>(c + 1);
    desc.bones = {bone};
    DescSequence s;
    s.num_frames = 3;
    s.anim.resize(1);
    for (int c = 0; c < 6; c++) s.anim[0][c].frames = {static_cast<int16_t>(c), static_cast<int16_t>(-100 * c), 7};
    desc.sequences = {s};
    StudioModel m  = load(desc);
    for (size_t f = 0; f < 3; f++) expect_frame(desc, m.sequences[0], 0, f, 0);
    // Worked by hand for y at frame 1: the delta is -100, the scale 0.2 and the value 0.5, giving
    // -19.5.
    EXPECT_EQ(m.sequences[0].positions[1].y, static_cast<float>(-100) * 0.2f + 0.5f);
}

// The incremental walk gives the same deltas as restarting from the first
// run for every frame, on random streams that run into every rule.
TEST_F(Reader, IncrementalWalkMatchesReference)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; round++) {
        StudioDesc desc;
        desc.bones.resize(4);
        // Scale 1 on the position channels, with values left at 0, lets a position be compared
        // directly with a delta. The angles are not set, as their deltas could not be read back
        // from a quaternion.
        for (DescBone& b : desc.bones) b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
        DescSequence s;
        s.num_frames = 1 + random() % 300;
        s.anim.resize(4);
        for (int b = 0; b < 4; b++)
            for (int c = 0; c < 3; c++) {
                // Leaves about one channel in five without data, which the file marks with offset
                // 0.
                if (random() % 5 == 0) continue;
                std::vector<uint16_t>& raw = s.anim[b][c].raw;
                int runs                   = 1 + random() % 40;
                for (int r = 0; r < runs; r++) {
                    // About one run in twelve covers no frames and so ends the stream early,
                    // hiding the runs after it.
                    int valid = random() % 6, total = random() % 12 == 0 ? 0 : 1 + random() % 15;
                    // The surplus values are never shown, but the walk must still step over them
                    // to find the next header.
                    if (random() % 4 == 0) valid = total + random() % 3;  // more values than frames
                    raw.push_back(anim_run_header(static_cast<uint8_t>(valid), static_cast<uint8_t>(total)));
                    for (int v = 0; v < valid; v++) raw.push_back(static_cast<uint16_t>(random()));
                }
            }
        desc.sequences                    = {s};
        StudioFiles files                 = build_studio_files(desc, "model");
        StudioModel m                     = load_files(files);
        const std::vector<uint8_t>& bytes = files.model;
        uint32_t block                    = files.layout.anim_offsets[0];
        for (int b = 0; b < 4; b++)
            for (int c = 0; c < 3; c++) {
                // Each bone has a 12-byte record of six 16-bit offsets, low byte first, counted
                // from the start of that bone's record.
                uint16_t offset =
                    static_cast<uint16_t>(bytes[block + 12 * b + 2 * c] | (bytes[block + 12 * b + 2 * c + 1] << 8));
                for (uint32_t f = 0; f < s.num_frames; f++) {
                    // Offset 0 means the channel is not animated and must not be walked, or the
                    // offset record itself would be taken for a run.
                    float want =
                        offset == 0 ? 0.0f : static_cast<float>(reference_delta(bytes, block + 12 * b + offset, f));
                    const Float3& p = m.sequences[0].positions[f * 4 + b];
                    float got       = c == 0 ? p.x : c == 1 ? p.y : p.z;
                    // Stops at the first mismatch, since one wrong step would spoil the frames
                    // after it as well.
                    ASSERT_EQ(got, want) << "round " << round << " bone " << b << " channel " << c << " frame " << f;
                }
            }
    }
}

TEST_F(Reader, StripsAndFans)
{
    // The texture coordinates are multiples of the vertex number, so a corner that takes its
    // vertex from one place and its coordinates from another is caught.
    auto corner = [](int v) {
        return DescCorner{static_cast<int16_t>(v), 0, static_cast<int16_t>(v * 10), static_cast<int16_t>(v * 20)};
    };
    auto tv = [](int v) { return TriVertex{v, 0, static_cast<float>(v * 10), static_cast<float>(v * 20)}; };
    struct Case {
        const char* what;
        DescCommandKind kind;
        int corners;
        std::vector<int> want;
    };
    // Every other triangle of a strip runs the opposite way and has to be turned round. Triangle 0
    // is (0, 2, 1), triangle 1 is (2, 3, 1) and triangle 2 is (2, 4, 3). In a fan each triangle
    // starts at corner 0: (0, 2, 1), then (0, 3, 2). Fewer than 3 corners make no triangle.
    const Case cases[] = {
        {"strip of 5", DescCommandKind::STRIP, 5, {0, 2, 1, 2, 3, 1, 2, 4, 3}},
        {"fan of 4", DescCommandKind::FAN, 4, {0, 2, 1, 0, 3, 2}},
        {"strip of 3", DescCommandKind::STRIP, 3, {0, 2, 1}},
        {"strip of 2", DescCommandKind::STRIP, 2, {}},
        {"fan of 1", DescCommandKind::FAN, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Six vertices and one normal put every corner in range, so the triangle filter drops
        // nothing here.
        DescSubmodel sm = zero_submodel(6, 1);
        DescMesh mesh;
        DescCommand cmd;
        cmd.kind = c.kind;
        for (int i = 0; i < c.corners; i++) cmd.corners.push_back(corner(i));
        mesh.commands = {cmd};
        sm.meshes     = {mesh};
        StudioModel m = load(one_submodel_desc(sm));
        std::vector<TriVertex> want;
        for (int v : c.want) want.push_back(tv(v));
        expect_corners(m.body_parts[0].submodels[0].meshes[0].triangles, want);
    }
}

TEST_F(Reader, TriangleFilterDropsOnlyBadTriangles)
{
    DescSubmodel sm                 = zero_submodel(4, 2);
    // With 4 vertices and 2 normals, the valid indices are 0 to 3 and 0 to 1. Each bad triangle
    // has a single bad corner, and that must be enough to drop the whole triangle.
    std::vector<DescCorner> corners = {
        {0, 0, 1, 1}, {1, 1, 2, 2},  {2, 0, 3, 3},  // kept
        {0, 0, 0, 0}, {-1, 0, 0, 0}, {2, 0, 0, 0},  // vertex -1
        {0, 0, 0, 0}, {4, 0, 0, 0},  {2, 0, 0, 0},  // vertex == count
        {0, 0, 0, 0}, {1, 2, 0, 0},  {2, 0, 0, 0},  // normal == count
        {0, 0, 0, 0}, {1, -3, 0, 0}, {2, 0, 0, 0},  // negative normal
        {3, 1, 4, 4}, {2, 1, 5, 5},  {1, 0, 6, 6},  // kept
    };
    sm.meshes             = {mesh_from_triangles(3, corners)};
    const StudioDesc desc = one_submodel_desc(sm);
    StudioModel m         = load(desc);
    const Mesh& mesh      = m.body_parts[0].submodels[0].meshes[0];
    // The skin reference is not checked against the textures at load: this model has none and
    // still keeps 3.
    EXPECT_EQ(mesh.skin_ref, 3);
    std::vector<TriVertex> want;
    // Corners of the first and the last triangle. The second survivor has to follow the first
    // directly, with no gap left by the dropped ones.
    for (size_t i : {0, 1, 2, 15, 16, 17})
        want.push_back(
            {corners[i].vertex, corners[i].normal, static_cast<float>(corners[i].s), static_cast<float>(corners[i].t)});
    expect_corners(mesh.triangles, want);
    // Also checks the helper's own filter against the hand-written list.
    expect_corners(mesh.triangles, expected_triangles_filtered(desc.body_parts[0].submodels[0].meshes[0], 4, 2));
}

TEST_F(Reader, CommandListStops)
{
    DescSubmodel sm = zero_submodel(1, 1);
    sm.meshes.resize(1);
    StudioFiles files = build_studio_files(one_submodel_desc(sm), "model");
    // The mesh has no commands, so its list is the last thing in the file and can be cut or
    // extended freely.
    uint32_t at       = files.layout.command_offsets[0][0][0];
    // A strip of 32767 corners whose corners lie past the end of the file:
    // all fields read 0, the triangles (0, 0, 0) pass the filter.
    files.model.resize(at + 4);
    // 0x7FFF is the largest positive count. A strip of n corners gives n - 2 triangles, so 32765.
    put_u16(files.model, at, 0x7FFF);
    put_u16(files.model, at + 2, 0);
    StudioModel m = load_files(files);
    EXPECT_EQ(m.body_parts[0].submodels[0].meshes[0].triangles.size(), static_cast<size_t>(32765) * 3);
    // The two bytes after the count outside the file: nothing.
    files.model.resize(at + 3);
    StudioModel n = load_files(files);
    EXPECT_TRUE(n.body_parts[0].submodels[0].meshes[0].triangles.empty());
    // -32768 is a fan of 32768 corners.
    files.model.resize(at + 4);
    // A negative count marks a fan and its size is the number of corners. 32768 does not fit in 16
    // bits with a sign, so the sign has to be removed in a wider type.
    put_u16(files.model, at, 0x8000);
    StudioModel o = load_files(files);
    EXPECT_EQ(o.body_parts[0].submodels[0].meshes[0].triangles.size(), static_cast<size_t>(32766) * 3);
}

TEST_F(Reader, SubmodelCountLimits)
{
    struct Case {
        uint32_t meshes, vertices, normals;
        bool geometry;
    };
    // The first case sits on the vertex and normal limits; the others go over one limit by one or
    // are negative when read as signed. One bad count drops all geometry of the submodel, but not
    // the submodel, whose name stays.
    const Case cases[] = {
        {1, 200000, 200000, true}, {4097, 3, 1, false},        {1, 200001, 1, false},
        {1, 3, 200001, false},     {0xFFFFFFFFu, 3, 1, false}, {1, 0xFFFFFFFEu, 1, false},
    };
    DescSubmodel sm       = zero_submodel(3, 1);
    sm.name               = "limits";
    sm.meshes             = {mesh_from_triangles(0, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}})};
    const StudioDesc desc = one_submodel_desc(sm);
    for (const Case& c : cases) {
        StudioFiles files = build_studio_files(desc, "model");
        uint32_t rec      = files.layout.submodel_offsets[0];
        // Offsets inside the submodel record: mesh count at 72, vertex count at 80, normal count
        // at 92.
        put_u32(files.model, rec + 72, c.meshes);
        put_u32(files.model, rec + 80, c.vertices);
        put_u32(files.model, rec + 92, c.normals);
        StudioModel m = load_files(files);
        ASSERT_TRUE(m.error.empty()) << m.error;
        const Submodel& got = m.body_parts[0].submodels[0];
        EXPECT_EQ(got.name, "limits");
        // The file holds only 3 vertices, yet 200000 come back, since those past the end still
        // count.
        EXPECT_EQ(got.vertices.size(), c.geometry ? c.vertices : 0u)
            << c.meshes << " " << c.vertices << " " << c.normals;
        EXPECT_EQ(got.meshes.size(), c.geometry ? c.meshes : 0u);
        // The bone lists must stay as long as the vertex and normal lists, because they are
        // indexed together.
        EXPECT_EQ(got.vertex_bones.size(), got.vertices.size());
        EXPECT_EQ(got.normal_bones.size(), got.normals.size());
    }
}

TEST_F(Reader, HeaderCountsClampedOrSkipped)
{
    // Counts above the limits point at records outside the file (all fields
    // 0), so only the clamp decides how many come back.
    StudioDesc desc    = make_simple_model_desc();
    // Positive as a signed offset, yet far past the end of these small files.
    const uint32_t FAR = 0x7FFF0000u;
    struct Case {
        // A field of 0 means no change. That is unambiguous because offset 0 holds the magic,
        // which no case here alters.
        const char* what;
        int field;
        uint32_t value;
        int offset_field;
        size_t sequences, body_parts, attachments, hit_boxes;
    };
    // The limits shown are 4096 sequences, 64 body parts, 256 attachments and 512 hit boxes, and a
    // negative count gives none. The 600 hit boxes read as all zero and so name bone 0, which
    // exists; otherwise they would be dropped for their bone and the limit would not show.
    const Case cases[] = {
        {"as written", 0, 0, 0, 2, 1, 1, 2},
        {"no sequences", HDR_SEQ_COUNT, 0, 0, 0, 1, 1, 2},
        {"negative sequences", HDR_SEQ_COUNT, 0x80000000u, 0, 0, 1, 1, 2},
        {"4097 sequences", HDR_SEQ_COUNT, 4097, HDR_SEQ_OFFSET, 4096, 1, 1, 2},
        {"negative body parts", HDR_BODYPART_COUNT, 0xFFFFFFFFu, 0, 2, 0, 1, 2},
        {"65 body parts", HDR_BODYPART_COUNT, 65, HDR_BODYPART_OFFSET, 2, 64, 1, 2},
        {"negative attachments", HDR_ATTACHMENT_COUNT, 0xFFFFFFF0u, 0, 2, 1, 0, 2},
        {"300 attachments", HDR_ATTACHMENT_COUNT, 300, HDR_ATTACHMENT_OFFSET, 2, 1, 256, 2},
        {"negative hit boxes", HDR_HITBOX_COUNT, 0xFFFFFFFFu, 0, 2, 1, 1, 0},
        {"600 hit boxes on bone 0", HDR_HITBOX_COUNT, 600, HDR_HITBOX_OFFSET, 2, 1, 1, 512},
        {"negative sequence offset", HDR_SEQ_OFFSET, 0xFFFFFF00u, 0, 2, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudioFiles files = build_studio_files(desc, "model");
        if (c.field) put_u32(files.model, c.field, c.value);
        if (c.offset_field) put_u32(files.model, c.offset_field, FAR);
        StudioModel m = load_files(files);
        ASSERT_TRUE(m.error.empty()) << m.error;
        EXPECT_EQ(m.sequences.size(), c.sequences);
        EXPECT_EQ(m.body_parts.size(), c.body_parts);
        EXPECT_EQ(m.attachments.size(), c.attachments);
        EXPECT_EQ(m.hit_boxes.size(), c.hit_boxes);
        // Holds for sequences read from outside the file too: they get one frame, with an entry
        // for each of the 3 bones.
        for (const Sequence& s : m.sequences) EXPECT_EQ(s.positions.size(), static_cast<size_t>(s.num_frames) * 3);
    }
    // A negative offset puts every record outside the file: defaults.
    StudioFiles files = build_studio_files(desc, "model");
    put_u32(files.model, HDR_SEQ_OFFSET, 0xFFFFFF00u);
    StudioModel m = load_files(files);
    EXPECT_EQ(m.sequences[0].name, "");
    // The zero fps and zero frame count read there go through the usual corrections to 30 and 1.
    EXPECT_EQ(m.sequences[0].fps, 30.0f);
    EXPECT_EQ(m.sequences[0].num_frames, 1);
}

TEST_F(Reader, BoneReferencesFixed)
{
    DescSubmodel sm  = zero_submodel(4, 2);
    // Two bones make 0 and 1 the valid references, so 2 and 255 become 0, as does the 7 among the
    // normals.
    sm.vertex_bones  = {0, 1, 2, 255};
    sm.normal_bones  = {7, 1};
    StudioDesc desc  = one_submodel_desc(sm, 2);
    desc.attachments = {{"a", 1, {}}, {"b", 2, {}}, {"c", -1, {}}, {"", 0, {1, 2, 3}}};
    // Hit boxes are treated differently from attachments: one on a missing bone is removed, not
    // moved to bone 0.
    desc.hit_boxes   = {{1, 0, {}, {}}, {2, 0, {}, {}}, {-1, 0, {}, {}}, {0, 9, {}, {}}};
    StudioModel m    = load(desc);
    ASSERT_EQ(m.attachments.size(), 4u);
    EXPECT_EQ(m.attachments[0].bone, 1);
    EXPECT_EQ(m.attachments[1].bone, 0);
    EXPECT_EQ(m.attachments[2].bone, 0);
    EXPECT_EQ(m.attachments[3].name, "");
    EXPECT_EQ(m.attachments[3].origin.z, 3.0f);
    ASSERT_EQ(m.hit_boxes.size(), 2u);
    EXPECT_EQ(m.hit_boxes[0].bone, 1);
    // The group shows that the second box left is the fourth one written.
    EXPECT_EQ(m.hit_boxes[1].group, 9);
    const Submodel& got = m.body_parts[0].submodels[0];
    EXPECT_EQ(got.vertex_bones, (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(got.normal_bones, (std::vector<uint8_t>{0, 1}));

    desc.bones.clear();  // no bones: every bone reference becomes 0, hit boxes go
    StudioModel n = load(desc);
    EXPECT_EQ(n.attachments[0].bone, 0);
    // Without bones even a reference to bone 0 is invalid, so no hit box remains, while
    // attachments and vertices still read 0.
    EXPECT_TRUE(n.hit_boxes.empty());
    EXPECT_EQ(n.body_parts[0].submodels[0].vertex_bones, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Reader, TextureChecks)
{
    StudioDesc desc;
    desc.bones.resize(1);
    DescTexture masked;
    masked.name    = "masked";
    masked.flags   = TEXTURE_FLAG_MASKED;
    masked.width   = 2;
    masked.height  = 2;
    // Half of the pixels use index 255, the one that a masked texture makes transparent.
    masked.indices = {0, 255, 1, 255};
    // 256 colours of 3 bytes, all alike, so the expected pixels differ only in alpha.
    masked.palette.assign(768, 9);
    DescTexture plain = masked;
    plain.name        = "plain";
    plain.flags       = TEXTURE_FLAG_ADDITIVE;
    DescTexture wide  = masked;
    wide.name         = "wide";
    desc.textures     = {masked, wide, plain};
    struct Case {
        const char* what;
        size_t texture;
        int field;
        uint32_t value;
    };
    // The fields are offsets inside the 80-byte texture record: width at 68, height at 72, pixel
    // offset at 76. All cases damage texture 1, which has a good one on either side.
    const Case cases[] = {
        {"width 4097", 1, 68, 4097},
        {"width 0", 1, 68, 0},
        {"height -2", 1, 72, 0xFFFFFFFEu},
        {"pixels past the end", 1, 76, 0xFFFFFFF0u},
        {"pixel offset leaves too little", 1, 76, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudioFiles files = build_studio_files(desc, "model");
        if (std::string(c.what) == "pixel offset leaves too little")
            put_u32(files.model, files.layout.texture_offset + 80 * c.texture + 76,
                    static_cast<uint32_t>(files.model.size() - 771));
        else put_u32(files.model, files.layout.texture_offset + 80 * c.texture + c.field, c.value);
        StudioModel m = load_files(files);
        ASSERT_EQ(m.textures.size(), 3u);
        EXPECT_EQ(m.textures[1].name, "wide");
        EXPECT_EQ(m.textures[1].flags, TEXTURE_FLAG_MASKED);
        // A texture that cannot be decoded keeps its slot, name and flags but has no size or
        // pixels. Removing it would shift the textures after it and break the skin table's
        // indices.
        EXPECT_EQ(m.textures[1].width, 0);
        EXPECT_EQ(m.textures[1].height, 0);
        EXPECT_EQ(m.textures[1].base_width, 0);
        EXPECT_TRUE(m.textures[1].rgba.empty());
        EXPECT_EQ(m.textures[2].name, "plain");  // keeps its index
        EXPECT_EQ(m.textures[2].width, 2);
    }
    StudioModel m = load(desc);
    EXPECT_EQ(m.textures[0].rgba, (std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 255, 9, 9, 9, 0}));
    // The additive texture has the same index 255 in it, yet stays opaque: only the masked flag
    // turns it transparent.
    EXPECT_EQ(m.textures[2].rgba, (std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255}));
    EXPECT_EQ(m.textures[0].rgba, expected_rgba(masked));
}

TEST_F(Reader, SkinTableRanges)
{
    StudioDesc desc = make_simple_model_desc();
    struct Case {
        uint32_t refs, families;
        size_t want_rows;
        size_t want_len;
    };
    // Up to 1024 references and 256 families are accepted; more, or a negative count, gives no
    // table. Zero references still give two rows, both empty, so a row's length has to be checked
    // before it is indexed.
    const Case cases[] = {{2, 2, 2, 2},    {1, 2, 2, 1},   {0, 2, 2, 0},           {2, 0, 0, 0},
                          {1025, 2, 0, 0}, {2, 257, 0, 0}, {0xFFFFFFFFu, 2, 0, 0}, {2, 0xFFFFFFFFu, 0, 0}};
    for (const Case& c : cases) {
        StudioFiles files = build_studio_files(desc, "model");
        put_u32(files.model, HDR_SKIN_REF_COUNT, c.refs);
        put_u32(files.model, HDR_SKIN_FAMILY_COUNT, c.families);
        StudioModel m = load_files(files);
        ASSERT_EQ(m.skin_families.size(), c.want_rows) << c.refs << " x " << c.families;
        for (const SkinFamily& row : m.skin_families) EXPECT_EQ(row.size(), c.want_len);
    }
    StudioFiles files = build_studio_files(desc, "model");
    // Entries are 16-bit, so reference 1 of family 0 is 2 bytes in. The negative value is kept at
    // load and left for resolve_skin_texture to deal with.
    put_u16(files.model, files.layout.skin_offset + 2, 0xFFFE);  // family 0, reference 1: -2
    EXPECT_EQ(load_files(files).skin_families[0][1], -2);
}

// ---------------------------------------------------------------------------
// Size budget: crafted files ask for far more than any real model
// ---------------------------------------------------------------------------
TEST_F(Reader, ModelTooLargeToDecode)
{
    struct Case {
        const char* what;
        StudioFiles files;
    };
    std::vector<Case> cases;
    {  // 512 bones x 100000 frames
        StudioDesc desc;
        // 51.2 million pose entries from a tiny file, as leaving out the animation block costs no
        // bytes.
        desc.bones.resize(512);
        DescSequence s;
        s.num_frames    = 100000;
        s.no_anim_block = true;
        desc.sequences  = {s};
        cases.push_back({"frames", build_studio_files(desc, "model")});
    }
    {  // 1024 textures of 2048 x 2048 sharing one pixel block
        StudioDesc desc;
        DescTexture t;
        t.width = t.height = 2048;
        t.indices.assign(2048 * 2048, 1);
        desc.textures     = {t};
        StudioFiles files = build_studio_files(desc, "model");
        uint32_t records  = static_cast<uint32_t>(files.model.size());
        // Appends 80-byte records that all point at the one pixel block. Decoded, each texture
        // takes 2048 * 2048 * 4 bytes = 16 MiB, so all of them take 16 GiB, from a file of a few
        // MiB.
        for (int i = 0; i < 1024; i++) {
            files.model.resize(files.model.size() + 80);
            put_u32(files.model, records + 80 * i + 68, 2048);
            put_u32(files.model, records + 80 * i + 72, 2048);
            put_u32(files.model, records + 80 * i + 76, files.layout.texture_pixel_offsets[0]);
        }
        // Points the header at the new records in place of the single one the writer made.
        put_u32(files.model, HDR_TEXTURE_COUNT, 1024);
        put_u32(files.model, HDR_TEXTURE_OFFSET, records);
        cases.push_back({"textures", files});
    }
    {  // 64 body parts x 256 submodels x 200000 vertices, all one record
        StudioFiles files = build_studio_files(one_submodel_desc(zero_submodel(1, 0), 0), "model");
        uint32_t sub      = files.layout.submodel_offsets[0];
        // Changes the record in the file before it is copied below, so that each copy carries the
        // raised counts.
        put_u32(files.model, sub + 80, 200000);
        put_u32(files.model, sub + 92, 200000);
        std::vector<uint8_t> record(files.model.begin() + sub, files.model.begin() + sub + 112);
        share_submodel_record(files, record, 64, 256);
        cases.push_back({"vertices", files});
    }
    {  // one mesh list shared by 64 x 256 x 4096 mesh records
        DescSubmodel sm = zero_submodel(1, 1);
        sm.meshes.resize(1);
        StudioFiles files = build_studio_files(one_submodel_desc(sm, 0), "model");
        uint32_t sub      = files.layout.submodel_offsets[0];
        put_u32(files.model, sub + 72, 4096);
        put_u32(files.model, sub + 76, files.layout.mesh_offsets[0][0]);
        std::vector<uint8_t> record(files.model.begin() + sub, files.model.begin() + sub + 112);
        uint32_t mesh = files.layout.mesh_offsets[0][0];
        std::vector<uint8_t> mesh_record(files.model.begin() + mesh, files.model.begin() + mesh + 20);
        uint32_t meshes = static_cast<uint32_t>(files.model.size());
        // Copies the one mesh record 4096 times to form the list that each shared submodel record
        // points at.
        for (int k = 0; k < 4096; k++) files.model.insert(files.model.end(), mesh_record.begin(), mesh_record.end());
        // Patches the copy in record, which still held the old mesh offset.
        put_u32(record, 76, meshes);
        share_submodel_record(files, record, 64, 256);
        // The command list: a strip of 32767 corners past the end of the file.
        uint32_t cmd = static_cast<uint32_t>(files.model.size());
        // Appended after everything else, so that the strip's corners fall outside the file and
        // read as 0. Each mesh then yields 32765 triangles that pass the filter.
        files.model.resize(cmd + 4);
        put_u16(files.model, cmd, 0x7FFF);
        // The command offset is at 4 in the 20-byte mesh record. It can be filled in only now,
        // when the position of the command is known.
        for (int k = 0; k < 4096; k++) put_u32(files.model, meshes + 20 * k + 4, cmd);
        cases.push_back({"triangles", files});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_studio_files(path("huge.mdl"), c.files));
        StudioModel m;
        EXPECT_FALSE(load_studio_model(m, path("huge.mdl"), true));
        // rfind with position 0 tests whether the text starts with these words. The size that
        // follows is not pinned.
        EXPECT_EQ(m.error.rfind("model too large to decode (", 0), 0u) << m.error;
        EXPECT_EQ(m.error.back(), ')');
        EXPECT_NE(m.error.find(" MiB)"), std::string::npos);
        // The refusal has to come before anything is kept, so the model is as empty as after any
        // other failed load.
        EXPECT_TRUE(m.bones.empty() && m.sequences.empty() && m.textures.empty() && m.body_parts.empty());
        uint64_t cost = 0;
        EXPECT_FALSE(studio_model_load_cost(path("huge.mdl"), true, cost));
        // The call returns false but still reports the figure, so a caller can tell how far over
        // the budget the model is.
        EXPECT_GT(cost, MEMORY_BUDGET);
    }
}

TEST_F(Reader, SharedMeshRecordsWithinBudget)
{
    // 4096 mesh records sharing one small command list: loads, every mesh equal.
    DescSubmodel sm   = zero_submodel(3, 1);
    sm.meshes         = {mesh_from_triangles(0, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}})};
    StudioFiles files = build_studio_files(one_submodel_desc(sm), "model");
    uint32_t sub      = files.layout.submodel_offsets[0];
    uint32_t mesh     = files.layout.mesh_offsets[0][0];
    // A mesh record is 20 bytes and holds offsets from the start of the file, so a plain copy
    // still points at the same commands.
    std::vector<uint8_t> mesh_record(files.model.begin() + mesh, files.model.begin() + mesh + 20);
    uint32_t meshes = static_cast<uint32_t>(files.model.size());
    for (int k = 0; k < 4096; k++) files.model.insert(files.model.end(), mesh_record.begin(), mesh_record.end());
    // Set before the submodel record is copied below, so that all four body parts see the long
    // mesh list.
    put_u32(files.model, sub + 72, 4096);
    put_u32(files.model, sub + 76, meshes);
    // Four body parts share the one submodel record.
    share_submodel_record(files, std::vector<uint8_t>(files.model.begin() + sub, files.model.begin() + sub + 112), 4,
                          1);
    StudioModel m = load_files(files);
    ASSERT_EQ(m.body_parts.size(), 4u);
    for (const BodyPart& bp : m.body_parts) {
        ASSERT_EQ(bp.submodels[0].meshes.size(), 4096u);
        // Checks each mesh, because one filled from a cached list must be as complete as the first
        // one decoded.
        for (const Mesh& k : bp.submodels[0].meshes) {
            ASSERT_EQ(k.triangles.size(), 3u);
            EXPECT_EQ(k.triangles[1].vertex_index, 1);
        }
    }
}

TEST_F(Reader, MeshesPointingIntoOneLongCommandList)
{
    // Every mesh starts at a different command of one list of one-corner
    // commands, in submodels that differ in vertex and normal counts, so
    // neither cache of whole lists helps; each command is still walked once.
    struct Case {
        uint32_t submodels, meshes, commands;
    };
    // The last case has 262144 meshes and up to 100000 commands ahead of the strip for each.
    // Walking them separately would take billions of steps, so the test finishes in reasonable
    // time only if walks are shared. The first case has no one-corner commands at all.
    const Case cases[] = {{1, 1, 0}, {4, 16, 3}, {64, 4096, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        StudioModel m = load_files(crafted_command_walk(c.submodels, c.meshes, c.commands));
        ASSERT_TRUE(m.error.empty()) << m.error;
        ASSERT_EQ(m.body_parts.size(), 1u);
        ASSERT_EQ(m.body_parts[0].submodels.size(), c.submodels);
        for (const Submodel& sm : m.body_parts[0].submodels) {
            ASSERT_EQ(sm.meshes.size(), c.meshes);
            for (const Mesh& mesh : sm.meshes) {
                ASSERT_EQ(mesh.triangles.size(), 3u);
                // Whatever command a mesh starts from, it reaches the same closing strip, which
                // becomes the triangle (0, 2, 1).
                EXPECT_EQ(mesh.triangles[0].vertex_index, 0);
                EXPECT_EQ(mesh.triangles[1].vertex_index, 2);
                EXPECT_EQ(mesh.triangles[2].vertex_index, 1);
            }
        }
    }
}

TEST_F(Reader, CommandLimitCountsCommandsWithoutTriangles)
{
    // The strip is command 1,000,000 of mesh 0 (past the limit) and command
    // 999,999 of mesh 1.
    StudioModel m = load_files(crafted_command_walk(1, 2, 1000000));
    ASSERT_TRUE(m.error.empty()) << m.error;
    const Submodel& sm = m.body_parts[0].submodels[0];
    // Commands with too few corners add no triangle but still count towards the limit, so the walk
    // ends before the strip.
    EXPECT_TRUE(sm.meshes[0].triangles.empty());
    EXPECT_EQ(sm.meshes[1].triangles.size(), 3u);
}

// ---------------------------------------------------------------------------
// Files and queries
// ---------------------------------------------------------------------------
TEST_F(Reader, ReadWholeFile)
{
    // Holds two bytes beforehand to show that a failed read leaves the caller's list as it was.
    std::vector<uint8_t> bytes = {7, 7};
    EXPECT_FALSE(read_whole_file(path("missing"), bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 7}));
    ASSERT_TRUE(write_bytes_file(path("empty"), {}));
    // An empty file counts as a failure, the same as a missing one.
    EXPECT_FALSE(read_whole_file(path("empty"), bytes));
    EXPECT_EQ(bytes.size(), 2u);
    std::vector<uint8_t> data(100000);
    // A pattern that changes from byte to byte, so lost or repeated parts of the file would show.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 31);
    ASSERT_TRUE(write_bytes_file(path("data"), data));
    std::vector<uint8_t> got;
    EXPECT_TRUE(read_whole_file(path("data"), got));
    EXPECT_EQ(got, data);
    // 2 GiB and 4 GiB + 5 (which a 32-bit size would see as 5 bytes): sparse
    // files, refused before any allocation.
    for (uintmax_t size : {static_cast<uintmax_t>(1) << 31, (static_cast<uintmax_t>(1) << 32) + 5}) {
        std::error_code ec;
        {
            std::FILE* f = std::fopen(path("big").c_str(), "wb");
            ASSERT_TRUE(f);
            std::fclose(f);
        }
        // Extends the empty file without writing data, so it takes almost no disk space. Where
        // this is not supported the rest is skipped, not failed.
        fs::resize_file(path("big"), size, ec);
        if (ec) GTEST_SKIP() << "no sparse files here";
        std::vector<uint8_t> big = {1};
        EXPECT_FALSE(read_whole_file(path("big"), big)) << size;
        // The single byte set before the call is still there, so the list was not resized to the
        // claimed length.
        EXPECT_EQ(big.size(), 1u);
        fs::remove(path("big"));
    }
}

TEST_F(Reader, OpensOnlyRegularFiles)
{
    // A FIFO without a writer, a folder and a device: refused at once, never
    // waited on (a blocking open would hang this test).
    ASSERT_EQ(mkfifo(path("pipe.mdl").c_str(), 0600), 0);
    fs::create_directory(path("folder.mdl"));
    std::vector<uint8_t> bytes = {7};
    // The device would supply bytes without end, so reading until the end of the data is no option
    // either.
    for (const std::string& p : {path("pipe.mdl"), path("folder.mdl"), std::string("/dev/zero")}) {
        EXPECT_FALSE(read_whole_file(p, bytes)) << p;
        EXPECT_EQ(bytes.size(), 1u);
        StudioModel m;
        EXPECT_FALSE(load_studio_model(m, p, true)) << p;
    }
    // A FIFO as a model's .qvx, DDS and texture companion: the model loads as without them.
    TempGameFolder game(true);
    ASSERT_TRUE(game.ok);
    std::string model = game.model("tarnhold/models/cube.mdl", make_simple_model_desc());
    ASSERT_EQ(mkfifo((game.root() + "/tarnhold/models/cube.qvx").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((game.root() + "/quellmark/tex/cube.dds").c_str(), 0600), 0);
    StudioModel m;
    ASSERT_TRUE(load_studio_model(m, model, true)) << m.error;
    // The textures come from the model itself, so neither the material step nor an image
    // replacement took place.
    EXPECT_EQ(m.textures.size(), 3u);
    EXPECT_EQ(m.textures[0].width, 16);
}

TEST(StripExtension, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a/b/model.mdl", "a/b/model"},
        {"model.tar.gz", "model.tar"},
        {"dir.v2/model", "dir.v2/model"},
        {"noext", "noext"},
        {"a\\b.c\\name", "a\\b.c\\name"},
        {"a\\b\\name.bmp", "a\\b\\name"},
        {".mdl", ""},
        {"dir/.mdl", "dir/"},
        {"", ""},
        {"a.b/c.d\\e", "a.b/c.d\\e"},
        {"a/b.c", "a/b"},
        {"x.", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_extension(c.in), c.out) << c.in;
}

TEST(ResolveSkinTexture, Cases)
{
    StudioModel with_table;
    with_table.textures.resize(4);
    // Two families of four references. Entry -1 names no texture, and 7 lies past the four
    // textures.
    with_table.skin_families = {{0, 1, -1, 7}, {2, 3, 1, 0}};
    StudioModel no_table;
    no_table.textures.resize(3);
    struct Case {
        const StudioModel* model;
        int skin_ref, skin, want;
    };
    // A skin outside the table falls back to family 0: skin 5 with reference 0 gives 0. A
    // reference outside the row, or an entry past the textures, gives -1. Without a table the
    // reference is itself the texture index, and a negative one comes back unchanged, as -4 does,
    // so callers must test for less than 0.
    const Case cases[] = {
        {&with_table, 0, 0, 0},  {&with_table, 1, 1, 3},  {&with_table, 0, 5, 0},  {&with_table, 1, -1, 1},
        {&with_table, 2, 0, -1}, {&with_table, 3, 0, -1}, {&with_table, 4, 0, -1}, {&with_table, -1, 1, -1},
        {&with_table, 2, 1, 1},  {&no_table, 2, 9, 2},    {&no_table, 3, 0, -1},   {&no_table, -4, 0, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_skin_texture(*c.model, c.skin_ref, c.skin), c.want) << c.skin_ref << " " << c.skin;
}

TEST(LooksLikeSphere, Cases)
{
    auto model_of = [](const std::vector<Float3>& vertices) {
        StudioModel m;
        m.body_parts.resize(1);
        m.body_parts[0].submodels.resize(2);
        // Splits the points over two submodels, so the result is right only if the vertices of
        // both are taken together.
        size_t half = vertices.size() / 2;
        m.body_parts[0].submodels[0].vertices.assign(vertices.begin(), vertices.begin() + half);
        m.body_parts[0].submodels[1].vertices.assign(vertices.begin() + half, vertices.end());
        return m;
    };
    std::vector<Float3> sphere, small_sphere, box, point;
    for (int i = 0; i < 100; i++) {  // a spiral on a sphere of radius 10 round (1, 2, 3)
        // z goes down in even steps from 0.99 to -0.99, and r is the radius of the unit sphere at
        // that height. The centre is away from the origin, so distances must be measured from the
        // points' own centre.
        double z = 1 - 2 * (i + 0.5) / 100, r = std::sqrt(1 - z * z), a = i * 2.39996;
        sphere.push_back({static_cast<float>(1 + 10 * r * std::cos(a)), static_cast<float>(2 + 10 * r * std::sin(a)),
                          static_cast<float>(3 + 10 * z)});
        // A flat grid of 10 by 10 points: enough vertices, but at widely differing distances from
        // their centre.
        box.push_back({static_cast<float>(i % 10), static_cast<float>(i / 10), 0.0f});
        point.push_back({4, 4, 4});
    }
    // The first 49 points of the same sphere, one short of the minimum.
    small_sphere.assign(sphere.begin(), sphere.begin() + 49);
    EXPECT_TRUE(looks_like_sphere(model_of(sphere)));
    EXPECT_FALSE(looks_like_sphere(model_of(small_sphere)));  // fewer than 50 vertices
    EXPECT_FALSE(looks_like_sphere(model_of(box)));
    EXPECT_FALSE(looks_like_sphere(model_of(point)));  // mean 0
    EXPECT_FALSE(looks_like_sphere(StudioModel()));
}

TEST(AnglesToQuaternion, Cases)
{
    // The sine and cosine of PI / 4 are equal, so h serves as both the axis part and w for a
    // quarter turn.
    const float h = std::sin(static_cast<float>(PI / 4));
    struct Case {
        Float3 angles;
        Quaternion want;
    };
    // A turn about one axis fills only that component and w. Half a turn about x gives sin(PI / 2)
    // = 1 and w = 0.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, static_cast<float>(PI / 2)}, {0, 0, h, h}},
        {{static_cast<float>(PI / 2), 0, 0}, {h, 0, 0, h}},
        {{0, static_cast<float>(PI / 2), 0}, {0, h, 0, h}},
        {{static_cast<float>(PI), 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Quaternion q;
        angles_to_quaternion(q, c.angles);
        EXPECT_NEAR(q.x, c.want.x, 1e-6f);
        EXPECT_NEAR(q.y, c.want.y, 1e-6f);
        EXPECT_NEAR(q.z, c.want.z, 1e-6f);
        EXPECT_NEAR(q.w, c.want.w, 1e-6f);
    }
    // X applies first, then Y, then Z: q = qz * qy * qx.
    Float3 a{0.3f, -0.7f, 1.1f};
    Quaternion q, qx, qy, qz;
    angles_to_quaternion(q, a);
    angles_to_quaternion(qx, {a.x, 0, 0});
    angles_to_quaternion(qy, {0, a.y, 0});
    angles_to_quaternion(qz, {0, 0, a.z});
    // The Hamilton product p * r, written out here so that the expected order does not depend on
    // the code being tested.
    auto mul = [](const Quaternion& p, const Quaternion& r) {
        return Quaternion{p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y, p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x,
                          p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w, p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z};
    };
    // The right-hand factor acts first, so x is innermost. Unequal angles on all three axes make
    // any other order give a different result.
    Quaternion r = mul(qz, mul(qy, qx));
    EXPECT_NEAR(q.x, r.x, 1e-6f);
    EXPECT_NEAR(q.y, r.y, 1e-6f);
    EXPECT_NEAR(q.z, r.z, 1e-6f);
    EXPECT_NEAR(q.w, r.w, 1e-6f);
}

TEST(EncodeAnimRuns, FoldsRepeatedTails)
{
    struct Case {
        std::vector<int16_t> in;
        std::vector<uint16_t> want;
    };
    // Repeats at the end of a run are not stored: {1, 2, 2, 2} becomes two values over four
    // frames, and the last one is held. No input gives no entries at all, not an empty run.
    const Case cases[] = {
        {{}, {}},
        {{5}, {anim_run_header(1, 1), 5}},
        {{1, 2, 2, 2}, {anim_run_header(2, 4), 1, 2}},
        {{3, 3, 3}, {anim_run_header(1, 3), 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_anim_runs(c.in), c.want);
    // The frame count of a run is a single byte, so 300 equal values need two runs, 255 + 45.
    std::vector<int16_t> long_run(300, 4);
    EXPECT_EQ(encode_anim_runs(long_run),
              (std::vector<uint16_t>{anim_run_header(1, 255), 4, anim_run_header(1, 45), 4}));
}

TEST_F(Reader, LargeModelDescLoads)
{
    StudioDesc desc = make_large_model_desc();
    StudioModel m   = load(desc);
    ASSERT_TRUE(m.error.empty());
    EXPECT_EQ(m.bones.size(), 128u);
    EXPECT_EQ(m.sequences.size(), 100u);
    EXPECT_EQ(m.textures.size(), 8u);
    size_t triangles = 0;
    for (const Mesh& mesh : m.body_parts[0].submodels[0].meshes) triangles += mesh.triangles.size() / 3;
    EXPECT_EQ(triangles, 51200u);
    // Samples the first, a middle and the last frame and bone of one sequence, since comparing all
    // of them in 100 sequences would take long.
    for (size_t f : {0, 57, 99})
        for (size_t b : {0, 5, 127}) expect_frame(desc, m.sequences[42], 42, f, b);
}
