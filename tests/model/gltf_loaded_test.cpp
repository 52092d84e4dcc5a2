// gltf_loaded_test.cpp - export_glb of models written by the synthetic studio
// writer and read back by load_studio_model: body choices, skins and the
// in-place switch, every file through the Khronos validator and
// tests/tools/glb_check.py.
#include "model/gltf.h"
#include "model/studio_reader.h"

#include "export_checks.h"
#include "tests/common/crafted_models.h"
#include "tests/common/studio_writer.h"

#include <gtest/gtest.h>

using namespace export_checks;

namespace {

// The simple cube with a second body part: submodel 0 without meshes,
// submodel 1 a smaller cube on the head bone.
StudioDesc make_two_part_desc()
{
    StudioDesc desc = make_simple_model_desc();
    DescSubmodel none;
    none.name        = "none";
    // The hat starts as a copy of the cube, so it keeps the cube's meshes and with them the same
    // skin references. That is why the cases below expect the same textures with or without the
    // body.
    DescSubmodel hat = desc.body_parts[0].submodels[0];
    hat.name         = "hat";
    for (Float3& v : hat.vertices) v = Float3{v.x * 0.3f, v.y * 0.3f, v.z * 0.3f};
    // Vertices and normals each need one bone entry. Index 2 is the last of the model's three
    // bones.
    hat.vertex_bones.assign(hat.vertices.size(), 2);
    hat.normal_bones.assign(hat.normals.size(), 2);
    DescBodyPart part;
    part.name      = "hat";
    // The order gives the choices their meaning: 0 shows nothing for this part and 1 shows the
    // hat.
    part.submodels = {none, hat};
    desc.body_parts.push_back(part);
    return desc;
}

TEST(ExportLoadedModel, ChoicesSkinsAndInPlace)
{
    const std::string dir = scratch_dir("gltf_loaded");
    const std::string mdl = dir + "/cube.mdl";
    ASSERT_TRUE(write_studio_model(mdl, make_two_part_desc()));
    StudioModel model;
    ASSERT_TRUE(load_studio_model(model, mdl, true)) << model.error;
    // The hat hangs on bone 2, so a different bone count would change what the cases test.
    ASSERT_EQ(model.bones.size(), 3u);
    ASSERT_EQ(model.sequences.size(), 2u);

    // Choices go by body part, and -1 leaves that part out. Skin 1 swaps texture 0 for texture 1
    // and leaves texture 2 alone, hence {1, 2}. Skin 7 has no family and must give the textures of
    // skin 0.
    const struct {
        const char* label;
        std::vector<int32_t> choices;
        int32_t skin;
        bool in_place;
        std::vector<int> textures;  // exported, in texture order
    } cases[] = {
        {"defaults", {}, 0, false, {0, 2}},
        {"hat and skin 1", {0, 1}, 1, true, {1, 2}},
        {"hat only", {-1, 1}, 0, true, {0, 2}},
        {"skin beyond the families", {0, 1}, 7, false, {0, 2}},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A folder per case keeps the expectations written for one export away from those of the
        // next.
        const std::string case_dir = dir + "/case" + std::to_string(i++);
        std::filesystem::create_directories(case_dir);
        const std::string path = case_dir + "/cube.glb";
        std::string error;
        ASSERT_TRUE(export_glb(model, c.choices, c.skin, path, &error, c.in_place)) << c.label << ": " << error;
        // The validator judges the format alone; the second check compares the file with the model
        // it came from, so a valid file with wrong contents still fails.
        const CommandResult v = validate_glb(shell_quote(path));
        EXPECT_EQ(v.status, 0) << c.label << "\n" << v.output;
        const CommandResult g = glb_check(path, write_glb_expectations(model, c.textures, c.in_place, case_dir));
        EXPECT_EQ(g.status, 0) << c.label << "\n" << g.output;

        // The same choices in an ExportOptions record: the same bytes.
        ExportOptions options;
        options.body_choices          = c.choices;
        options.skin                  = c.skin;
        options.in_place              = c.in_place;
        const std::string record_path = case_dir + "/cube_options.glb";
        // A marker instead of an empty string, so that a successful export clearing or filling the
        // detail would show.
        std::string detail            = "untouched";
        ASSERT_TRUE(export_glb(model, options, record_path, &error, &detail)) << c.label << ": " << error;
        EXPECT_EQ(read_bytes(record_path), read_bytes(path)) << c.label;
        EXPECT_EQ(detail, "untouched") << c.label;
    }
}

TEST(ExportLoadedModel, DefaultOptionsAreThePlainExport)
{
    const std::string dir = scratch_dir("gltf_loaded_defaults");
    const std::string mdl = dir + "/cube.mdl";
    ASSERT_TRUE(write_studio_model(mdl, make_two_part_desc()));
    StudioModel model;
    ASSERT_TRUE(load_studio_model(model, mdl, true)) << model.error;
    // Spells out what the default record has to mean: no body choices, skin 0 and in-place on. A
    // changed default that alters the output makes the two files differ.
    ASSERT_TRUE(export_glb(model, {}, 0, dir + "/plain.glb", nullptr, true));
    ASSERT_TRUE(export_glb(model, ExportOptions(), dir + "/options.glb", nullptr));
    EXPECT_EQ(read_bytes(dir + "/options.glb"), read_bytes(dir + "/plain.glb"));

    // A failure keeps its text; only the size limit has a detail to add.
    std::string error, detail;
    // The folder "missing" is never created, so opening the output file fails.
    EXPECT_FALSE(export_glb(model, ExportOptions(), dir + "/missing/x.glb", &error, &detail));
    EXPECT_EQ(error, "cannot write " + dir + "/missing/x.glb");
    EXPECT_EQ(detail, "");
}

TEST(ExportLoadedModel, OverTheSizeLimitKeepsTheWriteTextAndNamesTheCause)
{
    const std::string dir = scratch_dir("gltf_size_limit");
    // The two counts lie on either side of the limit: two sequences still fit, a third goes over.
    const struct {
        uint32_t sequences;
        bool fits;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        const StudioModel model = oversized_glb_model(c.sequences);
        const std::string path  = dir + "/over" + std::to_string(c.sequences) + ".glb";
        std::string error, detail;
        if (c.fits) {  // planned only: a path that cannot be opened stops it before any byte
            // The export fails in this case as well, so the return value alone cannot tell the
            // sides apart; the empty detail shows that the size was accepted.
            EXPECT_FALSE(export_glb(model, ExportOptions(), dir + "/missing/x.glb", &error, &detail));
            EXPECT_EQ(detail, "") << c.sequences;
            continue;
        }
        EXPECT_FALSE(export_glb(model, ExportOptions(), path, &error, &detail));
        EXPECT_EQ(error, "cannot write " + path);
        // rfind with position 0 matches only at the start, which makes this a prefix test. The
        // computed size itself is left open here.
        EXPECT_EQ(detail.rfind("the .glb file would be ", 0), 0u) << detail;
        EXPECT_NE(detail.find(" bytes, over the GLB size limit of 4294967295 bytes"), std::string::npos) << detail;
        EXPECT_FALSE(std::filesystem::exists(path)) << "refused before the file is opened";
        error.clear();
        // This overload has no detail parameter, so a caller gets only the general write error.
        EXPECT_FALSE(export_glb(model, {}, 0, path, &error, true));  // the positional form: the same text
        EXPECT_EQ(error, "cannot write " + path);
    }
}

TEST(ExportLoadedModel, SizeLimitDetailNamesTheSize)
{
    // The total length in a GLB header is a 32-bit field, so 4294967295 is the largest size it can
    // state. That exact size still gives no text, and one byte more does. The cast in the last
    // case comes before the shift so that 5 * 4294967296 = 21474836480 is computed in 64 bits.
    const struct {
        uint64_t bytes;
        const char* detail;
    } cases[] = {
        {0, ""},
        {GLB_MAX_FILE_BYTES, ""},
        {GLB_MAX_FILE_BYTES + 1,
         "the .glb file would be 4294967296 bytes, over the GLB size limit of 4294967295 bytes"},
        {static_cast<uint64_t>(5) << 32,
         "the .glb file would be 21474836480 bytes, over the GLB size limit of 4294967295 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(glb_size_limit_detail(c.bytes), c.detail) << c.bytes;
}

TEST(ExportLoadedModel, QuadModelWithMaskedTexture)
{
    const std::string dir = scratch_dir("gltf_loaded_quad");
    const std::string mdl = dir + "/quad.mdl";
    ASSERT_TRUE(write_studio_model(mdl, make_quad_model_desc()));
    StudioModel model;
    ASSERT_TRUE(load_studio_model(model, mdl, true)) << model.error;
    const std::string path = dir + "/quad.glb";
    ASSERT_TRUE(export_glb(model, {}, 0, path, nullptr, true));
    const GlbParts parts = parse_glb(read_bytes(path));
    EXPECT_NE(parts.json.find("\"alphaMode\":\"MASK\",\"alphaCutoff\":0.5"), std::string::npos);
    // A quarter turn of -90 degrees about x, with sin 45 = 0.70710678, which brings the model's z
    // axis up to the y axis that glTF treats as up.
    EXPECT_NE(parts.json.find("{\"name\":\"quad\",\"rotation\":[-0.70710678,0,0,0.70710678]"), std::string::npos);
    const CommandResult v = validate_glb(shell_quote(path));
    EXPECT_EQ(v.status, 0) << v.output;
    // The texture list and the in-place flag have to repeat what the export above was given, since
    // the expectations are worked out from them.
    const CommandResult g = glb_check(path, write_glb_expectations(model, {0}, true, dir));
    EXPECT_EQ(g.status, 0) << g.output;
}

}  // namespace
