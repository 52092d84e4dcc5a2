// export_all_threads_test.cpp - the export of all models on worker threads
// against the same export on the calling thread alone: the same files with
// the same bytes, the same progress lines in the same order and the same
// count, with models that fail to load (empty, foreign, another version,
// too large to decode) between good ones, DDS textures from the shared
// tex folder, and entries without a relative path (a backslash name, a link
// out of the root). Run again under ThreadSanitizer.

#include "viewer/catalog.h"

#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Kind { QUAD, SIMPLE, EMPTY, FOREIGN, VERSION_9, TOO_LARGE };

bool loads(Kind k) { return k == Kind::QUAD || k == Kind::SIMPLE; }

// 512 bones and 100,000 frames decode to more than the budget.
StudioDesc too_large_desc()
{
    StudioDesc desc;
    desc.bones.resize(512);
    DescSequence seq;
    seq.name       = "long";
    seq.num_frames = 100000;
    desc.sequences.push_back(seq);
    return desc;
}

std::string write_kind(const TempGameFolder& game, const std::string& relative, Kind kind)
{
    switch (kind) {
    case Kind::QUAD: return game.model(relative, make_quad_model_desc());
    case Kind::SIMPLE: return game.model(relative, make_simple_model_desc());
    case Kind::EMPTY: return game.file(relative, {});
    case Kind::FOREIGN: return game.file(relative, std::vector<uint8_t>(300, 'x'));
    case Kind::TOO_LARGE: return game.model(relative, too_large_desc());
    case Kind::VERSION_9: {
        std::vector<uint8_t> bytes = build_studio_files(make_quad_model_desc()).model;
        bytes[4]                   = 9;  // the version field follows the magic
        return game.file(relative, bytes);
    }
    }
    return std::string();
}

// Every file below a folder: relative path -> bytes.
std::map<std::string, std::vector<uint8_t>> read_tree(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(it->file_size()));
        if (std::FILE* f = std::fopen(it->path().string().c_str(), "rb")) {
            if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
            std::fclose(f);
        }
        files[it->path().lexically_relative(folder).string()] = bytes;
    }
    return files;
}

struct ExportRun {
    int count = 0;
    std::string progress;
    std::map<std::string, std::vector<uint8_t>> files;
};

ExportRun run_export(ViewerState& state, const fs::path& out, int workers)
{
    ExportRun r;
    testing::internal::CaptureStderr();
    r.count    = workers == 0 ? export_all_models(state, out.string(), true)
                              : export_all_models_with(state, out.string(), true, workers);
    r.progress = testing::internal::GetCapturedStderr();
    r.files    = read_tree(out);
    return r;
}

class ExportAllThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game.ok);
        ASSERT_FALSE(game.file("quellmark/tex/quad.dds", make_dds_solid(256, 256, 10, 200, 90)).empty());
        out = make_temp_dir("brakmar_export_threads");
        ASSERT_FALSE(out.empty());
    }
    void TearDown() override { remove_temp_dir(out); }

    TempGameFolder game{true};
    std::string out;
};

TEST_F(ExportAllThreads, SameFilesLinesAndCountAsOneThread)
{
    // m00 .. m61 in catalog order after the two entries without a relative
    // path, so catalog index j = i + 2: j = 25 fails, j = 0 and 50 load.
    std::map<std::string, Kind> kinds;  // stem -> kind
    const Kind pattern[] = {Kind::QUAD,   Kind::SIMPLE,    Kind::EMPTY, Kind::QUAD,     Kind::FOREIGN,
                            Kind::SIMPLE, Kind::VERSION_9, Kind::QUAD,  Kind::TOO_LARGE};
    for (int i = 0; i < 62; ++i) {
        char stem[8];
        std::snprintf(stem, sizeof stem, "m%02d", i);
        const Kind kind          = i == 23 ? Kind::FOREIGN : i == 48 ? Kind::QUAD : pattern[i % 9];
        const std::string folder = i % 2 ? "tarnhold/models/player/" : "tarnhold/models/props/";
        ASSERT_FALSE(write_kind(game, folder + stem + "/" + stem + ".mdl", kind).empty()) << stem;
        kinds[stem] = kind;
    }
    ASSERT_FALSE(write_kind(game, "ferrowind/models/..\\..\\escape.mdl", Kind::QUAD).empty());
    kinds["..\\..\\escape"] = Kind::QUAD;
    const fs::path outside  = fs::path(game.folder.temp_dir) / "outside" / "far.mdl";
    fs::create_directories(outside.parent_path());
    ASSERT_TRUE(write_studio_model(outside.string(), make_simple_model_desc()));
    fs::create_symlink(outside, fs::path(game.root()) / "quellmark" / "models" / "far.mdl");
    kinds["far"] = Kind::SIMPLE;

    ViewerState state;
    state.library.catalog = build_catalog(game.root());
    ASSERT_EQ(state.library.catalog.size(), 64u);
    int loadable = 0;
    std::string expected_progress;
    for (size_t j = 0; j < state.library.catalog.size(); ++j) {
        const Kind kind = kinds.at(state.library.catalog[j].stem);
        loadable += loads(kind) ? 1 : 0;
        if (j % 25 == 0 && loads(kind)) expected_progress += "[export] " + std::to_string(j) + " / 64\n";
    }
    ASSERT_EQ(expected_progress, "[export] 0 / 64\n[export] 50 / 64\n");

    const ExportRun one = run_export(state, fs::path(out) / "one", 1);
    EXPECT_EQ(one.count, loadable);
    EXPECT_EQ(one.progress, expected_progress);
    EXPECT_EQ(one.files.size(), static_cast<size_t>(loadable));
    EXPECT_EQ(one.files.count("escape.glb"), 1u);
    EXPECT_EQ(one.files.count("far.glb"), 1u);

    struct Case {
        const char* what;
        int workers;  // 0: export_all_models itself
    };
    for (const Case& c : {Case{"2 workers", 2}, Case{"4 workers", 4}, Case{"7 workers", 7}, Case{"default", 0}}) {
        SCOPED_TRACE(c.what);
        const fs::path folder = fs::path(out) / c.what;
        const ExportRun many  = run_export(state, folder, c.workers);
        EXPECT_EQ(many.count, one.count);
        EXPECT_EQ(many.progress, one.progress);
        ASSERT_EQ(many.files.size(), one.files.size());
        for (const auto& [path, bytes] : one.files) {
            auto found = many.files.find(path);
            ASSERT_NE(found, many.files.end()) << path;
            EXPECT_TRUE(found->second == bytes) << path;
        }
    }
}

// A catalog of models that all fail, and one of a single model: nothing is
// printed for the failures, and no worker waits for work that never comes.
TEST_F(ExportAllThreads, FailuresAndSmallCatalogs)
{
    struct Case {
        std::vector<Kind> kinds;
        int written;
        const char* progress;
    };
    const std::vector<Case> cases = {
        {{}, 0, ""},
        {{Kind::QUAD}, 1, "[export] 0 / 1\n"},
        {{Kind::TOO_LARGE}, 0, ""},
        {{Kind::EMPTY, Kind::FOREIGN, Kind::VERSION_9, Kind::TOO_LARGE, Kind::EMPTY}, 0, ""},
        {{Kind::EMPTY, Kind::QUAD, Kind::TOO_LARGE, Kind::SIMPLE}, 2, ""},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Case& c = cases[n];
        fs::remove_all(fs::path(game.root()) / "tarnhold" / "models");
        fs::create_directories(fs::path(game.root()) / "tarnhold" / "models");
        for (size_t i = 0; i < c.kinds.size(); ++i)
            ASSERT_FALSE(write_kind(game, "tarnhold/models/x" + std::to_string(i) + ".mdl", c.kinds[i]).empty());
        ViewerState state;
        state.library.catalog = build_catalog(game.root());
        ASSERT_EQ(state.library.catalog.size(), c.kinds.size());
        for (int workers : {1, 4}) {
            const fs::path folder = fs::path(out) / (std::to_string(n) + "_" + std::to_string(workers));
            const ExportRun r     = run_export(state, folder, workers);
            EXPECT_EQ(r.count, c.written) << workers;
            EXPECT_EQ(r.progress, c.progress) << workers;
            EXPECT_EQ(r.files.size(), static_cast<size_t>(c.written)) << workers;
        }
    }
}

}  // namespace
