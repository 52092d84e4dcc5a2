// player_game_fixture.h - a test fixture whose player state points at a fresh
// synthetic game folder: game_folder at its root, base_folder (settings and
// music) at the temporary folder that holds it.
#pragma once

#include "player/player_globals.h"
#include "tests/common/player_game.h"

#include <gtest/gtest.h>

#include <string>

struct PlayerGameTest : ::testing::Test {
    TempPlayerGame game;
    void SetUp() override
    {
        init_player_globals();
        ASSERT_TRUE(game.ok);
        player.game_folder = game.root();
        player.base_folder = game.dir();
    }
    // Where an export of name lands.
    std::string music(const std::string& name) const { return game.dir() + "/music/" + name; }
};
