// options_test.cpp - the viewer's command line word by word: values taken
// whatever they look like, a value missing at the end, bare words as the
// game folder, numbers read like atoi and atof, the "%dx%d" size, and the
// usage words.

#include "viewer/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads words as main would see them after the program's name.
bool read(const std::vector<std::string>& words, ViewerOptions& o)
{
    std::vector<const char*> argv = {"BrakmarModelViewer"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    return read_command_line(static_cast<int>(argv.size()), argv.data(), o);
}

ViewerOptions read_ok(const std::vector<std::string>& words)
{
    ViewerOptions o;
    EXPECT_TRUE(read(words, o));
    return o;
}

TEST(ViewerOptions, DefaultsWithoutWords)
{
    const ViewerOptions o = read_ok({});
    EXPECT_EQ(o.game, "");
    EXPECT_EQ(o.yaw, -1000.0f);
    EXPECT_EQ(o.pitch, -1000.0f);
    EXPECT_EQ(o.gear, 1);
    EXPECT_EQ(o.skin, 0);
    EXPECT_EQ(o.frame, 0.0f);
    EXPECT_EQ(o.width, 1400);
    EXPECT_EQ(o.height, 860);
    EXPECT_FALSE(o.wire || o.skeleton || o.notex || o.root_motion);
}

TEST(ViewerOptions, GameFolderFromBareWordsAndTheOption)
{
    const struct {
        std::vector<std::string> words;
        std::string game;
    } cases[] = {
        {{"a", "b"}, "a"},                      // the second bare word is ignored
        {{"--game", "g", "a"}, "g"},            // a bare word after --game is ignored
        {{"a", "--game", "g"}, "g"},            // --game replaces a bare word
        {{"a", "--game"}, ""},                  // last word: empty, dropping the bare word
        {{"-x", "a"}, "a"},                     // unknown option, then a bare word of its own
        {{"--game", "-5"}, "-5"},               // a value may look like an option
        {{"--game", "--help"}, "--help"},       // even the usage word, as a value
        {{"--game", "g", "--game", "h"}, "h"},  // a later occurrence replaces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + " ... (" + std::to_string(c.words.size()) + " words)");
        EXPECT_EQ(read_ok(c.words).game, c.game);
    }
}

TEST(ViewerOptions, NumbersReadLikeAtoiAndAtof)
{
    const struct {
        std::vector<std::string> words;
        float yaw, pitch, frame;
        int skin, gear;
    } cases[] = {
        {{"--yaw"}, 0.0f, -1000.0f, 0.0f, 0, 1},  // missing value: 0
        {{"--yaw", "-30"}, -30.0f, -1000.0f, 0.0f, 0, 1},
        {{"--pitch", "-999"}, -1000.0f, -999.0f, 0.0f, 0, 1},    // stored; main applies only > -999
        {{"--pitch", " 12.5deg"}, -1000.0f, 12.5f, 0.0f, 0, 1},  // white space, then the numeric prefix
        {{"--frame", "abc"}, -1000.0f, -1000.0f, 0.0f, 0, 1},
        {{"--skin", "3x", "--gear", "-2"}, -1000.0f, -1000.0f, 0.0f, 3, -2},
        {{"--gear", "99999999999"}, -1000.0f, -1000.0f, 0.0f, 0, 2147483647},  // saturates
        {{"--skin", "7", "--skin", "oops"}, -1000.0f, -1000.0f, 0.0f, 0, 1},   // the later one counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + " " + (c.words.size() > 1 ? c.words[1] : std::string()));
        const ViewerOptions o = read_ok(c.words);
        EXPECT_EQ(o.yaw, c.yaw);
        EXPECT_EQ(o.pitch, c.pitch);
        EXPECT_EQ(o.frame, c.frame);
        EXPECT_EQ(o.skin, c.skin);
        EXPECT_EQ(o.gear, c.gear);
    }
    EXPECT_TRUE(std::isinf(read_ok({"--frame", "1e60"}).frame));  // beyond the float range
}

TEST(ViewerOptions, SizeKeepsWhatDoesNotParse)
{
    const struct {
        std::string text;
        int width, height;
    } cases[] = {
        {"640x480", 640, 480},  {"800", 800, 860},
        {"800x", 800, 860},     {"x600", 1400, 860},  // no width: the height is not read either
        {"800 x600", 800, 860},                       // the "x" must follow the width at once
        {"800x 600", 800, 600},                       // a number may start with white space
        {"0x0", 0, 0},                                // no range check
        {"", 1400, 860},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ViewerOptions o = read_ok({"--size", c.text});
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
    }
    const ViewerOptions last = read_ok({"--size", "10x20", "--size"});  // missing value: nothing parses
    EXPECT_EQ(last.width, 10);
    EXPECT_EQ(last.height, 20);
}

TEST(ViewerOptions, SwitchesAndTextValues)
{
    const ViewerOptions o =
        read_ok({"--wire", "--skeleton", "--notex", "--root-motion", "--model", "bd_cm_c1", "--seq", "run", "--body",
                 "1,,2", "--parts", "random", "--shot", "a.png", "--export", "b.glb", "--export-all", "out"});
    EXPECT_TRUE(o.wire && o.skeleton && o.notex && o.root_motion);
    EXPECT_EQ(o.model, "bd_cm_c1");
    EXPECT_EQ(o.seq, "run");
    EXPECT_EQ(o.body, "1,,2");
    EXPECT_EQ(o.parts, "random");
    EXPECT_EQ(o.shot, "a.png");
    EXPECT_EQ(o.export_path, "b.glb");
    EXPECT_EQ(o.export_all, "out");
    EXPECT_FALSE(read_ok({"--Wire"}).wire);  // names are compared with their letter case
}

TEST(ViewerOptions, UsageWordsStopTheReading)
{
    for (const char* word : {"--help", "-h"}) {
        ViewerOptions o;
        EXPECT_FALSE(read({"--model", "m", word, "--game", "g"}, o)) << word;
        EXPECT_EQ(o.game, "") << word;  // nothing after the usage word is read
    }
}

}  // namespace
