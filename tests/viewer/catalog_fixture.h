// catalog_fixture.h - the fixture of the tests that select, draw and export
// catalog models without a GL context: a synthetic game folder, the fake GL
// table installed for each test, and the files a test wrote beside the test
// program removed after it.
//
// Entry points: entry_for (a catalog entry by hand), FakeGlCatalogTest.
#pragma once

#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "tests/viewer/category_names.h"
#include "tests/viewer/fake_gl.h"
#include "viewer/viewer_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline CatalogEntry entry_for(const std::string& full_path, const std::string& relative_path,
                              const std::string& category)
{
    CatalogEntry e;
    e.full_path     = full_path;
    e.relative_path = relative_path;
    e.stem          = std::filesystem::path(full_path).stem().string();
    e.category      = category_named(category);
    return e;
}

class FakeGlCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game.ok);
        FakeGl::install();
    }
    void TearDown() override
    {
        FakeGl::uninstall();
        for (const std::string& path : written) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
    // Writes the model at relative below the game root and appends its entry;
    // returns the entry's index.
    size_t add_catalog_model(ViewerState& state, const std::string& relative, const StudioDesc& desc,
                             const std::string& category)
    {
        const std::string full = game.model(relative, desc);
        EXPECT_FALSE(full.empty()) << relative;
        state.library.catalog.push_back(entry_for(full, relative, category));
        return state.library.catalog.size() - 1;
    }

    TempGameFolder game;
    std::vector<std::string> written;  // files to remove beside the test program
};
