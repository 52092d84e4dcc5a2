// export_cli_test.cpp - the files that `BrakmarModelViewer --export` and
// `--export-all` write, run as a real process on a synthetic game folder:
// every .glb passes the Khronos validator and the structural checks of
// tests/tools/glb_check.py (bones, inverse bind matrices, animations,
// in-place root motion, image pixels).
#include "model/gltf.h"
#include "model/studio_reader.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "tests/model/export_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace export_checks;
namespace fs = std::filesystem;

namespace {

// The dummy SDL drivers let the program start on a machine without a display or sound device. args
// goes into the shell command as it stands, so callers pass every path through shell_quote first.
CommandResult run_viewer(const std::string& args)
{
    return run_command("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shell_quote(BRAKMAR_VIEWER_EXE) + " " + args);
}

// The cube with a second body part and a model without bones.
struct ExportGame {
    // The folder must outlive every run and every load: the strings below are paths of files in
    // it.
    TempGameFolder game;
    std::string cube, quad, crate;

    // One model goes into each of three game folders plus a second one in tarnhold, so the export
    // has to walk several folders. The path of empty.mdl is not kept, because no test loads it: it
    // only has to leave no .glb behind.
    ExportGame()
    {
        cube                                = game.model("tarnhold/models/player/cube.mdl", make_simple_model_desc());
        quad                                = game.model("tarnhold/models/props/quad.mdl", make_quad_model_desc());
        StudioDesc crate_desc               = make_simple_model_desc();
        // Sequence 1 moves along all three axes, which gives the in-place check of the crate
        // motion on each axis to look at. The description must have at least two sequences for
        // this index.
        crate_desc.sequences[1].motion_type = MOTION_X | MOTION_Y | MOTION_Z;
        crate                               = game.model("quellmark/models/crate.mdl", crate_desc);
        StudioDesc no_bones                 = make_quad_model_desc();
        no_bones.bones.clear();
        no_bones.sequences.clear();
        game.model("ferrowind/models/empty.mdl", no_bones);
    }
};

// EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. After a
// failed load the test is marked as failed but goes on with whatever the model holds.
StudioModel load(const std::string& path)
{
    StudioModel model;
    EXPECT_TRUE(load_studio_model(model, path, true)) << path << ": " << model.error;
    return model;
}

// Exported textures of a model exported with skin 0 and default choices:
// every texture that a mesh of submodel 0 resolves to, in texture order.
std::vector<int> exported_textures(const StudioModel& model, int skin)
{
    // One flag per texture removes duplicates and gives ascending order: meshes that resolve to 2,
    // 0 and 2 yield {0, 2}.
    std::vector<bool> used(model.textures.size(), false);
    for (const BodyPart& part : model.body_parts)
        if (!part.submodels.empty())
            for (const Mesh& mesh : part.submodels[0].meshes) {
                // The same mesh can resolve to another texture under another skin, so the caller
                // must pass the skin the program exported with. A negative result is skipped, as
                // the cast to size_t would turn it into a huge index.
                const int t = resolve_skin_texture(model, mesh.skin_ref, skin);
                if (t >= 0) used[static_cast<size_t>(t)] = true;
            }
    std::vector<int> out;
    // A texture of width 0 is left out even when a mesh uses it, so the checker does not expect an
    // image for it.
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i] && model.textures[i].width > 0) out.push_back(static_cast<int>(i));
    return out;
}

// Each case sends one export through two checks: the validator judges the file alone, glb_check
// compares it with the source model. in_place and skin repeat by hand what extra asks of the
// program, so a new case must keep them in step.
TEST(ExportCli, OneModelInPlaceAndWithRootMotion)
{
    ExportGame g;
    ASSERT_TRUE(g.game.ok);
    const std::string dir  = scratch_dir("export_cli_one");
    const StudioModel cube = load(g.cube);
    const struct {
        const char* label;
        const char* extra;
        bool in_place;
        int skin;
    } cases[] = {
        {"in place", "", true, 0},
        {"root motion", " --root-motion", false, 0},
        {"skin 1", " --skin 1", true, 1},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Case folders case0, case1 and case2 keep the expectation files of one run from mixing
        // with those of the next.
        const std::string case_dir = dir + "/case" + std::to_string(i++);
        fs::create_directories(case_dir);
        const std::string out = case_dir + "/cube.glb";
        const CommandResult r =
            run_viewer("--game " + shell_quote(g.game.root()) + " --model cube --export " + shell_quote(out) + c.extra);
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.output;
        EXPECT_NE(r.output.find("exported " + out), std::string::npos) << r.output;
        const CommandResult v = validate_glb(shell_quote(out));
        EXPECT_EQ(v.status, 0) << c.label << "\n" << v.output;
        // The expectations are built from the .mdl as loaded here, not from the exported file, so
        // an error in the export cannot hide itself.
        const CommandResult k =
            glb_check(out, write_glb_expectations(cube, exported_textures(cube, c.skin), c.in_place, case_dir));
        EXPECT_EQ(k.status, 0) << c.label << "\n" << k.output;
    }
}

TEST(ExportCli, AllModelsPassTheValidator)
{
    ExportGame g;
    ASSERT_TRUE(g.game.ok);
    const std::string out = scratch_dir("export_cli_all");
    const CommandResult r = run_viewer("--game " + shell_quote(g.game.root()) + " --export-all " + shell_quote(out));
    ASSERT_EQ(r.status, 0) << r.output;

    // Collects all paths, each quoted and led by a space, so that one validator call covers the
    // whole export.
    std::string files;
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".glb") {
            files += " " + shell_quote(entry.path().string());
            names.push_back(entry.path().filename().string());
        }
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"crate.glb", "cube.glb", "quad.glb"}));  // no file for the model without bones
    // The EXPECT above does not stop the test; without this check the validator could be started
    // with no file at all.
    ASSERT_FALSE(files.empty());
    const CommandResult v = validate_glb(files);
    EXPECT_EQ(v.status, 0) << v.output;

    // The structure of each against its source model (in place, skin 0).
    const struct {
        std::string source;
        const char* name;
    } models[] = {{g.cube, "cube.glb"}, {g.quad, "quad.glb"}, {g.crate, "crate.glb"}};
    for (const auto& m : models) {
        // The search goes by file name alone, which works because the three names differ across
        // the game folders. An empty result means the file was not written.
        std::string found;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.path().filename() == m.name) found = entry.path().string();
        ASSERT_FALSE(found.empty()) << m.name;
        const StudioModel model     = load(m.source);
        // The expectations go to a scratch folder of their own, one per model, and not into the
        // export folder that the loop searches.
        const std::string check_dir = scratch_dir(std::string("export_cli_all_check_") + m.name);
        const CommandResult k =
            glb_check(found, write_glb_expectations(model, exported_textures(model, 0), true, check_dir));
        EXPECT_EQ(k.status, 0) << m.name << "\n" << k.output;
    }
}

}  // namespace

// The headless run sets its own allocator up; the bytes it writes must be
// those of the library export of the same model, small and large.
TEST(ExportCli, BytesMatchTheLibraryExport)
{
    ExportGame g;
    ASSERT_TRUE(g.game.ok);
    // Must be written before the program runs, which finds it by the name big in the same game
    // folder as the cube.
    const std::string big = g.game.model("tarnhold/models/big.mdl", make_large_model_desc(2, 2, 256));
    ASSERT_FALSE(big.empty());
    const std::string dir = scratch_dir("export_cli_bytes");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"cube", g.cube}, {"big", big}};
    for (const auto& c : cases) {
        const std::string cli_out = dir + "/" + c.name + "_cli.glb";
        const std::string lib_out = dir + "/" + c.name + "_lib.glb";
        // The name both selects the model and forms the output names. It enters the command
        // unquoted, so it has to stay a plain word.
        const CommandResult r     = run_viewer("--game " + shell_quote(g.game.root()) + " --model " + c.name +
                                               " --export " + shell_quote(cli_out));
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
        const StudioModel model = load(c.path);
        std::string error;
        // Default options stand for a command line without further switches. If the defaults of
        // the program and the library drift apart, the comparison below fails.
        ASSERT_TRUE(export_glb(model, ExportOptions(), lib_out, &error)) << error;
        // cmp returns 0 only for identical files; otherwise its output, shown on failure, tells
        // where they first differ.
        const CommandResult same = run_command("cmp " + shell_quote(cli_out) + " " + shell_quote(lib_out));
        EXPECT_EQ(same.status, 0) << c.name << "\n" << same.output;
    }
}
