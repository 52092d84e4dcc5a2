// track_table.cpp - the built-in track table, the category names and
// category_name.
#include "player/track_table.h"

#include "player/player_globals.h"

// Rows stand grouped by category: 7 of category 0, 16 of category 1, 7 of category 2 and 3 of
// category 3, which makes 33. The array size is fixed by TRACK_COUNT, so change both together: an
// extra row fails to compile, while a missing one leaves a zeroed row with null pointers. Keep the
// letter case of the paths, such as "sm02-3.WAV" beside "sm02-2.wav", because it matters on a
// case-sensitive file system.
const TrackEntry TRACK_TABLE[TRACK_COUNT] = {
    {0, "kelvo/sound/menubgm.wav", "Main Menu", "メインメニュー"},
    {0, "kelvo/sound/load.wav", "Loading", "ローディング"},
    {0, "quellmark/sound/brakmar/SMsound/battle01.wav", "Mission 01: Staging Base", "ミッション01 中継基地"},
    {0, "quellmark/sound/brakmar/SMsound/battle03.wav", "Mission 02: Research Wing", "ミッション02 研究棟"},
    {0, "quellmark/sound/brakmar/SMsound/battle02.wav", "Mission 03: Wharf", "ミッション03 埠頭"},
    {0, "quellmark/sound/brakmar/SMsound/success.wav", "Mission Complete", "ミッション成功"},
    {0, "quellmark/sound/brakmar/SMsound/game_over.wav", "Mission Failed", "ミッション失敗"},
    {1, "quellmark/sound/brakmar/SMsound/battle00.wav", "Battle 00", "バトル00"},
    {1, "quellmark/sound/brakmar/SMsound/battle04.wav", "Battle 04", "バトル04"},
    {1, "quellmark/sound/brakmar/SMsound/battle05.wav", "Battle 05", "バトル05"},
    {1, "quellmark/sound/brakmar/SMsound/battle06.wav", "Battle 06", "バトル06"},
    {1, "quellmark/sound/brakmar/SMsound/battle07.wav", "Battle 07", "バトル07"},
    {1, "quellmark/sound/brakmar/SMsound/battleboss.wav", "Boss Battle", "ボスバトル"},
    {1, "quellmark/sound/brakmar/SMsound/fear_music1.wav", "Fear", "恐怖"},
    {1, "quellmark/sound/brakmar/SMsound/success0.wav", "Mission Complete (alt. 1)", "ミッション成功（別バージョン1）"},
    {1, "quellmark/sound/brakmar/SMsound/success00.wav", "Mission Complete (alt. 2)",
     "ミッション成功（別バージョン2）"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-1.wav", "SM02 Part 1", "SM02 パート1"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-2.wav", "SM02 Part 2", "SM02 パート2"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-3.WAV", "SM02 Part 3", "SM02 パート3"},
    {1, "quellmark/sound/brakmar/SMsound/sm02-4.WAV", "SM02 Part 4", "SM02 パート4"},
    {1, "quellmark/sound/brakmar/amb/fever_time_a.wav", "Fever Time A", "フィーバータイムA"},
    {1, "quellmark/sound/brakmar/amb/fever_time_b.wav", "Fever Time B", "フィーバータイムB"},
    {1, "quellmark/sound/brakmar/SMsound/Ending_theme.wav", "Ending Theme", "エンディングテーマ"},
    {2, "quellmark/sound/music/downed_intro.mp3", "Downed (Intro)", "Downed (Intro)"},
    {2, "quellmark/sound/music/motor_intro.mp3", "Motor (Intro)", "Motor (Intro)"},
    {2, "quellmark/sound/music/train_work1.mp3", "Training (Work)", "Training (Work)"},
    {2, "quellmark/sound/music/train_failure.mp3", "Training (Failure)", "Training (Failure)"},
    {2, "quellmark/sound/music/thinice_success.mp3", "Thin Ice (Success)", "Thin Ice (Success)"},
    {2, "quellmark/sound/music/turncrank_flash.mp3", "Turn Crank (Flash)", "Turn Crank (Flash)"},
    {2, "quellmark/sound/music/turncrank_success.mp3", "Turn Crank (Success)", "Turn Crank (Success)"},
    {3, "tarnhold/sound/ambience/arabmusic.wav", "Arab Music", "Arab Music"},
    {3, "tarnhold/sound/ambience/guit1.wav", "Guitar", "Guitar"},
    {3, "tarnhold/sound/ambience/Opera.wav", "Opera", "Opera"},
};

// The second index has the same order as TrackEntry::category. A fifth category needs a wider
// array here, a name in both rows and a higher limit in category_name.
const char* const CATEGORY_NAMES[2][4] = {
    {"Brakmar", "Brakmar (unused)", "Quellmark leftovers", "Tarnhold ambience"},
    {"ブラクマー", "ブラクマー（未使用）", "クエルマークの名残", "タルンホルド 環境音楽"},
};

// The result points to a string literal, so it is never null and the caller must not free it. The
// language is read on each call, so a later change shows at the next call.
const char* category_name(int32_t category)
{
    // This check comes before the array access: -1 and 4 both give empty text.
    if (category < 0 || category > 3) return "";
    // Category 2 with language "ja" reads CATEGORY_NAMES[1][2]; with another language, or none
    // set, it reads CATEGORY_NAMES[0][2].
    return CATEGORY_NAMES[player.language == "ja" ? 1 : 0][category];
}
