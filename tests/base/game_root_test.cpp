// game_root_test.cpp - the program folder from a base-path query, and the
// candidate game roots in the order both programs try them.
#include "base/game_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fake base-path query: answers with `answer` (null for none) and counts
// the texts it is asked to release.
const char* answer = nullptr;
int released       = 0;

// Each call hands out a fresh malloc copy that the code under test owns and must pass to
// fake_release, where free matches the malloc.
char* fake_base_path()
{
    if (!answer) return nullptr;
    char* text = static_cast<char*>(std::malloc(std::strlen(answer) + 1));
    std::strcpy(text, answer);
    return text;
}

// The count rises before free, and free ignores null, so a release of the null answer is counted
// like any other.
void fake_release(void* text)
{
    ++released;
    std::free(text);
}

}  // namespace

TEST(ProgramFolder, TakesTheQueryAsUtf8ElseTheCurrentFolder)
{
    struct Case {
        const char* answer;
        fs::path expected;
    };
    // The second case spells an accented letter as the UTF-8 bytes C3 A9. Its expected path goes
    // through u8path, so the check holds even where narrow paths use another encoding.
    const Case cases[] = {
        {"/opt/brakmar/", fs::path("/opt/brakmar/")},
        {"/opt/caf\xC3\xA9/", fs::u8path("/opt/caf\xC3\xA9/")},
        {nullptr, fs::current_path()},
    };
    for (const Case& c : cases) {
        answer   = c.answer;
        released = 0;
        EXPECT_EQ(program_folder(fake_base_path, fake_release), c.expected) << (c.answer ? c.answer : "(none)");
        EXPECT_EQ(released, 1);  // released also when there was no text
    }
    // The fake's state is shared by the whole file, so the pointer is cleared for whatever runs
    // next.
    answer = nullptr;
}

TEST(GameRootCandidates, GivenFolderFirstThenTheStandardPlaces)
{
    const fs::path p    = "/prog";
    // This tail must stay relative: joining an absolute path with / would discard the base before
    // it.
    const fs::path root = fs::path("game") / "brakmar2" / "linux";
    struct Case {
        const char* name;
        fs::path given;
        fs::path program;
        std::vector<fs::path> more;
        std::vector<fs::path> expected;
    };
    // The expected order is the given folder itself, two places below it, then the program folder,
    // its parent and its grandparent, and last the further bases. An empty given folder adds
    // nothing.
    const Case cases[] = {
        {"nothing given, no further base", fs::path(), p, {}, {p / root, p / ".." / root, p / ".." / ".." / root}},
        {"a given folder and the current folder",
         fs::path("data"),
         p,
         {fs::path("/cwd")},
         {fs::path("data"), fs::path("data") / "brakmar2" / "linux", fs::path("data") / root, p / root, p / ".." / root,
          p / ".." / ".." / root, fs::path("/cwd") / root}},
        {"an empty base still gives a candidate",
         fs::path(),
         p,
         {fs::path()},
         {p / root, p / ".." / root, p / ".." / ".." / root, root}},
        {"an empty program folder",
         fs::path(),
         fs::path(),
         {},
         {root, fs::path("..") / root, fs::path("..") / ".." / root}},
    };
    for (const Case& c : cases) {
        const std::vector<fs::path> got = game_root_candidates(c.given, c.program, c.more);
        // ASSERT stops the test on a wrong count, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].generic_string(), c.expected[i].generic_string()) << c.name << ", candidate " << i;
    }
}
