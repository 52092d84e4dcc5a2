// fuzz_settings.cpp - libFuzzer target for the player's two text files: the
// settings file brakmar2.ini (load_settings: the "language" key and the
// language override folder) and the font's character map cp932.map
// (load_cp932_map), then the text path that uses the map
// (utf8_to_font_codes, measure_text, font_glyph) on the same bytes.
//
// The input is written as both files. The language must be one scanned word
// of 1 to 63 bytes without white space, and a language folder can only be
// one folder inside base/lang; the map can hold no more entries than it has
// lines that start with '0' and must equal the map that the C library's
// "%x %x" scan of each line gives; every font code of a character above
// 127 comes from the map or is '?'; measure_text adds 8 or 16 per code.
#include "fuzz_common.h"

#include "player/draw.h"
#include "player/startup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path base;  // holds brakmar2.ini and lang/en, lang/ja
    fs::path game;  // holds kelvo/qzt/font/cp932.map
};

const Folders& folders()
{
    static Folders f;
    if (f.base.empty()) {
        f.base = fs::path(fuzz::fuzz_dir()) / "base";
        f.game = f.base / "game" / "brakmar2" / "linux";
        fs::create_directories(f.base / "lang" / "en");
        fs::create_directories(f.base / "lang" / "ja");
        fs::create_directories(f.game / "kelvo" / "qzt" / "font");
    }
    return f;
}

// True when the piece holds "0x" or "0X" without a hex digit after it. The C
// standard makes that a matching failure of "%x"; glibc's scanf reads it as
// 0. The loader follows the standard, so such pieces are not compared.
bool has_bare_hex_prefix(const char* piece)
{
    for (const char* p = piece; p[0] && p[1]; p++)
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && !std::isxdigit(static_cast<unsigned char>(p[2])))
            return true;
    return false;
}

// The character map read the plain way: 255-byte pieces, those
// starting with '0' scanned with "%x %x", the first mapping of a code point
// kept. False when a piece cannot be compared.
bool reference_map(const std::string& path, std::map<uint32_t, uint16_t>& map)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return true;
    char line[256];
    bool comparable = true;
    while (std::fgets(line, sizeof line, file)) {
        unsigned code = 0, point = 0;
        if (line[0] != '0') continue;
        comparable = comparable && !has_bare_hex_prefix(line);
        if (std::sscanf(line, "%x %x", &code, &point) == 2) map.emplace(point, static_cast<uint16_t>(code));
    }
    std::fclose(file);
    return comparable;
}

size_t lines_starting_with_zero(const uint8_t* data, size_t size)
{
    size_t count    = 0;
    bool line_start = true;
    for (size_t i = 0; i < size; i++) {
        if (line_start && data[i] == '0') count++;
        // fgets pieces: a line of more than 255 bytes continues as new pieces
        line_start = data[i] == '\n';
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Folders& f = folders();
    if (!fuzz::write_fuzz_file((f.base / "brakmar2.ini").string(), data, size) ||
        !fuzz::write_fuzz_file((f.game / "kelvo" / "qzt" / "font" / "cp932.map").string(), data, size))
        std::abort();
    player.base_folder = f.base;
    player.game_folder = f.game;
    player.language    = "en";
    player.lang_folder.clear();
    player.cp932_map.clear();

    load_settings();
    fuzz::check(player.base_folder == f.base, "the settings stay beside brakmar2.ini");
    const std::string& language = player.language;
    fuzz::check(!language.empty() && language.size() <= 63, "language of 1 to 63 bytes");
    for (char c : language)
        fuzz::check(!std::isspace(static_cast<unsigned char>(c)) && c != 0, "language without white space");
    if (!player.lang_folder.empty()) {
        fuzz::check(player.lang_folder.parent_path() == f.base / "lang", "one folder inside base/lang");
        fuzz::check(fs::is_directory(player.lang_folder), "the language folder exists");
    }

    load_cp932_map();
    // A piece of more than 255 bytes is read as several, each of which can
    // start with '0'; count those too.
    size_t pieces = lines_starting_with_zero(data, size) + size / 255 + 1;
    fuzz::check(player.cp932_map.size() <= pieces, "one entry per line at most");
    std::map<uint32_t, uint16_t> reference;
    if (reference_map((f.game / "kelvo" / "qzt" / "font" / "cp932.map").string(), reference))
        fuzz::check(player.cp932_map == reference, "the map the \"%x %x\" scan gives");
    std::set<uint16_t> codes_in_map;
    for (const auto& entry : player.cp932_map) codes_in_map.insert(entry.second);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint16_t> codes = utf8_to_font_codes(text);
    fuzz::check(codes.size() <= size, "at most one code per byte");
    float width = 0;
    for (uint16_t code : codes) {
        fuzz::check(code < 128 || code == '?' || codes_in_map.count(code), "codes come from the map");
        width += code < 256 ? 8.0f : 16.0f;
        SDL_Rect source{};
        if (font_glyph(code, source)) fuzz::check(source.x >= 0 && source.y >= 0 && source.w > 0, "glyph cell");
    }
    fuzz::check(measure_text(text, 1.0f) == width, "measure_text adds the pen advances");
    return 0;
}
