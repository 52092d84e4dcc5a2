// exe_folder_test.cpp - get_exe_folder, asked of the system without SDL,
// names the same folder, spelt the same way, as SDL's base path.

#include "viewer/exe_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

TEST(ExeFolder, SameAsSdlBasePath)
{
    char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    const std::filesystem::path sdl = std::filesystem::u8path(base);
    SDL_free(base);
    const std::filesystem::path ours = get_exe_folder();
    EXPECT_EQ(ours.native(), sdl.native());
    EXPECT_TRUE(std::filesystem::exists(ours / "exe_folder_test"));
}
