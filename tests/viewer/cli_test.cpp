// cli_test.cpp - the viewer program's command line, game-root discovery and
// headless roads, run as a real process: the usage line, every candidate
// place of the game root, the no-root message, --model lookup, load and
// export error texts, and the --export-all summary line.
//
// The program is copied into a private temporary tree for every test, so no
// game folder beside or above the build folder can be found by accident.
// The export cases write synthetic models (tests/common/studio_writer.h);
// what the exported files hold is the glTF tests' business: here only the
// messages, statuses, which files appear and whether two exports differ.

#include "tests/common/command.h"
#include "tests/common/dds_writer.h"
#include "tests/common/qvx_writer.h"
#include "tests/common/studio_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const USAGE         = "see the top of viewer / README for options\n";
const char* const NO_ROOT       = "game files not found (run build.bat first, or pass --game DIR)\n";
const char* const WINDOW_MODULE = "brakmar_window.so";

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A game root: tarnhold/models with `models` empty .mdl files (they are
// listed but never load).
void make_root(const fs::path& root, int models)
{
    fs::create_directories(root / "tarnhold" / "models");
    for (int i = 0; i < models; ++i) write_bytes(root / "tarnhold" / "models" / ("m" + std::to_string(i) + ".mdl"), "");
}

// The 244-byte header of a studio model with the given magic, version and
// bone count; the rest zero.
std::string studio_header(const char* magic, int32_t version, uint32_t bones)
{
    std::string h(244, '\0');
    h.replace(0, 4, magic, 4);
    std::memcpy(&h[4], &version, 4);
    std::memcpy(&h[140], &bones, 4);
    return h;
}

class ViewerCli : public ::testing::Test {
protected:
    fs::path tmp;
    fs::path exe;   // copy of the program in tmp/bin
    fs::path home;  // a current folder with nothing in it

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tmp              = fs::temp_directory_path() / ("brakmar_cli_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(tmp);
        fs::create_directories(tmp / "bin");
        fs::create_directories(tmp / "home");
        home = tmp / "home";
        exe  = tmp / "bin" / "BrakmarModelViewer";
        fs::copy_file(BRAKMAR_VIEWER_EXE, exe);
        copy_window_module(tmp / "bin");
    }

    // The window module, where the build makes one, goes beside the copy.
    static void copy_window_module(const fs::path& folder)
    {
        std::error_code ec;
        const fs::path module = fs::path(BRAKMAR_VIEWER_EXE).parent_path() / WINDOW_MODULE;
        if (fs::exists(module, ec)) fs::copy_file(module, folder / WINDOW_MODULE, ec);
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    RunResult run(const std::vector<std::string>& args, const fs::path& cwd = fs::path(),
                  const fs::path& program = fs::path(), const std::string& env = "")
    {
        const fs::path out = tmp / "stdout.txt";
        const fs::path err = tmp / "stderr.txt";
        std::string cmd    = "cd " + shell_quote((cwd.empty() ? home : cwd).string()) + " && " + env + " " +
                          shell_quote((program.empty() ? exe : program).string());
        for (const std::string& a : args) cmd += " " + shell_quote(a);
        cmd += " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string()) + " </dev/null";
        RunResult r;
        const int raw = std::system(cmd.c_str());
        r.status      = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out         = read_text(out);
        r.err         = read_text(err);
        return r;
    }

    // The summary line of --export-all for catalog size n.
    std::string summary(int written, int n, const std::string& folder)
    {
        return "exported " + std::to_string(written) + " of " + std::to_string(n) + " models to " + folder + "\n";
    }
};

//-----------------------------------------------------------------------------
// Usage line
//-----------------------------------------------------------------------------

TEST_F(ViewerCli, HelpPrintsUsageAndEndsWithoutSearching)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"--help", "--export-all", "out"},  // words after it are not read
        {"--export-all", "out", "--help"},  // options before it have no effect
        {"--game", "/nonexistent", "--export", "x.glb", "-h", "--bogus"},
        {"bare", "--model", "m", "--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, USAGE);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(fs::exists(home / "out"));
}

TEST_F(ViewerCli, HelpAsAnOptionValueIsThatValue)
{
    // --game takes --help as its folder: nothing is found, no usage line.
    for (const char* word : {"--help", "-h"}) {
        const RunResult r = run({"--game", word, "--export-all", "out"});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, "") << word;
        EXPECT_EQ(r.err, NO_ROOT) << word;
    }
    // --model takes it: the model is looked up by that name.
    make_root(tmp / "g", 1);
    const RunResult r = run({"--game", (tmp / "g").string(), "--export", "x.glb", "--model", "--help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "model --help not found\n");
}

//-----------------------------------------------------------------------------
// No game root
//-----------------------------------------------------------------------------

TEST_F(ViewerCli, NoGameRootEndsBothHeadlessRoadsWithStatusOne)
{
    fs::create_directories(tmp / "empty" / "tarnhold");  // lacks models
    const std::vector<std::vector<std::string>> cases = {
        {"--export-all", "out"},
        {"--export", "x.glb", "--model", "m0"},
        {"--game", (tmp / "empty").string(), "--export-all", "out"},
        {(tmp / "nonexistent").string(), "--export", "x.glb"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, NO_ROOT);
    }
    EXPECT_FALSE(fs::exists(home / "out"));
    EXPECT_FALSE(fs::exists(home / "x.glb"));
}

//-----------------------------------------------------------------------------
// Game-root discovery
//-----------------------------------------------------------------------------

// Each candidate place gets a root with its own number of models; the
// summary line tells which one was taken.
TEST_F(ViewerCli, GameFolderCandidatesInOrder)
{
    const fs::path g = tmp / "g";
    struct Case {
        const char* name;
        std::vector<fs::path> roots;  // roots[i] gets i + 1 models
        int expected;                 // models of the root that must win
    };
    const std::vector<Case> cases = {
        {"folder itself", {g}, 1},
        {"brakmar2/linux", {g / "brakmar2" / "linux"}, 1},
        {"game/brakmar2/linux", {g / "game" / "brakmar2" / "linux"}, 1},
        {"itself before brakmar2/linux", {g, g / "brakmar2" / "linux"}, 1},
        {"brakmar2/linux before game/...", {g / "game" / "brakmar2" / "linux", g / "brakmar2" / "linux"}, 2},
        {"game folder before the program's", {tmp / "bin" / "game" / "brakmar2" / "linux", g}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(g);
        fs::remove_all(tmp / "bin" / "game");
        for (size_t i = 0; i < c.roots.size(); ++i) make_root(c.roots[i], static_cast<int>(i) + 1);
        const std::string out = (tmp / "out").string();
        const RunResult r     = run({"--game", g.string(), "--export-all", out});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, summary(0, c.expected, out));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ViewerCli, StandardPlacesBesideAboveProgramAndCurrentFolder)
{
    // Program in tmp/a/b/bin: beside it, one and two levels up, then the
    // current folder.
    fs::create_directories(tmp / "a" / "b" / "bin");
    const fs::path program = tmp / "a" / "b" / "bin" / "BrakmarModelViewer";
    fs::copy_file(exe, program);
    const fs::path cwd    = tmp / "cwd";
    const fs::path beside = tmp / "a" / "b" / "bin" / "game" / "brakmar2" / "linux";
    const fs::path up1    = tmp / "a" / "b" / "game" / "brakmar2" / "linux";
    const fs::path up2    = tmp / "a" / "game" / "brakmar2" / "linux";
    const fs::path here   = cwd / "game" / "brakmar2" / "linux";
    make_root(beside, 1);
    make_root(up1, 2);
    make_root(up2, 3);
    make_root(here, 4);
    const std::string out                             = (tmp / "out").string();
    const std::vector<std::pair<fs::path, int>> order = {{beside, 1}, {up1, 2}, {up2, 3}, {here, 4}};
    for (const auto& [root, models] : order) {
        SCOPED_TRACE(root.string());
        const RunResult r = run({"--export-all", out}, cwd, program);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, summary(0, models, out));
        fs::remove_all(root / "tarnhold" / "models");  // next place takes over
    }
    const RunResult none = run({"--export-all", out}, cwd, program);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, NO_ROOT);
}

TEST_F(ViewerCli, FailedGameFolderFallsBackToStandardPlaces)
{
    make_root(tmp / "bin" / "game" / "brakmar2" / "linux", 2);
    fs::create_directories(tmp / "g" / "tarnhold");  // exists, lacks models
    const std::string out = (tmp / "out").string();
    for (const std::string& g : {(tmp / "g").string(), (tmp / "missing").string()}) {
        const RunResult r = run({"--game", g, "--export-all", out});
        EXPECT_EQ(r.status, 0) << g;
        EXPECT_EQ(r.out, summary(0, 2, out)) << g;
    }
}

TEST_F(ViewerCli, BareWordsAndRepeatedGameOptions)
{
    make_root(tmp / "one", 1);
    make_root(tmp / "two", 2);
    const std::string one = (tmp / "one").string();
    const std::string two = (tmp / "two").string();
    const std::string out = (tmp / "out").string();
    struct Case {
        std::vector<std::string> args;
        int models;  // 0 = no root
    };
    const std::vector<Case> cases = {
        {{one}, 1},
        {{one, two}, 1},            // the second bare word is ignored
        {{"--game", one, two}, 1},  // a bare word after --game is ignored
        {{two, "--game", one}, 1},  // --game replaces the bare word
        {{"--game", two, "--game", one}, 1},
        {{"-x", one}, 1},  // unknown option; the word after it stands alone
        {{"--bogus", "--game", one}, 1},
        {{one, "--game"}, 0},  // --game last: empty text drops the bare word
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--export-all", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        SCOPED_TRACE(c.args.front() + " ... (" + std::to_string(c.args.size()) + " words)");
        if (c.models == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, NO_ROOT);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, summary(0, c.models, out));
        }
    }
}

// The root is stored weakly canonical: a relative game folder and a link
// show up resolved in the paths the loader reports.
TEST_F(ViewerCli, RootIsStoredResolved)
{
    const fs::path real = tmp / "data" / "game" / "brakmar2" / "linux";
    make_root(real, 1);
    fs::create_symlink(tmp / "data", tmp / "link");
    fs::create_directories(tmp / "work");
    const std::string expected =
        "cannot read " + (fs::canonical(real) / "tarnhold" / "models" / "m0.mdl").string() + "\n";
    const std::vector<std::pair<std::string, fs::path>> cases = {
        {(tmp / "link").string(), home},                  // link to the game folder
        {"../link/game/./brakmar2/linux", tmp / "work"},  // relative, with dot components
        {"../data", tmp / "work"},
    };
    for (const auto& [game, cwd] : cases) {
        const RunResult r = run({"--game", game, "--export", "x.glb", "--model", "m0"}, cwd);
        EXPECT_EQ(r.status, 1) << game;
        EXPECT_EQ(r.err, expected) << game;
    }
    // The program folder reached through a link: the root is still found
    // beside the real program file.
    make_root(tmp / "bin" / "game" / "brakmar2" / "linux", 3);
    fs::create_directories(tmp / "elsewhere");
    fs::create_symlink(exe, tmp / "elsewhere" / "viewer");
    const std::string out = (tmp / "out").string();
    const RunResult r     = run({"--export-all", out}, home, tmp / "elsewhere" / "viewer");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(0, 3, out));
}

//-----------------------------------------------------------------------------
// --model lookup and load errors through --export
//-----------------------------------------------------------------------------

TEST_F(ViewerCli, ModelLookupByRelativePathOrStem)
{
    const fs::path root = tmp / "g";
    fs::create_directories(root / "tarnhold" / "models");
    write_bytes(root / "tarnhold" / "models" / "player" / "Hero" / "Hero.mdl", "");
    write_bytes(root / "quellmark" / "models" / "hero.mdl", "");
    const std::string g     = root.string();
    const std::string canon = fs::canonical(root).string();
    struct Case {
        std::string model;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"Hero", "cannot read " + canon + "/tarnhold/models/player/Hero/Hero.mdl\n"},
        {"tarnhold/models/player/Hero/Hero.mdl", "cannot read " + canon + "/tarnhold/models/player/Hero/Hero.mdl\n"},
        {"hero", "cannot read " + canon + "/quellmark/models/hero.mdl\n"},
        {"quellmark/models/hero.mdl", "cannot read " + canon + "/quellmark/models/hero.mdl\n"},
        {"HERO", "model HERO not found\n"},  // exact, letter case included
        {"Hero.mdl", "model Hero.mdl not found\n"},
        {"player/Hero/Hero.mdl", "model player/Hero/Hero.mdl not found\n"},
        {"-30", "model -30 not found\n"},  // a value may begin with "-"
    };
    for (const Case& c : cases) {
        const RunResult r = run({"--game", g, "--export", "x.glb", "--model", c.model});
        EXPECT_EQ(r.status, 1) << c.model;
        EXPECT_EQ(r.out, "") << c.model;
        EXPECT_EQ(r.err, c.err) << c.model;
    }
    // Without --model, or with --model as the last word: an empty name.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--game", g, "--export", "x.glb"},
                                                                  {"--game", g, "--export", "x.glb", "--model"}}) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "model  not found\n");
    }
    EXPECT_FALSE(fs::exists(home / "x.glb"));
}

TEST_F(ViewerCli, LoadErrorTextsThroughExport)
{
    const fs::path root   = tmp / "g";
    const fs::path models = root / "tarnhold" / "models";
    struct Case {
        const char* stem;
        std::string bytes;
        std::string err;  // after the file's path where the text holds it
    };
    const std::string canon_models = (fs::weakly_canonical(tmp) / "g" / "tarnhold" / "models").string();
    const std::vector<Case> cases  = {
         {"empty", "", "cannot read " + canon_models + "/empty.mdl"},
         {"short", std::string("IDST\x0a\0\0\0", 8), "not a studio model (IDST)"},
         {"magic", studio_header("IDSQ", 10, 0), "not a studio model (IDST)"},
         {"v11", studio_header("IDST", 11, 0), "studio model version 11 (expected 10)"},
         {"vneg", studio_header("IDST", -3, 0), "studio model version -3 (expected 10)"},
         {"bones", studio_header("IDST", 10, 513), "bad bone count"},
         {"bonesneg", studio_header("IDST", 10, 0xFFFFFFFFu), "bad bone count"},
    };
    for (const Case& c : cases) write_bytes(models / (std::string(c.stem) + ".mdl"), c.bytes);
    for (const Case& c : cases) {
        const RunResult r = run({"--game", root.string(), "--export", "x.glb", "--model", c.stem});
        EXPECT_EQ(r.status, 1) << c.stem;
        EXPECT_EQ(r.out, "") << c.stem;
        EXPECT_EQ(r.err, c.err + "\n") << c.stem;
    }
    EXPECT_FALSE(fs::exists(home / "x.glb"));
}

//-----------------------------------------------------------------------------
// --export-all
//-----------------------------------------------------------------------------

TEST_F(ViewerCli, ExportAllSummaryIsStatusZeroWhateverIsWritten)
{
    make_root(tmp / "g", 3);
    const std::string g = (tmp / "g").string();
    // A folder that cannot be made: a regular file stands in its way.
    write_bytes(tmp / "blocked", "x");
    const std::vector<std::string> folders = {(tmp / "out").string(), (tmp / "blocked").string(),
                                              (tmp / "blocked" / "sub").string(), "rel/out"};
    for (const std::string& folder : folders) {
        const RunResult r = run({"--game", g, "--export-all", folder});
        EXPECT_EQ(r.status, 0) << folder;
        EXPECT_EQ(r.out, summary(0, 3, folder)) << folder;
        EXPECT_EQ(r.err, "") << folder;  // no model loads: no progress line
    }
    // With --export too: the whole catalog, --export ignored.
    const RunResult r = run({"--game", g, "--export", "one.glb", "--model", "m0", "--export-all", "both"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(0, 3, "both"));
    EXPECT_FALSE(fs::exists(home / "one.glb"));
    // Empty game data: zero models.
    fs::create_directories(tmp / "bare" / "tarnhold" / "models");
    const RunResult e = run({"--game", (tmp / "bare").string(), "--export-all", "x"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, summary(0, 0, "x"));
}

// --export with --shot takes the windowed road: with no usable video driver
// it fails there and never exports headless.
TEST_F(ViewerCli, ExportWithShotIsNotHeadless)
{
    make_root(tmp / "g", 1);
    const RunResult r = run({"--game", (tmp / "g").string(), "--export", "x.glb", "--model", "m0", "--shot", "s.png"},
                            home, fs::path(), "SDL_VIDEODRIVER=brakmar_no_such_driver");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("exported"), std::string::npos);
    EXPECT_EQ(r.err.find("cannot read"), std::string::npos);                    // the model was not loaded headless
    EXPECT_EQ(r.err.find("cannot load the window module"), std::string::npos);  // SDL itself refused
    EXPECT_FALSE(fs::exists(home / "x.glb"));
}

// The window code is a module beside the program: without it the windowed
// road says so and fails; the headless roads never need it.
TEST_F(ViewerCli, WindowRoadWithoutItsModule)
{
    if (!fs::exists(tmp / "bin" / WINDOW_MODULE)) GTEST_SKIP() << "this build links the window code in";
    fs::remove(tmp / "bin" / WINDOW_MODULE);
    make_root(tmp / "g", 1);
    const RunResult shot = run({"--game", (tmp / "g").string(), "--model", "m0", "--shot", "s.png"});
    EXPECT_EQ(shot.status, 1);
    EXPECT_EQ(shot.out, "");
    EXPECT_EQ(shot.err.rfind("cannot load the window module " + (tmp / "bin" / WINDOW_MODULE).string() + ": ", 0), 0u)
        << shot.err;
    const RunResult all = run({"--game", (tmp / "g").string(), "--export-all", "x"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, summary(0, 1, "x"));
}

//-----------------------------------------------------------------------------
// Exports of loadable models
//-----------------------------------------------------------------------------

// Whole files compared without printing their bytes.
#define EXPECT_SAME(a, b)      EXPECT_TRUE((a) == (b)) << "files differ"
#define EXPECT_DIFFERENT(a, b) EXPECT_FALSE((a) == (b)) << "files are the same"

class ViewerExport : public ViewerCli {
protected:
    fs::path root;

    void SetUp() override
    {
        ViewerCli::SetUp();
        root = tmp / "g";
        fs::create_directories(root / "tarnhold" / "models");
    }

    void model(const std::string& relative, const StudioDesc& desc = make_simple_model_desc())
    {
        fs::create_directories((root / relative).parent_path());
        ASSERT_TRUE(write_studio_model((root / relative).string(), desc)) << relative;
    }

    // Exports --model stem to home/<file> with extra options; the file's bytes.
    std::string export_bytes(const std::string& stem, const std::string& file,
                             const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"--game", root.string(), "--model", stem, "--export", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        EXPECT_EQ(r.out, "exported " + file + "\n");
        EXPECT_EQ(r.err, "");
        return read_text(home / file);
    }
};

TEST_F(ViewerExport, OneModelWrittenAndReported)
{
    model("tarnhold/models/props/box.mdl");
    const std::string plain = export_bytes("box", "box.glb");
    ASSERT_GE(plain.size(), 12u);
    EXPECT_EQ(plain.substr(0, 4), "glTF");
    // By relative path too, to an absolute path.
    const std::string abs = (tmp / "abs.glb").string();
    const RunResult r     = run({"--game", root.string(), "--export", abs, "--model", "tarnhold/models/props/box.mdl"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "exported " + abs + "\n");
    EXPECT_SAME(read_text(abs), plain);
}

// LD_DEBUG=libs names every library the dynamic loader maps: a headless
// export maps none of the window's.
TEST_F(ViewerExport, HeadlessRoadsLoadNoWindowLibraries)
{
    model("tarnhold/models/props/box.mdl");
    const std::vector<std::vector<std::string>> cases = {
        {"--game", root.string(), "--model", "box", "--export", "box.glb"},
        {"--game", root.string(), "--export-all", "all"},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult r = run(args, home, fs::path(), "LD_DEBUG=libs");
        EXPECT_EQ(r.status, 0) << args[2];
        EXPECT_NE(r.err.find("libstdc++"), std::string::npos) << "no loader trace: " << r.err;
        for (const char* library : {"libSDL2", "libGL", "libX11", "libimgui", WINDOW_MODULE})
            EXPECT_EQ(r.err.find(library), std::string::npos) << args[2] << " maps " << library;
    }
}

TEST_F(ViewerExport, ExportErrorTexts)
{
    model("tarnhold/models/box.mdl");
    model("tarnhold/models/nobones.mdl", StudioDesc());
    StudioDesc flat = make_quad_model_desc();
    flat.body_parts.clear();
    model("tarnhold/models/flat.mdl", flat);
    struct Case {
        const char* stem;
        const char* file;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"box", "missing/box.glb", "cannot write missing/box.glb"},  // no folder is made
        {"nobones", "n.glb", "model has no bones"},
        {"flat", "f.glb", "nothing to export (no triangles)"},
    };
    for (const Case& c : cases) {
        const RunResult r = run({"--game", root.string(), "--model", c.stem, "--export", c.file});
        EXPECT_EQ(r.status, 1) << c.stem;
        EXPECT_EQ(r.out, "") << c.stem;
        EXPECT_EQ(r.err, c.err + "\n") << c.stem;
        EXPECT_FALSE(fs::exists(home / c.file)) << c.stem;
    }
}

TEST_F(ViewerExport, OptionsThatShapeTheHeadlessExport)
{
    model("tarnhold/models/box.mdl");
    const std::string plain = export_bytes("box", "plain.glb");
    // Window-only options change nothing.
    EXPECT_SAME(export_bytes("box", "window.glb",
                             {"--body", "1", "--seq", "walk", "--frame", "3", "--yaw", "10", "--pitch", "5", "--wire",
                              "--skeleton", "--notex", "--size", "10x10", "--unknown"}),
                plain);
    // The skin family and root motion do; a skin that does not parse is 0.
    EXPECT_DIFFERENT(export_bytes("box", "skin1.glb", {"--skin", "1"}), plain);
    EXPECT_SAME(export_bytes("box", "skinx.glb", {"--skin", "x"}), plain);
    EXPECT_SAME(export_bytes("box", "skin0.glb", {"--skin", "1", "--skin", "0"}), plain);  // the later one counts
    EXPECT_DIFFERENT(export_bytes("box", "motion.glb", {"--root-motion"}), plain);
    // --gear 1 or less applies no colour set.
    for (const char* gear : {"1", "0", "-2", "abc"})
        EXPECT_SAME(export_bytes("box", std::string("gear") + gear + ".glb", {"--gear", gear}), plain) << gear;
    // Gear parts on a model that is not a body: nothing to merge, but the
    // model still passes through the merge (which renames it).
    const std::string random = export_bytes("box", "random.glb", {"--parts", "random"});
    EXPECT_DIFFERENT(random, plain);
    EXPECT_SAME(export_bytes("box", "names.glb", {"--parts", "a,b,,c,"}), random);
}

// --gear N applies colour set N - 1 of the model's materials: a .qvx file
// beside the model gives its one mesh two maps in quellmark/tex.
TEST_F(ViewerExport, GearPicksTheColourSet)
{
    model("tarnhold/models/paint.mdl", make_quad_model_desc());
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 64; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
        return make_dds_rgba32(8, 8, rgba);
    };
    ASSERT_TRUE(write_fixture_bytes((root / "quellmark/tex/paint_a.dds").string(), solid(200, 0, 0)));
    ASSERT_TRUE(write_fixture_bytes((root / "quellmark/tex/paint_b.dds").string(), solid(0, 0, 200)));
    QvxDesc qvx;
    qvx.params = {{"diffuseMap", "paint_a"}, {"1diffuseMap", "paint_b"}};
    ASSERT_TRUE(write_fixture_bytes((root / "tarnhold/models/paint.qvx").string(), make_qvx(qvx)));
    const std::string first  = export_bytes("paint", "first.glb");
    const std::string second = export_bytes("paint", "second.glb", {"--gear", "2"});
    EXPECT_DIFFERENT(second, first);
    EXPECT_SAME(export_bytes("paint", "one.glb", {"--gear", "1"}), first);
    EXPECT_SAME(export_bytes("paint", "last.glb", {"--gear", "9"}), second);  // clamped to the last set
    EXPECT_SAME(export_bytes("paint", "later.glb", {"--gear", "2", "--gear", "0"}), first);
}

// A body with gear in its slot folders: parts chosen by name or at random
// are merged in before the export.
TEST_F(ViewerExport, GearPartsByNameAndAtRandom)
{
    model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl");
    const std::string gear = "tarnhold/models/attachment/c/";
    model(gear + "01_head/ap_cm_helmet.mdl", make_quad_model_desc());
    model(gear + "06_leg/ap_cm_boots_c1.mdl", make_quad_model_desc());
    model(gear + "06_leg/ap_cm_boots_c2.mdl", make_quad_model_desc());  // another body's
    const std::string body = "bd_cm_c1";
    // Merged with nothing: the baseline of every case below.
    const std::string plain  = export_bytes(body, "nomatch.glb", {"--parts", "ap_cm_nothing"});
    const std::string helmet = export_bytes(body, "helmet.glb", {"--parts", "AP_CM_Helmet"});
    EXPECT_GT(helmet.size(), plain.size());
    // Empty pieces match nothing; a trailing comma ends the list.
    EXPECT_SAME(export_bytes(body, "commas.glb", {"--parts", ",ap_cm_helmet,"}), helmet);
    // A repeated name adds its part again.
    const std::string twice = export_bytes(body, "twice.glb", {"--parts", "ap_cm_helmet,ap_cm_helmet"});
    EXPECT_GT(twice.size(), helmet.size());
    // Names are not tested for fit: the other body's boots can be chosen.
    EXPECT_DIFFERENT(export_bytes(body, "c2.glb", {"--parts", "ap_cm_boots_c2"}), plain);
    // Random: seeded with 7, so every run gives the same file; slot 0 always
    // takes its only candidate.
    const std::string random = export_bytes(body, "random1.glb", {"--parts", "random"});
    EXPECT_SAME(export_bytes(body, "random2.glb", {"--parts", "random"}), random);
    EXPECT_GT(random.size(), plain.size());
}

// The random outfit draws one number per slot with fitting parts, after
// srand(7): slot 0 takes candidate r mod count, later slots r mod (count + 1)
// with count meaning none. The same draws in this process (same C library)
// name the parts, and the file must equal the export of those names.
TEST_F(ViewerExport, GearRandomOutfitFollowsTheDrawOrder)
{
    model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl");
    const std::string gear                            = "tarnhold/models/attachment/c/";
    const std::vector<std::vector<std::string>> slots = {
        {"ap_cm_helmet_a", "ap_cm_helmet_b", "ap_cm_helmet_c"},  // 01_head
        {},                                                      // 02_shoulder: draws nothing
        {"ap_cm_vest_a", "ap_cm_vest_b"},                        // 03_body
        {},
        {},
        {"ap_cm_boots_c1"},  // 06_leg (boots_c2 does not fit)
    };
    const char* const folders[6] = {"01_head", "02_shoulder", "03_body", "04_arm", "05_waist", "06_leg"};
    for (size_t i = 0; i < slots.size(); ++i)
        for (const std::string& part : slots[i]) model(gear + folders[i] + "/" + part + ".mdl", make_quad_model_desc());
    model(gear + "06_leg/ap_cm_boots_c2.mdl", make_quad_model_desc());
    std::srand(7);
    std::string names;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].empty()) continue;
        const unsigned r   = static_cast<unsigned>(std::rand());
        const size_t count = slots[i].size();
        const size_t k     = i == 0 ? r % count : r % (count + 1);
        if (k < count) names += (names.empty() ? "" : ",") + slots[i][k];
    }
    SCOPED_TRACE("expected parts: " + names);
    const std::string random = export_bytes("bd_cm_c1", "random.glb", {"--parts", "random"});
    EXPECT_SAME(export_bytes("bd_cm_c1", "named.glb", {"--parts", names}), random);
}

TEST_F(ViewerExport, ExportAllProgressSummaryAndPlaces)
{
    // 60 models in one folder, the one at index 25 unloadable.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tarnhold/models/set/m%02d.mdl", i);
        if (i == 25) write_bytes(root / name, "");
        else model(name, make_quad_model_desc());
    }
    const std::string out = (tmp / "out").string();
    const RunResult r     = run({"--game", root.string(), "--export-all", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(59, 60, out));
    EXPECT_EQ(r.err, "[export] 0 / 60\n[export] 50 / 60\n");  // none for the failed j = 25
    EXPECT_TRUE(fs::is_regular_file(tmp / "out" / "tarnhold" / "models" / "set" / "m00.glb"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "out" / "tarnhold" / "models" / "set" / "m59.glb"));
    EXPECT_FALSE(fs::exists(tmp / "out" / "tarnhold" / "models" / "set" / "m25.glb"));
}

// Each file of --export-all is what --export writes for the model with no
// options; --root-motion shapes both, every other option neither.
TEST_F(ViewerExport, ExportAllFilesMatchSingleExports)
{
    model("tarnhold/models/player/x/x.mdl");
    const fs::path file = fs::path("tarnhold") / "models" / "player" / "x" / "x.glb";
    for (const bool motion : {false, true}) {
        std::vector<std::string> extra = {"--skin", "1", "--gear", "2", "--parts", "random", "--model", "x"};
        if (motion) extra.push_back("--root-motion");
        const std::string out         = (tmp / (motion ? "motion" : "in_place")).string();
        std::vector<std::string> args = {"--game", root.string(), "--export-all", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.out, summary(1, 1, out));
        EXPECT_EQ(r.err, "[export] 0 / 1\n");
        const std::vector<std::string> single =
            motion ? std::vector<std::string>{"--root-motion"} : std::vector<std::string>{};
        EXPECT_SAME(read_text(out / file), export_bytes("x", motion ? "m.glb" : "p.glb", single)) << motion;
    }
    EXPECT_DIFFERENT(read_text(tmp / "motion" / file), read_text(tmp / "in_place" / file));
}

TEST_F(ViewerExport, ExportAllWritesOnlyBelowItsFolder)
{
    model("tarnhold/models/player/x/x.mdl");
    model("quellmark/models/Q.MDL", make_quad_model_desc());
    model("ferrowind/models/sub/deep/w_a.mdl", make_quad_model_desc());
    // A name whose backslashes read as "..": it has no relative path and is
    // written at the top of the output folder, never above it.
    model("tarnhold/models/..\\..\\..\\..\\esc.mdl", make_quad_model_desc());
    // A link to a model outside the game root: no relative path.
    fs::create_directories(tmp / "outside");
    ASSERT_TRUE(write_studio_model((tmp / "outside" / "far.mdl").string(), make_quad_model_desc()));
    fs::create_symlink(tmp / "outside" / "far.mdl", root / "tarnhold" / "models" / "far.mdl");
    fs::create_directories(tmp / "o1" / "o2");
    const std::string out = (tmp / "o1" / "o2" / "out").string();
    const RunResult r     = run({"--game", root.string(), "--export-all", out, "--root-motion"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(5, 5, out));
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(tmp))
        if (e.path().extension() == ".glb") written.push_back(e.path().lexically_relative(tmp).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{
                           "o1/o2/out/esc.glb",
                           "o1/o2/out/far.glb",
                           "o1/o2/out/ferrowind/models/sub/deep/w_a.glb",
                           "o1/o2/out/quellmark/models/Q.glb",
                           "o1/o2/out/tarnhold/models/player/x/x.glb",
                       }));
}

}  // namespace
