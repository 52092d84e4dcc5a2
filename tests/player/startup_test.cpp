// Player start-up pieces: the track table, texts and status line, settings
// and language, the language folder, the character map, the track scan,
// game-folder discovery and the command line.
#include "player/startup.h"
#include "player/export.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Tests that touch files run on this fixture. The tests below show its layout: game.dir() is a
// fresh outer folder, and game.root() is the game folder at game/brakmar2/linux inside it. The
// tests share one global player, so its state has to be reset around each of them.
struct StartupTest : ::testing::Test {
    TempPlayerGame game;
    void SetUp() override
    {
        init_player_globals();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-made
        // folder.
        ASSERT_TRUE(game.ok);
    }
    // Resets the globals after the test too, since the plain TEST cases use the same player and
    // paths into this temporary folder would outlive it.
    void TearDown() override { init_player_globals(); }
};

//-----------------------------------------------------------------------------
// Tables, texts, status
//-----------------------------------------------------------------------------

TEST(TrackTable, RowsAndCategories)
{
    // One counter for each category. The range checks in the loop are ASSERTs because the category
    // indexes this array: a value of 4 has to end the test before it writes past the end.
    int per_category[4] = {0, 0, 0, 0};
    for (const TrackEntry& row : TRACK_TABLE) {
        ASSERT_GE(row.category, 0);
        ASSERT_LE(row.category, 3);
        per_category[row.category]++;
    }
    // The four counts add up to 33 rows, so 32 is the last valid row. Adding or removing a track
    // changes a count here and may shift the row numbers used in the tests below.
    EXPECT_EQ(per_category[0], 7);
    EXPECT_EQ(per_category[1], 16);
    EXPECT_EQ(per_category[2], 7);
    EXPECT_EQ(per_category[3], 3);
    EXPECT_STREQ(TRACK_TABLE[0].path, "kelvo/sound/menubgm.wav");
    EXPECT_STREQ(TRACK_TABLE[18].path, "quellmark/sound/brakmar/SMsound/sm02-3.WAV");
    EXPECT_STREQ(TRACK_TABLE[19].path, "quellmark/sound/brakmar/SMsound/sm02-4.WAV");
    EXPECT_STREQ(TRACK_TABLE[14].title_ja, "ミッション成功（別バージョン1）");
    EXPECT_STREQ(TRACK_TABLE[32].title_en, "Opera");
    // The first index is the language (0 English, 1 Japanese), the second is the category.
    EXPECT_STREQ(CATEGORY_NAMES[0][2], "Quellmark leftovers");
    EXPECT_STREQ(CATEGORY_NAMES[1][3], "タルンホルド 環境音楽");
}

// A few rows as the player finds, lists and exports them: the file below the
// game folder, the export name (numbered by list position, ':' made safe,
// the case of the extension kept in the source path), the Japanese title and
// the category heading.
TEST(TrackTable, RowsGiveTheirFilesAndExportNames)
{
    // row is an index into TRACK_TABLE. The other fields are what that row must give at its place
    // in the list below, so the number in the export names depends on the order of the entries.
    struct Row {
        int32_t row;
        const char* file;
        const char* wav;
        const char* flac;
        const char* title_ja;
        const char* category_en;
        const char* category_ja;
    };
    const Row rows[] = {
        {0, "/g/kelvo/sound/menubgm.wav", "01 - Main Menu.wav", "01 - Main Menu.flac", "メインメニュー", "Brakmar",
         "ブラクマー"},
        {2, "/g/quellmark/sound/brakmar/SMsound/battle01.wav", "02 - Mission 01 - Staging Base.wav",
         "02 - Mission 01 - Staging Base.flac", "ミッション01 中継基地", "Brakmar", "ブラクマー"},
        {14, "/g/quellmark/sound/brakmar/SMsound/success0.wav", "03 - Mission Complete (alt. 1).wav",
         "03 - Mission Complete (alt. 1).flac", "ミッション成功（別バージョン1）", "Brakmar (unused)",
         "ブラクマー（未使用）"},
        {18, "/g/quellmark/sound/brakmar/SMsound/sm02-3.WAV", "04 - SM02 Part 3.wav", "04 - SM02 Part 3.flac",
         "SM02 パート3", "Brakmar (unused)", "ブラクマー（未使用）"},
        {23, "/g/quellmark/sound/music/downed_intro.mp3", "05 - Downed (Intro).wav", "05 - Downed (Intro).flac",
         "Downed (Intro)", "Quellmark leftovers", "クエルマークの名残"},
        {32, "/g/tarnhold/sound/ambience/Opera.wav", "06 - Opera.wav", "06 - Opera.flac", "Opera", "Tarnhold ambience",
         "タルンホルド 環境音楽"},
    };
    init_player_globals();
    // Nothing has to exist at /g: the list of available tracks is filled by hand here, not by a
    // scan, and only names and paths are compared.
    player.game_folder = "/g";
    for (const Row& r : rows) player.available_tracks.push_back(r.row);
    // i is a position in available_tracks, not a table row. Table row 14 is at position 2, for
    // example, so its export name starts with 03.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(rows)); i++) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.row);
        EXPECT_EQ(track_file_path(i).generic_string(), r.file);
        // The export names are compared while the language is "en": the reset sets it before the
        // first turn, and each turn ends by setting it back.
        EXPECT_EQ(export_file_name(i, false), r.wav);
        EXPECT_EQ(export_file_name(i, true), r.flac);
        // Goes from list position to table row, the same step a caller needs before it can read
        // the titles or the category.
        const TrackEntry& entry = TRACK_TABLE[player.available_tracks[static_cast<size_t>(i)]];
        // The texts are picked by player.language at the moment of the call, so switching it
        // between the checks is enough; nothing has to be loaded again.
        player.language         = "ja";
        EXPECT_STREQ(pick_text(entry.title_en, entry.title_ja), r.title_ja);
        EXPECT_STREQ(category_name(entry.category), r.category_ja);
        player.language = "en";
        EXPECT_STREQ(category_name(entry.category), r.category_en);
    }
    init_player_globals();
}

// The comparison is exact and case-sensitive: "JA", "ja_JP" and an empty language all give the
// English texts.
TEST(PlayerTexts, OnlyExactJaSelectsJapanese)
{
    init_player_globals();
    struct Case {
        const char* language;
        bool japanese;
    };
    for (Case c : {Case{"en", false}, Case{"ja", true}, Case{"JA", false}, Case{"ja_JP", false}, Case{"", false}}) {
        player.language = c.language;
        EXPECT_STREQ(pick_text("Play", "再生"), c.japanese ? "再生" : "Play") << c.language;
        // pick_text is called with std::string as well as with C strings, and both forms must
        // choose alike.
        EXPECT_EQ(pick_text(std::string("a"), std::string("b")), c.japanese ? "b" : "a");
        EXPECT_STREQ(category_name(1), c.japanese ? "ブラクマー（未使用）" : "Brakmar (unused)");
    }
    init_player_globals();
}

// Only the text after formatting is limited. The 700 characters come in through %s, so the format
// string itself is short and the result is what gets cut to 511.
TEST(PlayerTexts, StatusIsFormattedAndCutTo511Bytes)
{
    init_player_globals();
    set_status("Saved %d of %d tracks to the music folder", 3, 4);
    EXPECT_EQ(player.status_text, "Saved 3 of 4 tracks to the music folder");
    const std::string long_text(700, 'x');
    set_status("%s", long_text.c_str());
    EXPECT_EQ(player.status_text, std::string(511, 'x'));
    init_player_globals();
}

// Pins the starting values as literals. The next test compares a reset with a fresh PlayerGlobals
// and would accept a changed default; this one would not.
TEST(PlayerGlobalsInit, InitialValues)
{
    init_player_globals();
    EXPECT_EQ(player.mouse_x, -1.0f);
    EXPECT_EQ(player.playing_row, -1);
    EXPECT_TRUE(player.paused.load());
    EXPECT_TRUE(player.loop_enabled.load());
    EXPECT_EQ(player.volume.load(), 0.8f);
    EXPECT_EQ(player.language, "en");
    EXPECT_EQ(player.effect_voices.size(), 4u);
    EXPECT_EQ(player.current_clip.bits, 16);
    EXPECT_EQ(player.current_clip.channels, 0);
    EXPECT_EQ(player.selected_row, 0);
    EXPECT_EQ(player.audio_device, 0u);
    EXPECT_FALSE(player.music.active.load());
}

// Gives the fields values that differ from their defaults, resets, and compares with a newly built
// object. A field added to PlayerGlobals is covered only if it is both changed and compared here.
TEST(PlayerGlobalsInit, RestoresEveryValueAfterUse)
{
    init_player_globals();
    player.mouse_x    = 5.0f;
    player.mouse_held = player.mouse_clicked = true;
    player.mouse_clicks                      = 2;
    player.wheel_y                           = 3;
    player.playing_row                       = 7;
    player.paused.store(false);
    player.loop_enabled.store(false);
    player.volume.store(0.25f);
    player.base_folder          = "b";
    player.game_folder          = "g";
    player.lang_folder          = "l";
    player.language             = "ja";
    // The map goes from Unicode code point to CP932 code: U+3042 is 0x82A0.
    player.cp932_map[0x3042]    = 0x82a0;
    player.image_cache["x.bmp"] = CachedImage{};
    player.sound_cache["s.wav"] = {1, 2};
    player.music.samples        = {1, 2, 3, 4};
    player.music.position.store(2);
    player.music.active.store(true);
    // Grows the voices from 4 to 6 and then starts voice 1. The reset must bring the count back
    // and also stop a voice among the first four, which shrinking alone would leave active.
    player.effect_voices.resize(6);
    player.effect_voices[1].active.store(true);
    player.available_tracks      = {0, 3};
    player.current_clip.samples  = {9, 9};
    player.current_clip.channels = 2;
    player.status_text           = "s";
    player.status_time           = 10;
    player.hovered_id = player.last_hovered_id = player.tooltip_text = "h";
    player.audio_device                                              = 3;
    player.selected_row                                              = 1;
    player.scroll_offset                                             = 4;
    player.scrolled_to_row                                           = 1;
    player.track_lengths                                             = {1.0, -1.0};
    player.mp3_decoder.free_format_bytes                             = 5;
    player.mp3_decoder.reserv                                        = 6;
    init_player_globals();

    // The expected values come from the default member values of a new object, so they need not be
    // repeated here.
    const auto fresh       = std::make_unique<PlayerGlobals>();
    const PlayerGlobals& f = *fresh;
    EXPECT_EQ(player.mouse_x, f.mouse_x);
    EXPECT_EQ(player.mouse_y, f.mouse_y);
    EXPECT_EQ(player.mouse_held, f.mouse_held);
    EXPECT_EQ(player.mouse_clicked, f.mouse_clicked);
    EXPECT_EQ(player.mouse_clicks, f.mouse_clicks);
    EXPECT_EQ(player.wheel_y, f.wheel_y);
    EXPECT_EQ(player.playing_row, f.playing_row);
    EXPECT_EQ(player.paused.load(), f.paused.load());
    EXPECT_EQ(player.loop_enabled.load(), f.loop_enabled.load());
    EXPECT_EQ(player.volume.load(), f.volume.load());
    EXPECT_TRUE(player.base_folder.empty() && player.game_folder.empty() && player.lang_folder.empty());
    EXPECT_EQ(player.language, f.language);
    EXPECT_TRUE(player.cp932_map.empty() && player.image_cache.empty() && player.sound_cache.empty());
    EXPECT_TRUE(player.music.samples.empty());
    EXPECT_EQ(player.music.position.load(), 0u);
    EXPECT_FALSE(player.music.active.load());
    // The sizes must match before the single voices are looked at; otherwise missing voices would
    // simply not be checked.
    ASSERT_EQ(player.effect_voices.size(), f.effect_voices.size());
    for (const Voice& v : player.effect_voices) EXPECT_FALSE(v.active.load());
    EXPECT_TRUE(player.available_tracks.empty() && player.current_clip.samples.empty());
    EXPECT_EQ(player.current_clip.channels, f.current_clip.channels);
    EXPECT_TRUE(player.status_text.empty());
    EXPECT_EQ(player.status_time, f.status_time);
    EXPECT_TRUE(player.hovered_id.empty() && player.last_hovered_id.empty() && player.tooltip_text.empty());
    EXPECT_EQ(player.renderer, nullptr);
    EXPECT_EQ(player.audio_device, f.audio_device);
    EXPECT_EQ(player.selected_row, f.selected_row);
    EXPECT_EQ(player.scroll_offset, f.scroll_offset);
    EXPECT_EQ(player.scrolled_to_row, f.scrolled_to_row);
    EXPECT_TRUE(player.track_lengths.empty());
    EXPECT_EQ(player.mp3_decoder.free_format_bytes, 0);
    EXPECT_EQ(player.mp3_decoder.reserv, 0);
}

// position and active are used through load and store, as std::atomic members are, and those
// cannot be copied by a defaulted copy. Copy construction and assignment are separate functions,
// so both are checked.
TEST(PlayerRecords, VoiceCopyTakesTheSharedValues)
{
    Voice voice;
    voice.samples = {1, 2, 3};
    voice.position.store(2);
    voice.active.store(true);
    Voice copy = voice;
    EXPECT_EQ(copy.samples, voice.samples);
    EXPECT_EQ(copy.position.load(), 2u);
    EXPECT_TRUE(copy.active.load());
    Voice other;
    other = voice;
    EXPECT_EQ(other.position.load(), 2u);
    EXPECT_TRUE(other.active.load());
    // Changes the source after the copies were made, to show that the assigned voice keeps its own
    // position.
    voice.position.store(3);
    EXPECT_EQ(other.position.load(), 2u);  // a copy, not a view
}

//-----------------------------------------------------------------------------
// Settings and language folder
//-----------------------------------------------------------------------------

TEST_F(StartupTest, SettingsLinesSelectTheLanguage)
{
    // ini is the whole content of the settings file and language the expected result. A null
    // language stands for the one case whose result is 63 times 'v'.
    struct Case {
        const char* what;
        std::string ini;
        const char* language;
    };
    // Spaces may stand before the key and around '=', but a tab before '=' makes the line void,
    // and the value ends at the first space. In the long line the 255 x fill the first piece
    // exactly, so the second piece begins with "language=ja" and counts as a line of its own.
    const Case cases[] = {
        {"plain", "language=ja\n", "ja"},
        {"spaces", "language = ja\n", "ja"},
        {"padding and comment", "  language   =   ja  # note\n", "ja"},
        {"capital key", "Language = ja\n", "en"},
        {"colon", "language: ja\n", "en"},
        {"tab before =", "language\t= ja\n", "en"},
        {"missing value", "language =\n", "en"},
        {"last line wins", "language=ja\nlanguage=fr\n", "fr"},
        {"upper-case value kept", "language = JA\n", "JA"},
        {"sections and other keys ignored", "[main]\nvolume=3\n; language=xx\nlanguage=ja\n", "ja"},
        {"value cut to 63 bytes", "language=" + std::string(80, 'v') + "\n", nullptr},
        {"long line read in 255-byte pieces", std::string(255, 'x') + "language=ja\n", "ja"},
        {"no newline at the end", "language=ja", "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the default "en". Otherwise a case that expects "en" because its
        // line is ignored could see the value left by the case before.
        init_player_globals();
        player.game_folder = game.root();
        player.base_folder = game.dir();
        ASSERT_TRUE(write_text_file(game.dir() + "/brakmar2.ini", c.ini));
        load_settings();
        // The 80 v in the file are more than the limit, so 63 of them are expected.
        EXPECT_EQ(player.language, c.language ? std::string(c.language) : std::string(63, 'v'));
    }
}

// base_folder is both input and output of load_settings: it goes in as the program folder and
// comes out as the folder that settings, lang and music belong to. Each stage therefore sets it
// again before the call.
TEST_F(StartupTest, SettingsFolderIsTheProgramFolderOnlyWithItsIni)
{
    const std::string program = game.dir() + "/bin";
    fs::create_directories(program);
    // No ini beside the program: the game folder's third parent, ini or not.
    player.game_folder = game.root();
    player.base_folder = program;
    load_settings();
    EXPECT_EQ(player.base_folder, fs::path(game.dir()));
    EXPECT_EQ(player.language, "en");

    // An empty program folder leads to the same fallback, three levels up from
    // game/brakmar2/linux.
    init_player_globals();
    player.game_folder = game.root();
    player.base_folder = "";
    load_settings();
    EXPECT_EQ(player.base_folder, fs::path(game.dir()));

    // Any entry of that name beside the program counts, even a folder.
    fs::create_directories(program + "/brakmar2.ini");
    // The program folder is kept because the entry exists, although no language can be read from
    // it.
    init_player_globals();
    player.game_folder = game.root();
    player.base_folder = program;
    load_settings();
    EXPECT_EQ(player.base_folder, fs::path(program));
    EXPECT_EQ(player.language, "en");  // a folder does not open as a file
    // The folder has to go before a file of the same name can be written.
    fs::remove(program + "/brakmar2.ini");

    // An ini beside the program: settings, lang and music come from there.
    write_text_file(program + "/brakmar2.ini", "language=ja\n");
    // A decoy in the fallback folder: "fr" as the result would mean that the wrong settings file
    // was read.
    write_text_file(game.dir() + "/brakmar2.ini", "language=fr\n");
    init_player_globals();
    player.game_folder = game.root();
    player.base_folder = program;
    load_settings();
    EXPECT_EQ(player.base_folder, fs::path(program));
    EXPECT_EQ(player.language, "ja");
}

TEST_F(StartupTest, SettingsFolderFollowsTheGameFolderLayout)
{
    // The usual layout gives the folder that holds game/brakmar2/linux; any
    // other gives the folder that holds the game folder.
    struct Case {
        // game is the game folder, base the expected settings folder.
        const char* game;
        const char* base;
    };
    const Case cases[] = {
        {"/t/game/brakmar2/linux", "/t"},
        {"/game/brakmar2/linux", "/"},
        {"/data/a/b/c/mygame", "/data/a/b/c"},
        {"/t/brakmar2/linux", "/t/brakmar2"},
        {"/t/Game/brakmar2/linux", "/t/Game/brakmar2"},
        {"/t/game/brakmar2/linux2", "/t/game/brakmar2"},
        {"/t/game/other/linux", "/t/game/other"},
        {"/g", "/"},
        {"/", "/"},
    };
    // Only the exact last three names game/brakmar2/linux take off three levels, so
    // /t/game/brakmar2/linux gives /t. With "Game" or "linux2" just one level goes, so
    // /t/game/brakmar2/linux2 gives /t/game/brakmar2. The root is its own parent and stays "/".
    for (const Case& c : cases) EXPECT_EQ(settings_base_for(c.game), fs::path(c.base)) << c.game;

    // Through load_settings, with no ini beside the program.
    const std::string program = game.dir() + "/bin";
    // A game folder outside the usual layout, so its direct parent, data/a/b/c, must supply the
    // settings file.
    const std::string own     = game.dir() + "/data/a/b/c/mygame";
    fs::create_directories(program);
    fs::create_directories(own + "/kelvo/bmp");
    write_text_file(game.dir() + "/data/a/b/c/brakmar2.ini", "language=ja\n");
    player.game_folder = own;
    player.base_folder = program;
    load_settings();
    EXPECT_EQ(player.base_folder, fs::path(game.dir() + "/data/a/b/c"));
    EXPECT_EQ(player.language, "ja");
    // The music folder follows base_folder as load_settings left it, so load_settings has to run
    // first.
    EXPECT_EQ(get_music_folder(), fs::path(game.dir() + "/data/a/b/c/music"));
}

// Settings and character map that are FIFOs are not read (and the open does
// not wait for a writer); a child an alarm would end runs each check.
TEST_F(StartupTest, FifoSettingsAndCharacterMapAreSkipped)
{
    ASSERT_TRUE(make_fifo(game.dir() + "/brakmar2.ini"));
    ASSERT_TRUE(make_fifo(game.root() + "/kelvo/qzt/font/cp932.map"));
    // The check returns its verdict because it runs in a child process, where a failed EXPECT
    // would not be counted by this one. Each check also sets the globals it needs, as changes made
    // in a child are lost when it ends.
    EXPECT_TRUE(check_in_child([&] {
        player.game_folder = game.root();
        player.base_folder = game.dir();
        load_settings();
        return player.base_folder == fs::path(game.dir()) && player.language == "en";
    }));
    EXPECT_TRUE(check_in_child([&] {
        player.game_folder = game.root();
        load_cp932_map();
        return player.cp932_map.empty();
    }));
}

// Walks through the language folder's states in order: absent, present for "en", then missing for
// a newly chosen language. An asset is taken from the language folder if it is a regular file
// there, and from the game folder otherwise.
TEST_F(StartupTest, LanguageFolderAndAssetOverride)
{
    player.game_folder = game.root();
    player.base_folder = game.dir();
    load_settings();
    EXPECT_TRUE(player.lang_folder.empty());

    fs::create_directories(game.dir() + "/lang/en/kelvo/bmp");
    write_text_file(game.dir() + "/lang/en/kelvo/bmp/backpic_B.bmp", "override");
    // Loading again without a reset works here because base_folder is game.dir() before and after:
    // without an ini, the fallback for game.root() is that same folder.
    load_settings();
    EXPECT_EQ(player.lang_folder, fs::path(game.dir()) / "lang" / "en");
    EXPECT_EQ(resolve_asset_path("kelvo/bmp/backpic_B.bmp"), game.dir() + "/lang/en/kelvo/bmp/backpic_B.bmp");
    EXPECT_EQ(resolve_asset_path("kelvo/bmp/other.bmp"), game.root() + "/kelvo/bmp/other.bmp");
    // A folder of the asset's name in the language folder is no file.
    fs::create_directories(game.dir() + "/lang/en/kelvo/bmp/dir.bmp");
    EXPECT_EQ(resolve_asset_path("kelvo/bmp/dir.bmp"), game.root() + "/kelvo/bmp/dir.bmp");

    write_text_file(game.dir() + "/brakmar2.ini", "language=ja\n");
    // lang_folder still names lang/en from the load before, so this load has to clear it and not
    // merely leave it unset.
    load_settings();
    EXPECT_TRUE(player.lang_folder.empty());  // no lang/ja folder
}

// The language comes from a file and becomes part of a path, so only a plain folder name is
// accepted. lang/ja and lang/en both exist, so "ja/", "../lang/ja" and "en/../ja" are refused for
// their form and not because the folder is missing. "/tmp" matters because joining an absolute
// path with std::filesystem drops everything before it.
TEST_F(StartupTest, LanguageFolderIsOneFolderInsideLang)
{
    fs::create_directories(game.dir() + "/lang/ja");
    fs::create_directories(game.dir() + "/lang/en");
    struct Case {
        const char* value;
        const char* folder;
    };  // folder: inside lang, or none
    const Case cases[] = {
        {"ja", "ja"},   {"ja/", nullptr},      {"../lang/ja", nullptr}, {"..", nullptr},
        {".", nullptr}, {"en/../ja", nullptr}, {"/tmp", nullptr},       {"ja\\", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        init_player_globals();
        player.game_folder = game.root();
        player.base_folder = game.dir();
        ASSERT_TRUE(write_text_file(game.dir() + "/brakmar2.ini", std::string("language=") + c.value + "\n"));
        load_settings();
        EXPECT_EQ(player.language, c.value);  // the value itself is kept for the texts
        // An empty path stands for no language folder, in which case assets come from the game
        // folder.
        EXPECT_EQ(player.lang_folder, c.folder ? fs::path(game.dir()) / "lang" / c.folder : fs::path());
    }
}

//-----------------------------------------------------------------------------
// Character map
//-----------------------------------------------------------------------------

TEST_F(StartupTest, CharacterMapFirstMappingWins)
{
    player.game_folder    = game.root();
    // The file lists the CP932 code first and the code point second, while the loaded map is keyed
    // by code point. That is why 0x8140 and 0x8141 collide: both name 0x3000.
    const std::string map = "# CP932 to Unicode\n"
                            "0x8140\t0x3000\t# IDEOGRAPHIC SPACE\n"
                            "0x82A0 0x3042\n"
                            "0x8141 0x3000\n"    // the same code point again: the first stays
                            "  0x8142 0x3002\n"  // does not start with '0'
                            "0x41 0x0041\n"
                            "0x8143\n"  // one number only
                            "\n"
                            "0x12345 0x20AC\n"  // the code is cut to 16 bits
                            "0x8145 zz\n";
    ASSERT_TRUE(write_text_file(game.root() + "/kelvo/qzt/font/cp932.map", map));
    load_cp932_map();
    // Four of the lines survive. 0x12345 keeps its low 16 bits and becomes 0x2345; the comment,
    // the blank line, the indented line and the two lines without a second number add nothing.
    const std::map<uint32_t, uint16_t> expected = {{0x3000, 0x8140}, {0x3042, 0x82A0}, {0x41, 0x41}, {0x20AC, 0x2345}};
    EXPECT_EQ(player.cp932_map, expected);

    // The language folder's map replaces the game's.
    init_player_globals();
    player.game_folder = game.root();
    // The game's map from above is still on disk. A single entry in the result shows that the two
    // files are not merged.
    player.lang_folder = game.dir() + "/lang/ja";
    ASSERT_TRUE(write_text_file(game.dir() + "/lang/ja/kelvo/qzt/font/cp932.map", "0x889F 0x4E9C\n"));
    load_cp932_map();
    EXPECT_EQ(player.cp932_map, (std::map<uint32_t, uint16_t>{{0x4E9C, 0x889F}}));

    init_player_globals();
    // A missing map file leaves the map empty.
    player.game_folder = game.dir() + "/nowhere";
    load_cp932_map();
    EXPECT_TRUE(player.cp932_map.empty());
}

//-----------------------------------------------------------------------------
// Track scan
//-----------------------------------------------------------------------------

TEST_F(StartupTest, ScanKeepsTableOrderAndRegularFilesOnly)
{
    // The files hold a single byte, which shows that the scan goes by path and file type and does
    // not look at the content.
    player.game_folder = game.root();
    // The files are made in the order 32, 0, 18, 23, so the sorted result can only come from
    // walking the table.
    for (int row : {32, 0, 18, 23}) place_player_file(game.game, TRACK_TABLE[row].path, {1});
    // Row 19 is sm02-4.WAV in the table. On a case-sensitive file system this lower-case name is
    // another file, so row 19 must stay out of the list.
    place_player_file(game.game, "quellmark/sound/brakmar/SMsound/sm02-4.wav", {1});  // wrong case
    fs::create_directories(game.root() + "/" + TRACK_TABLE[5].path);                  // a folder
    scan_available_tracks();
    EXPECT_EQ(player.available_tracks, (std::vector<int32_t>{0, 18, 23, 32}));
}

//-----------------------------------------------------------------------------
// Game folder
//-----------------------------------------------------------------------------

TEST_F(StartupTest, FirstArgumentFormsAreFound)
{
    const std::string top = game.dir();
    struct Case {
        std::string arg;
    };
    // The argument may be the game folder itself, the folder holding brakmar2/linux, or the one
    // holding game/brakmar2/linux. The last form has dots and a closing slash. fs::path compares
    // names without resolving them, so the stored folder must already be normalised to equal
    // game.root().
    for (const std::string& arg : {game.root(), top + "/game", top, top + "/./game/../game/brakmar2/linux/"}) {
        SCOPED_TRACE(arg);
        // argv needs writable characters, so the constant argument is copied first.
        std::string a = arg;
        char* argv[]  = {(char*)"player", a.data(), nullptr};
        ASSERT_TRUE(find_game_folder(2, argv));
        EXPECT_EQ(player.game_folder, fs::path(game.root()));
    }
    // The first candidate that qualifies wins: the argument itself.
    fs::create_directories(top + "/kelvo/bmp");
    std::string a = top;
    char* argv[]  = {(char*)"player", a.data(), nullptr};
    ASSERT_TRUE(find_game_folder(2, argv));
    EXPECT_EQ(player.game_folder, fs::path(top));
}

TEST_F(StartupTest, CandidatesInOrder)
{
    // The folder does not exist: the candidate list is built without looking at the disk, and
    // find_game_folder does the checking.
    std::string a                        = "/some/where";
    char* argv[]                         = {(char*)"player", a.data(), nullptr};
    const auto list                      = game_folder_candidates(2, argv);
    const fs::path program               = get_program_folder();
    const fs::path cwd                   = fs::current_path();
    // Three candidates come from the argument, three from the program folder and one from the
    // current folder, seven in all. The ".." parts stay as they are at this stage.
    const std::vector<fs::path> expected = {"/some/where",
                                            "/some/where/brakmar2/linux",
                                            "/some/where/game/brakmar2/linux",
                                            program / "game/brakmar2/linux",
                                            program / ".." / "game/brakmar2/linux",
                                            program / ".." / ".." / "game/brakmar2/linux",
                                            cwd / "game/brakmar2/linux"};
    EXPECT_EQ(list, expected);

    // An empty or malformed first argument gives no candidates of its own.
    for (std::string bad :
         {std::string(""), std::string("\xff\xfe"), std::string("abc\xc3"), std::string("\xed\xa0\x80")}) {
        char* bad_argv[] = {(char*)"player", bad.data(), nullptr};
        // Seven less the argument's three leaves four. The malformed texts are bytes that never
        // occur in UTF-8, a two-byte character cut after its first byte, and an encoded surrogate.
        EXPECT_EQ(game_folder_candidates(2, bad_argv).size(), 4u);
    }
    // A complete two-byte character is valid UTF-8, so the argument's three candidates are back.
    std::string good  = "caf\xc3\xa9";
    char* good_argv[] = {(char*)"player", good.data(), nullptr};
    EXPECT_EQ(game_folder_candidates(2, good_argv).size(), 7u);
    // With a count of 1 the argument is ignored, even though argv still holds it.
    EXPECT_EQ(game_folder_candidates(1, argv).size(), 4u);
    EXPECT_EQ(get_program_folder().string().back(), '/');
}

TEST_F(StartupTest, NoGameFolderFound)
{
    // The program folder and the current folder are searched too, so this test needs both to be
    // without a game folder in the places that the candidates name.
    std::string a = game.dir() + "/missing";
    char* argv[]  = {(char*)"player", a.data(), nullptr};
    EXPECT_FALSE(find_game_folder(2, argv));
    EXPECT_TRUE(player.game_folder.empty());
    // kelvo/bmp must be a folder.
    fs::remove_all(game.root() + "/kelvo/bmp");
    write_text_file(game.root() + "/kelvo/bmp", "file");
    std::string b  = game.root();
    char* argv_b[] = {(char*)"player", b.data(), nullptr};
    EXPECT_FALSE(find_game_folder(2, argv_b));
}

TEST_F(StartupTest, MusicFolderIsMadeBesideTheSettings)
{
    // Neither deep nor er exists yet, so asking for the music folder has to create the whole
    // chain.
    player.base_folder = game.dir() + "/deep/er";
    EXPECT_EQ(get_music_folder(), fs::path(game.dir()) / "deep" / "er" / "music");
    EXPECT_TRUE(fs::is_directory(game.dir() + "/deep/er/music"));
}

//-----------------------------------------------------------------------------
// Command line
//-----------------------------------------------------------------------------

TEST(CommandLineOptions, OnlyArgumentsWithAFollowerAreOptions)
{
    // args leaves out the program name; the other fields are the expected CommandLine. shot_path
    // is an empty text, not null, where no shot is taken.
    struct Case {
        std::vector<std::string> args;  // after the program name
        bool do_export, flac, shot;
        const char* shot_path;
    };
    // A valid --export wins over --shot in either order and leaves the shot path empty. Only the
    // exact word "flac" selects FLAC, and a later "wav" does not undo it, whereas the last --shot
    // path counts. A closing --export without a follower is ignored, so the shot before it stands.
    const Case cases[] = {
        {{"G", "--export", "flac"}, true, true, false, ""},
        {{"G", "--export", "wav"}, true, false, false, ""},
        {{"G", "--export", "x"}, true, false, false, ""},
        {{"G", "--export", "FLAC"}, true, false, false, ""},
        {{"G", "--export"}, false, false, false, ""},
        {{"--export", "flac"}, true, true, false, ""},
        {{"G", "--export", "flac", "--export", "wav"}, true, true, false, ""},
        {{"G", "--export", "--shot", "a.bmp"}, true, false, false, ""},
        {{"G", "--shot", "a.bmp", "--export", "flac"}, true, true, false, ""},
        {{"G", "--shot", "a.bmp"}, false, false, true, "a.bmp"},
        {{"G", "--shot", "a.bmp", "--shot", "b.bmp"}, false, false, true, "b.bmp"},
        {{"G", "--shot"}, false, false, false, ""},
        {{"G", "--shot", "a.bmp", "--export"}, false, false, true, "a.bmp"},
        {{}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"player"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        // argv points into the strings in words, so words must be complete first: growing that
        // vector later could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The count comes from words and so leaves out the closing null pointer, as in main.
        const CommandLine cl = parse_command_line(static_cast<int>(words.size()), argv.data());
        std::string trace;
        for (auto& w : c.args) trace += w + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(cl.do_export, c.do_export);
        EXPECT_EQ(cl.export_flac, c.flac);
        EXPECT_EQ(cl.has_shot, c.shot);
        EXPECT_EQ(cl.shot_path, c.shot_path);
    }
}

}  // namespace
