// player_temp_fixture.h - a test fixture with a fresh player state and an
// empty temporary folder `dir`, removed again after each test.
#pragma once

#include "player/player_globals.h"
#include "tests/common/game_folder.h"

#include <gtest/gtest.h>

#include <string>

struct PlayerTempDirTest : ::testing::Test {
    std::string dir;
    explicit PlayerTempDirTest(const char* dir_prefix) : prefix(dir_prefix) {}
    void SetUp() override
    {
        init_player_globals();
        dir = make_temp_dir(prefix);
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_temp_dir(dir); }

private:
    const char* prefix;  // names the folder, so a left-over one tells which test made it
};
