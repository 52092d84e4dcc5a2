// selection_test.cpp - model selection (wrapping, resets, the idle rule, the
// colour set carried over), screenshot names and files, and the status texts
// of the single-model export.
#include "viewer/selection.h"

#include "tests/common/command.h"
#include "tests/common/crafted_models.h"
#include "tests/viewer/catalog_fixture.h"
#include "viewer/exe_folder.h"
#include "viewer/renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so a caller has to
// check the size before it reads bytes from the result.
std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies one working sequence under each given name, so the resulting models differ in sequence
// names and order alone. An empty list leaves a model without sequences.
StudioDesc desc_with_sequences(const std::vector<std::string>& names)
{
    StudioDesc desc   = make_quad_model_desc();
    // This must be a copy taken before the clear below; a reference into the vector would dangle
    // once the sequences are gone.
    DescSequence base = desc.sequences.at(0);
    desc.sequences.clear();
    for (const std::string& name : names) {
        DescSequence s = base;
        s.name         = name;
        desc.sequences.push_back(s);
    }
    return desc;
}

class SelectionTest : public FakeGlCatalogTest {
protected:
    // Places a model under tarnhold/models and appends it to the catalog.
    void add_model(ViewerState& state, const std::string& relative, const StudioDesc& desc,
                   const std::string& category = "Props and effects")
    {
        add_catalog_model(state, "tarnhold/models/" + relative, desc, category);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// select_model
// ---------------------------------------------------------------------------
TEST_F(SelectionTest, IndexWrapsAtBothEnds)
{
    ViewerState state;
    // None of these five files exists. Wrapping is decided by the index alone, so the test needs
    // no loadable model, and it shows at the same time that a failed load does not undo the
    // selection.
    for (int i = 0; i < 5; ++i)
        state.library.catalog.push_back(entry_for(game.root() + "/missing" + std::to_string(i) + ".mdl",
                                                  "tarnhold/models/missing" + std::to_string(i) + ".mdl",
                                                  "Props and effects"));
    struct Case {
        int index;
        int selected;
    };
    // Out-of-range indices go to the far end and are not reduced modulo the count. With five
    // entries -7 gives 4, where a modulo would give 3, and 99 gives 0, where a modulo would give
    // 4.
    const Case cases[] = {{-1, 4}, {5, 0}, {2, 2}, {0, 0}, {4, 4}, {-7, 4}, {99, 0}};
    for (const Case& c : cases) {
        select_model(state, c.index);
        EXPECT_EQ(state.library.selected_index, c.selected) << "index " << c.index;
        EXPECT_FALSE(state.load_error.empty()) << "a missing file still becomes the selection";
    }
}

TEST_F(SelectionTest, EmptyCatalogChangesNothing)
{
    ViewerState state;
    // Marker values: an early return leaves them as they are, while a reset or a failed load would
    // overwrite them. The selected index of a fresh state is -1, which is why -1 is expected
    // below.
    state.load_error = "kept";
    state.sequence   = 3;
    select_model(state, 0);
    select_model(state, -1);
    EXPECT_EQ(state.library.selected_index, -1);
    EXPECT_EQ(state.load_error, "kept");
    EXPECT_EQ(state.sequence, 3);
    EXPECT_EQ(fake_gl().generated.size(), 0u);
}

TEST_F(SelectionTest, ResetsPerModelChoicesAndKeepsViewSettings)
{
    ViewerState state;
    add_model(state, "props/h4b_sel_cube.mdl", make_simple_model_desc());
    // Stale values that differ from the expected results, so a reset that is left out shows up.
    // The four body choices also have to shrink or grow to one entry per body part.
    state.load_error             = "old error";
    state.body_choices           = {5, 5, 5, 5};
    state.skin                   = 1;
    state.sequence               = 1;
    state.frame                  = 6.5f;
    state.camera.yaw             = 99.0f;
    state.camera.pitch           = -40.0f;
    state.camera.distance        = 5000.0f;
    // From here on the values belong to the view and the playback, not to the model, and must come
    // through the selection unchanged.
    state.playing                = false;
    state.speed                  = 2.5f;
    state.loop                   = false;
    state.in_place               = false;
    state.view.show_grid         = false;
    state.view.wireframe         = true;
    state.view.background_colour = {0.5f, 0.6f, 0.7f};

    select_model(state, 0);

    ASSERT_EQ(state.load_error, "");
    EXPECT_EQ(state.library.selected_index, 0);
    // The name is the file name without folder and extension. Screenshot and export file names are
    // built from it.
    EXPECT_EQ(state.display_model.name, "h4b_sel_cube");
    EXPECT_EQ(state.display_model.textures.size(), state.base_model.textures.size());
    EXPECT_EQ(state.body_choices, std::vector<int32_t>(state.display_model.body_parts.size(), 0));
    EXPECT_EQ(state.skin, 0);
    EXPECT_EQ(state.sequence, 0);  // "idle"
    EXPECT_EQ(state.frame, 0.0f);
    // Framed: the camera angles are the framing defaults and the distance fits the cube.
    EXPECT_EQ(state.camera.yaw, 30.0f);
    EXPECT_EQ(state.camera.pitch, 15.0f);
    // A loose bound on purpose: 5000 was set above, so anything under 1000 shows that the distance
    // was worked out anew without tying this test to the framing formula.
    EXPECT_LT(state.camera.distance, 1000.0f);
    // Textures marked for the next frame, which uploads them: one GL name per texture with pixels.
    EXPECT_TRUE(state.gpu.textures_dirty);
    // Selection sets just the flag, so the list of GL names cannot be checked until this call has
    // run.
    upload_textures_if_dirty(state);
    ASSERT_EQ(state.gpu.gl_textures.size(), state.display_model.textures.size());
    // The two lists run in parallel. A texture of width 0 keeps its place with the name 0, so that
    // index i means the same texture in both.
    for (size_t i = 0; i < state.gpu.gl_textures.size(); ++i)
        EXPECT_EQ(state.gpu.gl_textures[i] != 0, state.display_model.textures[i].width != 0) << "texture " << i;
    // Left as they were.
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.speed, 2.5f);
    EXPECT_FALSE(state.loop);
    EXPECT_FALSE(state.in_place);
    EXPECT_FALSE(state.view.show_grid);
    EXPECT_TRUE(state.view.wireframe);
    EXPECT_EQ(state.view.background_colour.y, 0.6f);
    // Not a body: no gear.
    EXPECT_FALSE(state.gear.has_gear);
}

TEST_F(SelectionTest, StartsOnFirstSequenceNamedIdle)
{
    struct Case {
        std::vector<std::string> names;
        int32_t expected;
    };
    // The rule is the first name that contains "idle" in any letter case, or sequence 0 if there
    // is none. In the first case "IDLE_2" at index 1 wins over the later "idle1"; in the fourth
    // "id le" does not match but "xxidlexx" does.
    const Case cases[] = {
        {{"Walk", "IDLE_2", "idle1"}, 1},  {{"walk", "run"}, 0}, {{"run", "walk", "stand_Idle"}, 2},
        {{"idl", "id le", "xxidlexx"}, 2}, {{"idle"}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        ViewerState state;
        // Index 7 lies beyond all the lists above, so the fallback to 0 has to be an assignment
        // and cannot be a value left in place.
        state.sequence = 7;
        // The counter gives each model a file of its own, and the fresh state keeps it at catalog
        // index 0.
        add_model(state, "props/h4b_idle" + std::to_string(n++) + ".mdl", desc_with_sequences(c.names));
        select_model(state, 0);
        ASSERT_EQ(state.load_error, "");
        ASSERT_EQ(state.display_model.sequences.size(), c.names.size());
        EXPECT_EQ(state.sequence, c.expected) << c.names.front() << "...";
    }
}

TEST_F(SelectionTest, LoadFailureStillSelectsAndBlocksExport)
{
    ViewerState state;
    add_model(state, "props/h4b_good.mdl", make_quad_model_desc());
    // The file exists but holds eight bytes, so this covers a file that opens and fails to parse,
    // unlike the missing files of the wrapping test.
    const std::string bad = game.file("tarnhold/models/props/h4b_bad.mdl", {'I', 'D', 'S', 'T', 9, 0, 0, 0});
    state.library.catalog.push_back(entry_for(bad, "tarnhold/models/props/h4b_bad.mdl", "Props and effects"));

    // A good model goes first so that the failed load has body parts and body choices to clear.
    // From an empty state the checks below would pass even if nothing were cleared.
    select_model(state, 0);
    ASSERT_EQ(state.load_error, "");
    select_model(state, 1);
    EXPECT_EQ(state.library.selected_index, 1);
    EXPECT_FALSE(state.load_error.empty());
    EXPECT_EQ(state.load_error, state.base_model.error);
    EXPECT_TRUE(state.display_model.body_parts.empty());
    EXPECT_TRUE(state.body_choices.empty());

    // The export returns without a message while a load error stands, so the old status text has
    // to survive.
    state.status_text = "unchanged";
    export_current_model(state);
    EXPECT_EQ(state.status_text, "unchanged");

    // The next selection clears the error.
    select_model(state, 2);
    // Index 2 is one past the two entries and wraps to the good model at 0.
    EXPECT_EQ(state.library.selected_index, 0);
    EXPECT_EQ(state.load_error, "");
}

TEST_F(SelectionTest, ColourSetCarriesOverToTheNextModel)
{
    ViewerState state;
    add_model(state, "props/h4b_cs_a.mdl", make_quad_model_desc());
    add_model(state, "props/h4b_cs_b.mdl", make_simple_model_desc());
    // Set before the first selection, so the value has to survive two model changes in a row.
    state.colour_set = 3;
    select_model(state, 0);
    select_model(state, 1);
    EXPECT_EQ(state.colour_set, 3);
    // Without colour sets in the model the set changes no pixel.
    ASSERT_EQ(state.display_model.textures.size(), state.base_model.textures.size());
    for (size_t i = 0; i < state.display_model.textures.size(); ++i)
        EXPECT_EQ(state.display_model.textures[i].rgba, state.base_model.textures[i].rgba);
}

TEST_F(SelectionTest, ReselectionReplacesTheGlTextures)
{
    ViewerState state;
    add_model(state, "props/h4b_tex.mdl", make_simple_model_desc());
    select_model(state, 0);
    upload_textures_if_dirty(state);  // as the next frame does before it draws
    // A copy, because the next upload replaces the list in the state.
    const std::vector<uint32_t> first = state.gpu.gl_textures;
    select_model(state, 0);
    upload_textures_if_dirty(state);
    // The whole old list is compared, in order, so a name that is left out or deleted twice fails
    // the test.
    EXPECT_EQ(fake_gl().deleted, first);
    EXPECT_EQ(state.gpu.gl_textures.size(), first.size());
    EXPECT_NE(state.gpu.gl_textures, first);
}

TEST_F(SelectionTest, TexturesGoToGlOnceBeforeTheNextFrameDraws)
{
    ViewerState state;
    add_model(state, "props/h4b_once.mdl", make_simple_model_desc());
    select_model(state, 0);
    // Two reasons to upload fall into one frame. Both just set the same flag, so the GL work is
    // done once, when the frame begins.
    state.colour_set = 2;
    mark_textures_dirty(state);  // a colour set on top, in the same frame
    EXPECT_TRUE(fake_gl().generated.empty()) << "no GL texture work before the frame";
    EXPECT_TRUE(state.gpu.gl_textures.empty());

    upload_textures_if_dirty(state);
    EXPECT_FALSE(state.gpu.textures_dirty);
    ASSERT_EQ(state.gpu.gl_textures.size(), state.display_model.textures.size());
    size_t textured = 0;
    // Adds 1 for each non-zero name. Textures without pixels hold 0 and take no GL name, so this
    // sum is the number of names GL should have handed out.
    for (uint32_t name : state.gpu.gl_textures) textured += name != 0;
    EXPECT_GT(textured, 0u);
    EXPECT_EQ(fake_gl().generated.size(), textured) << "one upload for both changes";

    // The flag is clear by now, so this call must neither generate names nor delete the ones in
    // use.
    upload_textures_if_dirty(state);  // a frame with nothing changed
    EXPECT_EQ(fake_gl().generated.size(), textured);
    EXPECT_TRUE(fake_gl().deleted.empty());
}

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------
TEST_F(SelectionTest, ScreenshotPathNamesModelAndLocalTime)
{
    const fs::path folder = get_exe_folder() / "screenshots";
    // Eight digits, a dash and six digits, anchored at the end of the name. The part in front is
    // checked separately.
    const std::regex time_part("-[0-9]{8}-[0-9]{6}\\.png$");

    ViewerState state;
    // With no model loaded the file name starts with "viewer". The call also makes the folder,
    // which is why the folder is checked after it.
    const std::string unnamed = make_screenshot_path(state);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::path(unnamed).parent_path(), folder);
    const std::string file = fs::path(unnamed).filename().string();
    EXPECT_EQ(file.rfind("viewer-", 0), 0u) << file;
    EXPECT_TRUE(std::regex_search(file, time_part)) << file;
    // The pattern is tied to the end and the prefix to the start, so the length of 26 characters
    // rules out extra text between them.
    EXPECT_EQ(file.size(), std::string("viewer-20261219-001500.png").size());

    add_model(state, "props/h4b_shot.mdl", make_quad_model_desc());
    select_model(state, 0);
    const std::string named = fs::path(make_screenshot_path(state)).filename().string();
    // A search from the back that may begin no later than position 0 can match at the start alone,
    // which makes this a starts-with test.
    EXPECT_EQ(named.rfind("h4b_shot-", 0), 0u) << named;
    EXPECT_TRUE(std::regex_search(named, time_part)) << named;
}

TEST_F(SelectionTest, ScreenshotWritesTheViewTopRowFirst)
{
    ViewerState state;
    // Five pixels of three bytes make rows of 15 bytes, not a multiple of four. With GL's default
    // pack alignment of 4 each row would be padded to 16 bytes and the picture would shear, hence
    // the check for alignment 1 below.
    state.scratch.viewport_width  = 5;
    state.scratch.viewport_height = 3;
    const std::string path        = (get_exe_folder() / "screenshots" / "h4b_selection_test_shot.png").string();
    // The path is noted before the file is made, so an assertion that ends the test early still
    // leaves it on the list.
    written.push_back(path);
    // Saving does not create the folder; a path in a missing folder fails, as a later test shows.
    fs::create_directories(fs::path(path).parent_path());

    ASSERT_TRUE(save_screenshot(state, path));
    EXPECT_EQ(fake_gl().read_pixel_calls, 1);
    EXPECT_EQ(fake_gl().pack_alignment, 1);

    // PIL reads the file back: row 0 of the image is the last row GL returned.
    const CommandResult pil =
        run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                    "print(im.mode, im.size[0], im.size[1]); "
                    "print(' '.join('%d' % v for y in range(im.size[1]) for x in range(im.size[0]) "
                    "for v in im.getpixel((x, y))))\" " +
                    shell_quote(path));
    ASSERT_EQ(pil.status, 0) << pil.output;
    const std::string& out = pil.output;

    // Built in the layout of the two Python prints: a header line, then all channel values
    // separated by spaces with a line break after the last one.
    std::string expected = "RGB 5 3\n";
    // GL returns the bottom row first, so image row 0 is compared with GL row 2, row 1 with row 1
    // and row 2 with row 0.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                expected += std::to_string(fake_gl_pixel(x, 2 - y, c)) + ((y == 2 && x == 4 && c == 2) ? "\n" : " ");
    EXPECT_EQ(out, expected);
}

TEST_F(SelectionTest, EmptyViewportWritesNoFile)
{
    const std::string path = (get_exe_folder() / "screenshots" / "h4b_selection_test_empty.png").string();
    written.push_back(path);
    fs::create_directories(fs::path(path).parent_path());
    struct Case {
        int32_t width, height;
    };
    // One zero side is enough to refuse, and a negative side must be refused before it turns into
    // a huge unsigned buffer size.
    const Case cases[] = {{0, 0}, {0, 10}, {10, 0}, {-5, 10}, {10, -1}};
    for (const Case& c : cases) {
        ViewerState state;
        state.scratch.viewport_width  = c.width;
        state.scratch.viewport_height = c.height;
        EXPECT_FALSE(save_screenshot(state, path)) << c.width << "x" << c.height;
        EXPECT_FALSE(fs::exists(path)) << c.width << "x" << c.height;
    }
    // The size is checked before GL is asked for pixels, so no read happens in any of the five
    // cases.
    EXPECT_EQ(fake_gl().read_pixel_calls, 0);
}

TEST_F(SelectionTest, ScreenshotFailsWithoutContextOrWritableFile)
{
    ViewerState state;
    state.scratch.viewport_width  = 4;
    state.scratch.viewport_height = 4;
    // GL is still installed here, so the missing folder is the one cause of failure. After the
    // uninstall below it is the other way round: the folder exists and GL is gone.
    EXPECT_FALSE(save_screenshot(state, game.root() + "/no/such/folder/shot.png"));
    FakeGl::uninstall();
    const std::string path = game.root() + "/shot.png";
    EXPECT_FALSE(save_screenshot(state, path));
    EXPECT_FALSE(fs::exists(path));
}

// ---------------------------------------------------------------------------
// Export of the shown model
// ---------------------------------------------------------------------------
TEST_F(SelectionTest, ExportsFolderIsCreatedBesideTheProgram)
{
    const std::string folder = get_exports_folder();
    // Compared as paths, because one side is a string and the other is joined from parts.
    EXPECT_EQ(fs::path(folder), get_exe_folder() / "exports");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SelectionTest, ExportReportsOutcomeOnTheStatusLine)
{
    ViewerState state;
    add_model(state, "props/h4b_export_ok.mdl", make_simple_model_desc());
    select_model(state, 0);
    ASSERT_EQ(state.load_error, "");
    const std::string path = (get_exe_folder() / "exports" / "h4b_export_ok.glb").string();
    written.push_back(path);

    export_current_model(state);
    EXPECT_EQ(state.status_text, "Exported " + path);
    // Kept for the comparison after the failed export further down.
    const std::vector<uint8_t> bytes = read_file(path);
    // A GLB header is 12 bytes long. The assertion stops the test here on a short file, before
    // four bytes are taken from it.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");

    // A model without bones cannot be exported; the file is not touched.
    testing::internal::CaptureStderr();
    // Just the shown copy is damaged; the base model stays whole and is used to restore it for the
    // next step.
    state.display_model.bones.clear();
    export_current_model(state);
    EXPECT_EQ(state.status_text, "Export failed: model has no bones");
    // The refusal comes before the output file is opened, so the earlier export is still there
    // byte for byte.
    EXPECT_EQ(read_file(path), bytes);

    // Every body part hidden: nothing to export.
    state.display_model = state.base_model;
    // A choice of -1 hides a body part.
    state.body_choices.assign(state.display_model.body_parts.size(), -1);
    export_current_model(state);
    EXPECT_EQ(state.status_text, "Export failed: nothing to export (no triangles)");
    // One capture spans both refusals above. It has to be read out before the next one starts,
    // since captures of standard error cannot be nested.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the status line says it all";

    // Over the GLB size limit: the status line keeps the write failure, standard error adds the cause.
    state.display_model    = oversized_glb_model(3);
    // The replaced model brings its own body part, so the choices are set again to show its first
    // submodel.
    state.body_choices     = {0};
    const std::string over = (get_exe_folder() / "exports" / "oversized.glb").string();
    testing::internal::CaptureStderr();
    export_current_model(state);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.status_text, "Export failed: cannot write " + over);
    // GLB stores the total length in 32 bits, hence the limit of 2^32 - 1 = 4294967295. The size
    // itself is not pinned, just the text around it.
    EXPECT_EQ(err.rfind("the .glb file would be ", 0), 0u) << err;
    EXPECT_NE(err.find(" bytes, over the GLB size limit of 4294967295 bytes\n"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(over));
}

TEST_F(SelectionTest, ExportWithoutSelectionDoesNothing)
{
    ViewerState state;
    // A name alone must not be enough for an export. Even a refusal with a message would show,
    // since it would replace the status text.
    state.display_model.name = "h4b_never_written";
    state.status_text        = "before";
    export_current_model(state);
    EXPECT_EQ(state.status_text, "before");
    EXPECT_FALSE(fs::exists(get_exe_folder() / "exports" / "h4b_never_written.glb"));
}
