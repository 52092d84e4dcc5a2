// materials_test.cpp - .qvx materials, the .mdl pixel patch and colour sets.
//
// Models are built in memory; the .qvx and DDS files are written into a
// fresh folder per test with a quellmark/tex folder beside the model folder.
#include "model/budget.h"
#include "model/dds.h"
#include "model/materials.h"
#include "tests/common/dds_writer.h"
#include "tests/common/qvx_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folder layout for one test: quellmark/tex for the DDS maps and m for the model are siblings
// under root. Nothing is written at model_path itself; apply_game_materials gets it as a path, and
// write_qvx puts body.qvx next to it.
struct Fixture {
    fs::path root;
    fs::path tex;
    std::string model_path;
};

// The name must be unique within the suite, because the folder of that name is wiped here. Wiping
// matters for tests that expect a map to be absent, since a file left by an earlier run would make
// it load.
Fixture fresh_fixture(const std::string& name)
{
    Fixture f;
    f.root = fs::path(BRAKMAR_BINARY_DIR) / "test_tmp" / "materials" / name;
    std::error_code ec;
    fs::remove_all(f.root, ec);
    f.tex = f.root / "quellmark" / "tex";
    fs::create_directories(f.tex);
    fs::create_directories(f.root / "m");
    f.model_path = (f.root / "m" / "body.mdl").string();
    return f;
}

// Returns void because ASSERT_TRUE contains a plain return. A failed write therefore ends this
// helper and marks the test failed, while the calling test body runs on.
void write_map(const Fixture& f, const std::string& name, int w, int h, const std::vector<uint8_t>& rgba)
{
    ASSERT_TRUE(write_fixture_bytes((f.tex / (name + ".dds")).string(), make_dds_rgba32(w, h, rgba)));
}

void write_map(const Fixture& f, const std::string& name, int w, int h, uint8_t grey)
{
    write_map(f, name, w, h, solid_rgba(w, h, grey, grey, grey));
}

// Writes to the same path on each call, so a loop can swap the description under one fixture while
// the maps stay in place.
void write_qvx(const Fixture& f, const QvxDesc& desc)
{
    ASSERT_TRUE(write_fixture_bytes((f.root / "m" / "body.qvx").string(), make_qvx(desc)));
}

// The default grey of 100 differs from the greys the tests give their DDS maps, so one byte of
// rgba is enough to tell which source a pixel came from. Base size equals actual size here; tests
// that need them to differ change the result.
Texture mdl_texture(const std::string& name, int w, int h, uint8_t grey = 100)
{
    Texture t;
    t.name        = name;
    t.width       = w;
    t.height      = h;
    t.base_width  = w;
    t.base_height = h;
    t.rgba        = solid_rgba(w, h, grey, grey, grey);
    return t;
}

// One body part, one submodel, one mesh per skin reference.
StudioModel model_with_meshes(const std::vector<int32_t>& skin_refs, int textures, int w = 64, int h = 64)
{
    StudioModel m;
    m.name = "body";
    // Textures are named tex0.bmp, tex1.bmp and so on, and skin_families stays empty, so tests
    // that want a table of their own add it afterwards.
    for (int k = 0; k < textures; k++) m.textures.push_back(mdl_texture("tex" + std::to_string(k) + ".bmp", w, h));
    BodyPart part;
    part.name = "studio";
    Submodel sub;
    // References are stored without a check against the texture count, which lets tests pass -1 or
    // 99 on purpose.
    for (int32_t ref : skin_refs) {
        Mesh mesh;
        mesh.skin_ref = ref;
        sub.meshes.push_back(mesh);
    }
    part.submodels.push_back(sub);
    m.body_parts.push_back(part);
    return m;
}

// Flattens the references in body part, submodel, mesh order. For models from model_with_meshes,
// entry i belongs to the i-th reference passed in, so expected lists can be written in the same
// order.
std::vector<int32_t> skin_refs(const StudioModel& m)
{
    std::vector<int32_t> out;
    for (const BodyPart& p : m.body_parts)
        for (const Submodel& s : p.submodels)
            for (const Mesh& mesh : s.meshes) out.push_back(mesh.skin_ref);
    return out;
}

// A key without a leading number starts a new group, so maps[i] becomes the sole map of material
// i, and material i goes with mesh i. Repeating a name gives several materials with the same map.
QvxDesc diffuse_desc(const std::vector<std::string>& maps)
{
    QvxDesc desc;
    for (const std::string& map : maps) desc.params.push_back({"diffuseMap", map});
    return desc;
}

}  // namespace

//-----------------------------------------------------------------------------
// Groups, header rules and flags
//-----------------------------------------------------------------------------

TEST(GameMaterials, KeysFormGroupsInFileOrder)
{
    struct Case {
        std::vector<QvxParam> params;
        std::vector<size_t> group_sizes;
    };
    // A key joins the open group when it contains diffuseMap and starts with a non-zero number;
    // otherwise a diffuseMap key opens a new group. In the first row a, b and c form a group of 3,
    // d opens a group of 1, and normalMap is ignored. The last row shows that text after
    // diffuseMap does not matter and that other keys before the first group are harmless.
    const Case cases[] = {
        {{{"diffuseMap", "a"}, {"1diffuseMap", "b"}, {"2diffuseMap", "c"}, {"diffuseMap", "d"}, {"normalMap", "e"}},
         {3, 1}},
        {{{"1diffuseMap", "a"}, {"1diffuseMap", "b"}}, {2}},    // the first starts a group: none exists
        {{{"diffuseMap", "a"}, {"0diffuseMap", "b"}}, {1, 1}},  // atoi gives 0: a new group
        {{{"diffuseMap", "a"}, {"detail_diffuseMap", "b"}}, {1, 1}},
        {{{"specular", "x"}, {"diffuseMap", "a"}, {"12diffuseMapX", "b"}}, {2}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        // The increment happens here, so failure messages count cases from one while folder names
        // count from zero: case 1 uses groups0.
        Fixture f = fresh_fixture("groups" + std::to_string(serial++));
        for (const char* name : {"a", "b", "c", "d", "e"}) write_map(f, name, 64, 64, 50);
        QvxDesc desc;
        desc.params = c.params;
        write_qvx(f, desc);
        std::vector<int32_t> refs;
        // There is one mesh and one texture per expected group, because a file with fewer
        // materials than meshes is turned down as a whole. A wrong group count would therefore
        // show up in the texture count below.
        for (size_t k = 0; k < c.group_sizes.size(); k++) refs.push_back(static_cast<int32_t>(k));
        StudioModel m = model_with_meshes(refs, static_cast<int>(refs.size()));
        apply_game_materials(m, f.model_path);
        ASSERT_EQ(m.textures.size(), 2 * refs.size()) << serial;
        for (size_t k = 0; k < c.group_sizes.size(); k++) {
            size_t paths = m.textures[refs.size() + k].colour_set_paths.size();
            // A group with a single map is expected to have no colour set paths at all, not a list
            // of one. For sizes {3, 1} the new textures sit at indices 2 and 3 and hold 3 and 0
            // paths.
            EXPECT_EQ(paths, c.group_sizes[k] >= 2 ? c.group_sizes[k] : 0u) << serial << " group " << k;
        }
    }
}

TEST(GameMaterials, BadFilesLeaveTheModelAsItWas)
{
    Fixture f = fresh_fixture("bad");
    write_map(f, "a", 64, 64, 50);
    // Base for most of the cases: three materials for three meshes, valid as it stands. Each
    // variant is reset from it before one field changes, so a refusal can be put down to that
    // field. The control at the end shows that the unchanged file does apply.
    QvxDesc good = diffuse_desc({"a", "a", "a"});
    struct Case {
        const char* what;
        QvxDesc desc;
    };
    std::vector<Case> cases;
    cases.push_back({"two materials for three meshes", diffuse_desc({"a", "a"})});
    QvxDesc s;
    s         = good;
    s.version = 999;
    cases.push_back({"version 999", s});
    s         = good;
    s.version = 1005;
    cases.push_back({"version 1005", s});
    s            = diffuse_desc({});
    s.total_size = 131;
    cases.push_back({"131 bytes", s});
    s             = good;
    s.params_size = 100;
    cases.push_back({"params_size 100", s});
    s             = good;
    s.params_size = -64;
    cases.push_back({"negative params_size", s});
    s               = good;
    s.params_offset = -1;
    cases.push_back({"negative params_offset", s});
    s               = good;
    s.params_offset = 200;
    cases.push_back({"params past the end", s});
    s              = good;
    s.flags_offset = 100000;
    cases.push_back({"flags_offset past the end", s});
    s            = good;
    s.flags_size = 4;
    cases.push_back({"flags past the end", s});
    s            = good;
    s.flags_size = -4;
    cases.push_back({"negative flags_size", s});
    cases.push_back({"no diffuse maps", QvxDesc()});
    for (const Case& c : cases) {
        write_qvx(f, c.desc);
        // A new model per case keeps a wrongly applied file from spoiling the checks of the cases
        // after it.
        StudioModel m = model_with_meshes({0, 1, 2}, 3);
        apply_game_materials(m, f.model_path);
        EXPECT_EQ(m.textures.size(), 3u) << c.what;
        EXPECT_TRUE(m.skin_families.empty()) << c.what;
        EXPECT_EQ(skin_refs(m), (std::vector<int32_t>{0, 1, 2})) << c.what;
    }
    write_qvx(f, good);
    StudioModel m = model_with_meshes({0, 1, 2}, 3);
    apply_game_materials(m, f.model_path);
    EXPECT_EQ(m.textures.size(), 4u);  // the control: one shared texture
    // The references are columns of the skin table, not texture indices. Three old columns exist,
    // so the meshes move to columns 3, 4 and 5, although those columns name the same texture.
    EXPECT_EQ(skin_refs(m), (std::vector<int32_t>{3, 4, 5}));
}

TEST(GameMaterials, AlphaTestedMaterialsAndFlagStride)
{
    Fixture f                      = fresh_fixture("alpha");
    std::vector<uint8_t> one_below = solid_rgba(64, 64, 90, 90, 90, 255);
    // Lowers the alpha of pixel 100 alone to 127. A single pixel below 128 is enough to count as a
    // hole, while the "edge" map, at 128 throughout, has none.
    one_below[4 * 100 + 3]         = 127;
    write_map(f, "hole", 64, 64, one_below);
    write_map(f, "edge", 64, 64, solid_rgba(64, 64, 90, 90, 90, 128));

    struct Case {
        const char* what;
        std::vector<std::string> maps;
        std::vector<uint32_t> flags;
        int64_t flags_size;
        bool current_masked;
        std::vector<bool> masked;
    };
    // Masking needs both the flag and a hole in the map. In the first case mesh 0 has both, mesh 1
    // lacks the hole and mesh 2 lacks the flag, so meshes 0 and 2 need separate textures despite
    // sharing a map. Twelve bytes for three meshes make 4 per entry; with 10 bytes the flags are
    // ignored but the materials still apply. In the last case the mask is inherited from the
    // replaced texture.
    const Case cases[] = {
        {"stride 4", {"hole", "edge", "hole"}, {1, 1, 0}, 12, false, {true, false, false}},
        {"flags_size 10", {"hole", "edge", "hole"}, {1, 1, 1}, 10, false, {false, false, false}},
        {"current stays masked", {"edge", "edge", "edge"}, {1, 0, 0}, 12, true, {true, true, true}},
    };
    for (const Case& c : cases) {
        QvxDesc desc    = diffuse_desc(c.maps);
        desc.flags      = c.flags;
        desc.flags_size = c.flags_size;
        write_qvx(f, desc);
        StudioModel m = model_with_meshes({0, 1, 2}, 3);
        for (Texture& t : m.textures)
            if (c.current_masked) t.flags |= TEXTURE_FLAG_MASKED;
        apply_game_materials(m, f.model_path);
        std::vector<int32_t> refs = skin_refs(m);
        for (size_t i = 0; i < 3; i++) {
            // Goes from mesh to column to texture, since the mesh stores a column. An index of 3
            // or more proves that the mesh reached a new texture, so the mask check does not look
            // at an old one.
            int32_t index = m.skin_families[0][static_cast<size_t>(refs[i])];
            ASSERT_GE(index, 3) << c.what;
            EXPECT_EQ((m.textures[static_cast<size_t>(index)].flags & TEXTURE_FLAG_MASKED) != 0, c.masked[i])
                << c.what << " " << i;
        }
    }
}

//-----------------------------------------------------------------------------
// The skin table
//-----------------------------------------------------------------------------

TEST(GameMaterials, SharedMaterialsShareOneTextureButNotOneReference)
{
    Fixture f = fresh_fixture("skin");
    write_map(f, "A", 64, 64, 10);
    write_map(f, "B", 64, 64, 20);
    write_qvx(f, diffuse_desc({"A", "B", "B"}));
    StudioModel m = model_with_meshes({0, 1, 1}, 5);
    apply_game_materials(m, f.model_path);
    ASSERT_EQ(m.textures.size(), 7u);
    ASSERT_EQ(m.skin_families.size(), 1u);
    // The model had no table, so one row is made that covers the columns in use: the highest
    // reference is 1, which gives columns 0 and 1 even though there are five textures. Each mesh
    // then adds a column: 2 leads to texture 5 (A), 3 and 4 both lead to texture 6 (B).
    EXPECT_EQ(m.skin_families[0], (SkinFamily{0, 1, 5, 6, 6}));
    EXPECT_EQ(skin_refs(m), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(m.textures[5].name, "tex0.bmp");  // named after the texture it replaces
    EXPECT_EQ(m.textures[5].rgba[0], 10);
    EXPECT_EQ(m.textures[6].rgba[0], 20);
    EXPECT_EQ(m.textures[5].base_width, 64);
}

TEST(GameMaterials, EveryFamilyGetsTheNewIndex)
{
    Fixture f = fresh_fixture("families");
    write_map(f, "A", 64, 64, 10);
    write_qvx(f, diffuse_desc({"A"}));
    StudioModel m   = model_with_meshes({2}, 4);
    // Column 2 means texture 2 in the first family and texture 1 in the second. Adding column 4 to
    // both rows, rather than overwriting column 2, leaves the old mappings intact and keeps the
    // rows equally long.
    m.skin_families = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    apply_game_materials(m, f.model_path);
    EXPECT_EQ(m.skin_families[0], (SkinFamily{0, 1, 2, 3, 4}));
    EXPECT_EQ(m.skin_families[1], (SkinFamily{3, 2, 1, 0, 4}));
    EXPECT_EQ(skin_refs(m), (std::vector<int32_t>{4}));
}

TEST(GameMaterials, OnlyTheSameAspectRepoints)
{
    Fixture f = fresh_fixture("aspect");
    write_map(f, "wide", 1024, 512, 30);
    write_map(f, "square", 1024, 1024, 30);
    struct Case {
        const char* map;
        bool repointed;
    };
    for (const Case& c : {Case{"wide", true}, Case{"square", false}}) {
        write_qvx(f, diffuse_desc({c.map}));
        // The .mdl texture is 256 x 128, a 2:1 shape. The 1024 x 512 map has the same shape at
        // four times the size, while 1024 x 1024 does not.
        StudioModel m = model_with_meshes({0}, 1, 256, 128);
        apply_game_materials(m, f.model_path);
        ASSERT_EQ(m.textures.size(), 2u) << c.map;  // appended either way
        // The base size is taken from the replaced texture and not from the DDS file, whatever the
        // size of the loaded map.
        EXPECT_EQ(m.textures[1].base_width, 256) << c.map;
        EXPECT_EQ(m.textures[1].base_height, 128) << c.map;
        EXPECT_EQ(skin_refs(m)[0], c.repointed ? 1 : 0) << c.map;
    }
}

TEST(GameMaterials, MeshesWithoutAUsableTextureAreSkipped)
{
    Fixture f = fresh_fixture("skip");
    write_map(f, "A", 64, 64, 10);
    write_map(f, "B", 64, 64, 20);
    // Mesh 0 builds the texture; mesh 1 shares its key from the cache but
    // names no texture of its own; mesh 2's texture has no base size;
    // mesh 3's map is missing.
    write_qvx(f, diffuse_desc({"A", "A", "B", "missing"}));
    StudioModel m            = model_with_meshes({0, 99, 1, 2}, 3);
    m.textures[1].base_width = 0;
    apply_game_materials(m, f.model_path);
    ASSERT_EQ(m.textures.size(), 4u);
    // Mesh 0 moves to column 100 because reference 99 makes the old table 100 columns wide, even
    // though the model has three textures. The other meshes keep their references.
    EXPECT_EQ(skin_refs(m), (std::vector<int32_t>{100, 99, 1, 2}));

    // Mesh 0 without a texture first: the failure is cached and mesh 1 skips too.
    StudioModel n = model_with_meshes({-1, 0}, 1);
    write_qvx(f, diffuse_desc({"A", "A"}));
    apply_game_materials(n, f.model_path);
    EXPECT_EQ(n.textures.size(), 1u);
    EXPECT_EQ(skin_refs(n), (std::vector<int32_t>{-1, 0}));
}

TEST(GameMaterials, LaterMissingMapsRepeatTheFirst)
{
    Fixture f = fresh_fixture("sets");
    write_map(f, "base", 64, 64, 10);
    write_map(f, "red", 64, 64, solid_rgba(64, 64, 200, 0, 0));
    QvxDesc desc;
    // The .tga ending is dropped in favour of .dds. The missing map sits in the middle so that its
    // slot must be filled: were it left out, "red" would slide from colour set 2 to 1.
    desc.params = {{"diffuseMap", "base.tga"}, {"1diffuseMap", "gone"}, {"2diffuseMap", "red"}};
    write_qvx(f, desc);
    StudioModel m = model_with_meshes({0}, 1);
    apply_game_materials(m, f.model_path);
    ASSERT_EQ(m.textures.size(), 2u);
    const std::vector<std::string> expect = {(f.tex / "base.dds").string(), (f.tex / "base.dds").string(),
                                             (f.tex / "red.dds").string()};
    EXPECT_EQ(m.textures[1].colour_set_paths, expect);
    EXPECT_EQ(count_colour_sets(m), 3u);
}

//-----------------------------------------------------------------------------
// The .mdl pixel patch
//-----------------------------------------------------------------------------

namespace {

// A DDS-sized texture equal to `base` except for blocks raised by delta (so
// their block difference is exactly delta).
Texture patched_dds(const Texture& base, const std::vector<std::pair<int, int>>& blocks, int delta)
{
    Texture t = base;
    t.name    = "skin.bmp";
    for (auto [c, r] : blocks)
        for (int y = r * 32; y < r * 32 + 32; y++)
            for (int x = c * 32; x < c * 32 + 32; x++)
                for (int k = 0; k < 3; k++)
                    t.rgba[(static_cast<size_t>(y) * t.width + x) * 4 + k] += static_cast<uint8_t>(delta);
    return t;
}

// With 8 blocks per row, as in a 256-pixel-wide texture, a count of 8 fills exactly the top row,
// and 21 fills two rows and five blocks of the third.
std::vector<std::pair<int, int>> first_blocks(int count, int per_row)
{
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < count; k++) out.push_back({k % per_row, k / per_row});  // raster order
    return out;
}

}  // namespace

TEST(PatchWithMdlPixels, GoesOnOnlyForAFewStrongBlocks)
{
    struct Case {
        const char* what;
        int side;
        int strong;
        int delta;
        bool patched;
    };
    // A 256 x 256 texture has 64 blocks. The cases sit on both sides of each limit: 7 strong
    // blocks are too few and 8 enough, 21 of 64 is just under a third and 22 just over. A
    // difference of exactly 40 is not yet strong.
    const Case cases[] = {
        {"128 x 128: 16 blocks", 128, 8, 50, false}, {"256: 7 strong", 256, 7, 50, false},
        {"256: 8 strong", 256, 8, 50, true},         {"256: 21 strong", 256, 21, 50, true},
        {"256: 22 strong", 256, 22, 50, false},      {"256: 8 at exactly 40", 256, 8, 40, false},
    };
    for (const Case& c : cases) {
        Texture mdl       = mdl_texture("skin.bmp", c.side, c.side);
        Texture dds       = patched_dds(mdl, first_blocks(c.strong, c.side / 32), c.delta);
        // Both fields start with stale content, so the checks also prove that a refused patch
        // clears them instead of leaving the old values.
        dds.mdl_pixels    = {1};
        dds.keep_mdl_mask = {1};
        patch_with_mdl_pixels(mdl, dds);
        EXPECT_EQ(!dds.keep_mdl_mask.empty(), c.patched) << c.what;
        EXPECT_EQ(!dds.mdl_pixels.empty(), c.patched) << c.what;
    }
    // A median above 8: every block differs a little.
    Texture mdl = mdl_texture("skin.bmp", 256, 256);
    // Eight strong blocks alone would be accepted, as the third case above shows, so the refusal
    // here comes from the median. Raising one of three channels by 27 averages to 9.
    Texture dds = patched_dds(mdl, first_blocks(8, 8), 50);
    for (size_t i = 0; i < dds.rgba.size(); i += 4) dds.rgba[i] += 27;  // one channel by 27: difference 9
    patch_with_mdl_pixels(mdl, dds);
    EXPECT_TRUE(dds.keep_mdl_mask.empty());
}

TEST(PatchWithMdlPixels, MaskWidensTwiceAndSkipsPartialBlocks)
{
    // 300 x 200: 9 x 6 blocks over 288 x 192 pixels.
    Texture mdl                             = mdl_texture("skin.bmp", 150, 100);  // resampled 2x
    Texture dds                             = mdl_texture("skin.bmp", 300, 200);
    std::vector<std::pair<int, int>> strong = {{0, 0}, {8, 0}, {0, 5}, {8, 5}, {4, 0}, {4, 5}, {0, 3}, {8, 3}};
    dds                                     = patched_dds(dds, strong, 60);
    // A chain of somewhat different blocks from (4, 0) downwards: two passes reach (4, 2), not (4, 3).
    dds = patched_dds(dds, {{4, 1}, {4, 2}, {4, 3}}, 20);
    // Bytes beyond the blocks differ strongly but count for nothing.
    for (int y = 0; y < 200; y++)
        for (int x = 288; x < 300; x++) dds.rgba[(static_cast<size_t>(y) * 300 + x) * 4] = 255;
    // Capturing has to start before the patch runs, and the variable is removed straight after the
    // call so that later tests in this process do not inherit it.
    testing::internal::CaptureStderr();
    setenv("QVX_LOG", "", 1);
    patch_with_mdl_pixels(mdl, dds);
    unsetenv("QVX_LOG");
    std::string log = testing::internal::GetCapturedStderr();
    // The count covers the strong blocks before widening: (4, 1) and (4, 2) are kept as well, yet
    // the line says 8 and not 10.
    EXPECT_EQ(log, "[qvx] patch skin.bmp: 8 of 54 blocks keep the .mdl pixels\n");

    ASSERT_EQ(dds.keep_mdl_mask.size(), 300u * 200u);
    // The stored .mdl pixels have the size of the DDS texture, four bytes per pixel, although the
    // .mdl texture is 150 x 100. That lets mask and pixels share one index.
    ASSERT_EQ(dds.mdl_pixels.size(), 300u * 200u * 4u);
    auto keep = [&](int x, int y) { return dds.keep_mdl_mask[static_cast<size_t>(y) * 300 + x] != 0; };
    struct Probe {
        int x, y;
        bool kept;
    };
    // The probes test block borders: x = 31 and 32 around the first block, x = 287 and 288 at the
    // right end of the grid, y = 191 and 192 at its bottom. In column 4, y = 95 is the last row
    // that widening reaches and y = 96 the first it does not.
    const Probe probes[] = {
        {0, 0, true},
        {31, 31, true},
        {32, 0, false},
        {287, 0, true},
        {288, 0, false},
        {299, 199, false},
        {4 * 32, 1 * 32, true},
        {4 * 32, 2 * 32 + 31, true},
        {4 * 32, 3 * 32, false},
        {0, 191, true},
        {0, 192, false},
    };
    for (const Probe& p : probes) EXPECT_EQ(keep(p.x, p.y), p.kept) << p.x << "," << p.y;
    EXPECT_EQ(dds.mdl_pixels[(static_cast<size_t>(10) * 300 + 7) * 4], 100);

    Texture patched = dds;
    apply_keep_mdl_mask(patched);
    EXPECT_EQ(patched.rgba[0], 100);        // kept: the .mdl colour
    EXPECT_EQ(patched.rgba[3], 255);        // alpha stays
    EXPECT_EQ(patched.rgba[32 * 4], 100);   // unchanged block
    EXPECT_EQ(patched.rgba[288 * 4], 255);  // outside every block

    // Nothing happens once the size no longer matches.
    Texture other = dds;
    // The mask still has 300 x 200 entries, so reading it with a width of 150 would pair pixels
    // with the wrong entries. The size check is what prevents that.
    other.width   = 150;
    other.rgba.resize(150 * 200 * 4);
    std::vector<uint8_t> before = other.rgba;
    apply_keep_mdl_mask(other);
    EXPECT_EQ(other.rgba, before);
}

TEST(PatchWithMdlPixels, NeedsMdlPixels)
{
    Texture dds = mdl_texture("skin.bmp", 256, 256);
    Texture empty;
    patch_with_mdl_pixels(empty, dds);
    EXPECT_TRUE(dds.keep_mdl_mask.empty());
    Texture broken = mdl_texture("skin.bmp", 64, 64);
    // A 64 x 64 texture needs 16384 bytes, so the length has to be checked before any pixel is
    // read; the declared size alone is not enough.
    broken.rgba.resize(10);  // shorter than its size says
    patch_with_mdl_pixels(broken, dds);
    EXPECT_TRUE(dds.keep_mdl_mask.empty());
}

TEST(GameMaterials, PatchRunsOnTheNewTexture)
{
    Fixture f   = fresh_fixture("patch");
    Texture mdl = mdl_texture("tex0.bmp", 256, 256);
    Texture dds = patched_dds(mdl, first_blocks(8, 8), 60);
    write_map(f, "A", 256, 256, dds.rgba);
    write_qvx(f, diffuse_desc({"A"}));
    StudioModel m = model_with_meshes({0}, 1, 256, 256);
    apply_game_materials(m, f.model_path);
    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_EQ(m.textures[1].keep_mdl_mask.size(), 256u * 256u);
    // The whole image can be compared because the other 56 blocks equalled the .mdl pixels from
    // the start.
    EXPECT_EQ(m.textures[1].rgba, mdl.rgba);  // the strong blocks took the .mdl pixels back
}

//-----------------------------------------------------------------------------
// Colour sets
//-----------------------------------------------------------------------------

TEST(ColourSets, IndexIsClampedPerTexture)
{
    Fixture f = fresh_fixture("colour");
    write_map(f, "s0", 64, 64, 10);
    write_map(f, "s1", 64, 64, 20);
    write_map(f, "s2", 32, 32, 30);
    ASSERT_TRUE(write_fixture_bytes((f.tex / "bad.dds").string(), {'D', 'D', 'S', ' '}));

    StudioModel m;
    m.textures.push_back(mdl_texture("plain", 8, 8, 5));
    Texture sets = mdl_texture("sets", 64, 64, 10);
    sets.flags   = TEXTURE_FLAG_MASKED;
    for (const char* n : {"s0", "s1", "s2", "bad"})
        sets.colour_set_paths.push_back((f.tex / (std::string(n) + ".dds")).string());
    m.textures.push_back(sets);
    EXPECT_EQ(count_colour_sets(m), 4u);
    // The count never drops below 1, even for a model with no textures or with none that lists
    // colour sets.
    EXPECT_EQ(count_colour_sets(StudioModel()), 1u);
    EXPECT_EQ(count_colour_sets(model_with_meshes({0}, 2)), 1u);

    struct Case {
        int32_t index;
        uint8_t grey;
        int size;
    };
    // The cases run on one model, so their order matters. Index 1 comes first so that -3, clamped
    // to 0, visibly changes 20 back to 10. Index 99 clamps to 3, the truncated bad.dds, which
    // cannot be loaded, so the 32 x 32 pixels of the case before it remain.
    const Case cases[] = {{1, 20, 64}, {-3, 10, 64}, {2, 30, 32}, {99, 30, 32}, {0, 10, 64}};
    for (const Case& c : cases) {
        apply_colour_set(m, c.index);
        EXPECT_EQ(m.textures[1].rgba[0], c.grey) << c.index;
        EXPECT_EQ(m.textures[1].width, c.size) << c.index;
        // The base size stays at 64 even when the 32 x 32 set is loaded; the actual size follows
        // the file.
        EXPECT_EQ(m.textures[1].base_width, 64) << c.index;
        EXPECT_EQ(m.textures[1].flags, TEXTURE_FLAG_MASKED) << c.index;
        EXPECT_EQ(m.textures[0].rgba[0], 5) << c.index;
    }
}

TEST(ColourSets, KeptPixelsFollowEverySet)
{
    Fixture f   = fresh_fixture("keep");
    Texture mdl = mdl_texture("tex0.bmp", 256, 256);
    Texture dds = patched_dds(mdl, first_blocks(8, 8), 60);
    write_map(f, "A", 256, 256, dds.rgba);
    // Set B is solid blue and differs from the .mdl grey throughout. The mask was worked out from
    // set A, so grey in the top row after the switch shows that the stored mask is applied again
    // to the new pixels.
    write_map(f, "B", 256, 256, solid_rgba(256, 256, 0, 0, 200));
    QvxDesc desc;
    desc.params = {{"diffuseMap", "A"}, {"1diffuseMap", "B"}};
    write_qvx(f, desc);
    StudioModel m = model_with_meshes({0}, 1, 256, 256);
    apply_game_materials(m, f.model_path);
    ASSERT_EQ(m.textures.size(), 2u);
    apply_colour_set(m, 1);
    const Texture& t = m.textures[1];
    EXPECT_EQ(t.rgba[0], 100);                 // kept block: .mdl grey
    EXPECT_EQ(t.rgba[32 * 256 * 4 + 2], 200);  // block (0, 1): set B's blue
}

TEST(ColourSets, GrowthBeyondTheBudgetKeepsTheOldPixels)
{
    // Eight 8x8 textures whose colour set 2 is one 64x64 DDS file: with room
    // for two and a half of them beside what the caller holds, the first two
    // take the new pixels and the rest keep theirs.
    const fs::path dir = fs::temp_directory_path() / ("brakmar_colour_budget_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string big = (dir / "big.dds").string(), small = (dir / "small.dds").string();
    ASSERT_TRUE(write_fixture_bytes(big, make_dds_solid(64, 64, 250, 0, 0)));
    ASSERT_TRUE(write_fixture_bytes(small, make_dds_solid(8, 8, 0, 250, 0)));
    StudioModel model;
    for (int k = 0; k < 8; k++) {
        Texture t;
        t.name  = "t" + std::to_string(k);
        t.width = t.height = 8;
        t.rgba.assign(8 * 8 * 4, 7);
        t.colour_set_paths = {small, big};
        model.textures.push_back(t);
    }
    // Extra bytes for one texture going from 8 x 8 to 64 x 64: 16384 - 256 = 16128. Room for two
    // and a half is 40320, which leaves 8064 after two textures, too little for a third.
    const uint64_t growth = 64 * 64 * 4 - 8 * 8 * 4;
    struct Case {
        uint64_t room;
        size_t grown;
    };
    const Case cases[] = {{0, 0}, {growth, 1}, {growth * 5 / 2, 2}, {growth * 8, 8}};
    for (const Case& c : cases) {
        StudioModel m = model;
        // The last argument is what the caller already holds. It is chosen so that this amount,
        // the model and c.room add up to exactly MEMORY_BUDGET. Indices start at zero, so 1 picks
        // the big file that the comments here call colour set 2.
        apply_colour_set(m, 1, MEMORY_BUDGET - studio_model_bytes(m) - c.room);
        size_t grown = 0;
        for (const Texture& t : m.textures) {
            if (t.width == 64) {
                grown++;
                EXPECT_EQ(t.rgba[0], 250);
            } else {
                EXPECT_EQ(t.rgba, std::vector<uint8_t>(8 * 8 * 4, 7));  // untouched
            }
        }
        EXPECT_EQ(grown, c.grown) << c.room;
        EXPECT_EQ(m.textures[0].width == 64, c.grown > 0);  // in texture order
        // Colour set 1 (same size) needs no room.
        apply_colour_set(m, 0, MEMORY_BUDGET - studio_model_bytes(m));
        for (const Texture& t : m.textures)
            if (t.width == 8) {
                EXPECT_EQ(t.rgba[1], 250) << c.room;
            }
    }
    fs::remove_all(dir);
}
