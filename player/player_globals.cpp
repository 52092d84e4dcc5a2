// player_globals.cpp - the player's process-wide state, the track table and
// the small shared helpers (pick_text, set_status, resolve_asset_path,
// get_program_folder, get_music_folder, track_file_path).
#include "player/player_globals.h"

#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] Voice copies
//-----------------------------------------------------------------------------

Voice::Voice(const Voice& other)
    : samples(other.samples),
      position(other.position.load(std::memory_order_relaxed)),
      active(other.active.load(std::memory_order_relaxed)) {}

Voice& Voice::operator=(const Voice& other) {
    samples = other.samples;
    position.store(other.position.load(std::memory_order_relaxed), std::memory_order_relaxed);
    active.store(other.active.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

//-----------------------------------------------------------------------------
// [SECTION] The process-wide state
//-----------------------------------------------------------------------------

PlayerGlobals player;   // member initialisers hold the values before main

static void reset_voice(Voice& voice) {
    std::vector<int16_t>().swap(voice.samples);
    voice.position.store(0, std::memory_order_relaxed);
    voice.active.store(false, std::memory_order_relaxed);
}

void init_player_globals() {
    PlayerGlobals& g = player;
    g.mouse_x = -1.0f;
    g.mouse_y = -1.0f;
    g.mouse_held = false;
    g.mouse_clicked = false;
    g.mouse_clicks = 0;
    g.wheel_y = 0;
    g.playing_row = -1;
    g.paused.store(true, std::memory_order_relaxed);
    g.loop_enabled.store(true, std::memory_order_relaxed);
    g.volume.store(0.8f, std::memory_order_relaxed);
    g.base_folder.clear();
    g.game_folder.clear();
    g.lang_folder.clear();
    g.language = "en";
    g.cp932_map.clear();
    g.image_cache.clear();
    g.sound_cache.clear();
    reset_voice(g.music);
    g.effect_voices.clear();
    g.effect_voices.resize(4);
    for (Voice& v : g.effect_voices) reset_voice(v);
    g.available_tracks.clear();
    g.current_clip = AudioClip();
    g.status_text.clear();
    g.status_time = 0;
    g.hovered_id.clear();
    g.last_hovered_id.clear();
    g.tooltip_text.clear();
    g.renderer = nullptr;
    g.audio_device = 0;
    g.selected_row = 0;
    g.scroll_offset = 0;
    g.scrolled_to_row = -1;
    g.track_lengths.clear();
    g.mp3_decoder = mp3dec_t{};
}

static const bool globals_ready = (init_player_globals(), true);

//-----------------------------------------------------------------------------
// [SECTION] Constant tables
//-----------------------------------------------------------------------------

const TrackEntry TRACK_TABLE[TRACK_COUNT] = {
    {0, "kelvo/sound/menubgm.wav",                              "Main Menu",                   "メインメニュー"},
    {0, "kelvo/sound/load.wav",                                 "Loading",                     "ローディング"},
    {0, "quellmark/sound/brakmar/SMsound/battle01.wav",         "Mission 01: Staging Base",    "ミッション01 中継基地"},
    {0, "quellmark/sound/brakmar/SMsound/battle03.wav",         "Mission 02: Research Wing",   "ミッション02 研究棟"},
    {0, "quellmark/sound/brakmar/SMsound/battle02.wav",         "Mission 03: Wharf",           "ミッション03 埠頭"},
    {0, "quellmark/sound/brakmar/SMsound/success.wav",          "Mission Complete",            "ミッション成功"},
    {0, "quellmark/sound/brakmar/SMsound/game_over.wav",        "Mission Failed",              "ミッション失敗"},
    {1, "quellmark/sound/brakmar/SMsound/battle00.wav",         "Battle 00",                   "バトル00"},
    {1, "quellmark/sound/brakmar/SMsound/battle04.wav",         "Battle 04",                   "バトル04"},
    {1, "quellmark/sound/brakmar/SMsound/battle05.wav",         "Battle 05",                   "バトル05"},
    {1, "quellmark/sound/brakmar/SMsound/battle06.wav",         "Battle 06",                   "バトル06"},
    {1, "quellmark/sound/brakmar/SMsound/battle07.wav",         "Battle 07",                   "バトル07"},
    {1, "quellmark/sound/brakmar/SMsound/battleboss.wav",       "Boss Battle",                 "ボスバトル"},
    {1, "quellmark/sound/brakmar/SMsound/fear_music1.wav",      "Fear",                        "恐怖"},
    {1, "quellmark/sound/brakmar/SMsound/success0.wav",         "Mission Complete (alt. 1)",   "ミッション成功（別バージョン1）"},
    {1, "quellmark/sound/brakmar/SMsound/success00.wav",        "Mission Complete (alt. 2)",   "ミッション成功（別バージョン2）"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-1.wav",           "SM02 Part 1",                 "SM02 パート1"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-2.wav",           "SM02 Part 2",                 "SM02 パート2"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-3.WAV",           "SM02 Part 3",                 "SM02 パート3"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-4.WAV",           "SM02 Part 4",                 "SM02 パート4"},
    {1, "quellmark/sound/brakmar/amb/fever_time_a.wav",         "Fever Time A",                "フィーバータイムA"},
    {1, "quellmark/sound/brakmar/amb/fever_time_b.wav",         "Fever Time B",                "フィーバータイムB"},
    {1, "quellmark/sound/brakmar/SMsound/Ending_theme.wav",     "Ending Theme",                "エンディングテーマ"},
    {2, "quellmark/sound/music/downed_intro.mp3",               "Downed (Intro)",              "Downed (Intro)"},
    {2, "quellmark/sound/music/motor_intro.mp3",                "Motor (Intro)",               "Motor (Intro)"},
    {2, "quellmark/sound/music/train_work1.mp3",                "Training (Work)",             "Training (Work)"},
    {2, "quellmark/sound/music/train_failure.mp3",              "Training (Failure)",          "Training (Failure)"},
    {2, "quellmark/sound/music/thinice_success.mp3",            "Thin Ice (Success)",          "Thin Ice (Success)"},
    {2, "quellmark/sound/music/turncrank_flash.mp3",            "Turn Crank (Flash)",          "Turn Crank (Flash)"},
    {2, "quellmark/sound/music/turncrank_success.mp3",          "Turn Crank (Success)",        "Turn Crank (Success)"},
    {3, "tarnhold/sound/ambience/arabmusic.wav",                "Arab Music",                  "Arab Music"},
    {3, "tarnhold/sound/ambience/guit1.wav",                    "Guitar",                      "Guitar"},
    {3, "tarnhold/sound/ambience/Opera.wav",                    "Opera",                       "Opera"},
};

const char* const CATEGORY_NAMES[2][4] = {
    {"Brakmar",    "Brakmar (unused)",     "Quellmark leftovers", "Tarnhold ambience"},
    {"ブラクマー", "ブラクマー（未使用）", "クエルマークの名残",  "タルンホルド 環境音楽"},
};

const char* category_name(int32_t category) {
    if (category < 0 || category > 3) return "";
    return CATEGORY_NAMES[player.language == "ja" ? 1 : 0][category];
}

//-----------------------------------------------------------------------------
// [SECTION] Shared helpers
//-----------------------------------------------------------------------------

const char* pick_text(const char* en_text, const char* ja_text) {
    return player.language == "ja" ? ja_text : en_text;
}

const std::string& pick_text(const std::string& en_text, const std::string& ja_text) {
    return player.language == "ja" ? ja_text : en_text;
}

void set_status(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);   // cuts to 511 bytes
    va_end(args);
    if (n < 0) buffer[0] = 0;
    player.status_text = buffer;
    player.status_time = SDL_GetTicks();
}

bool path_is_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);   // a failed query counts as "no"
}

bool path_is_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}


std::string resolve_asset_path(const std::string& relative) {
    const fs::path rel = fs::u8path(relative);
    if (!player.lang_folder.empty()) {
        fs::path candidate = player.lang_folder / rel;
        if (path_is_regular_file(candidate)) return candidate.string();
    }
    return (player.game_folder / rel).string();
}

fs::path get_program_folder() {
    if (char* base = SDL_GetBasePath()) {
        fs::path folder = fs::u8path(base);
        SDL_free(base);
        return folder;
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return fs::path();
    return cwd;
}

fs::path get_music_folder() {
    fs::path folder = player.base_folder / "music";
    std::error_code ec;
    fs::create_directories(folder, ec);     // a failure is ignored
    return folder;
}

fs::path track_file_path(int32_t index) {
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[(size_t)index]];
    return player.game_folder / fs::u8path(row.path);
}
