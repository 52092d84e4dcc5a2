// player_screen_fixture.h - an in-process player for screen and input tests:
// a synthetic game folder with the screen's bitmaps and menu sounds, SDL's
// software renderer drawing into a 1024 x 768 surface that the tests read
// back, and a paused dummy audio device, so menu sounds stay on their effect
// voices where the tests can see which ones were started.
#pragma once

#include "player/audio.h"
#include "player/player_globals.h"
#include "player/startup.h"
#include "tests/common/player_assets.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

inline bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << static_cast<int>(c.r) << ", " << static_cast<int>(c.g) << ", " << static_cast<int>(c.b) << ")";
}

// src over dst with alpha a, as the renderer's blend mode computes it.
inline Rgb blend(Rgb src, int a, Rgb dst)
{
    auto mix = [a](int s, int d) { return static_cast<uint8_t>(((s * a + d * (255 - a) + 127) / 255)); };
    return Rgb{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
}

// Colour modulation: c x m / 255 per channel.
inline Rgb modulate(Rgb c, Rgb m)
{
    return Rgb{static_cast<uint8_t>(c.r * m.r / 255), static_cast<uint8_t>(c.g * m.g / 255),
               static_cast<uint8_t>(c.b * m.b / 255)};
}

inline bool near_colour(Rgb a, Rgb b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

#define EXPECT_COLOUR_NEAR(actual, expected)                                                                           \
    EXPECT_PRED2([](Rgb a, Rgb b) { return near_colour(a, b); }, actual, expected)

// Writes a mono 22050 Hz WAV file of `seconds` at the path of each TRACK_TABLE row.
inline bool place_tracks(const PlayerGame& game, const std::vector<int>& rows, uint32_t seconds = 3)
{
    for (int row : rows) {
        const auto pcm = sine_pcm16(22050 * seconds, 1, 22050, 220.0 + 20 * row);
        if (place_player_file(game, TRACK_TABLE[row].path, make_pcm_wav(1, 22050, 16, pcm16_bytes(pcm))).empty())
            return false;
    }
    return true;
}

struct PlayerScreenTest : ::testing::Test {
    TempPlayerGame game;
    SDL_Surface* target    = nullptr;
    uint32_t track_seconds = 3;  // length of the tracks present_rows writes

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        init_player_globals();
        ASSERT_TRUE(game.ok);
        player.game_folder = game.root();
        player.base_folder = game.dir();
        ASSERT_TRUE(place_player_bitmaps(game.root()));
        ASSERT_TRUE(place_menu_sounds(game.root()));
        target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(target, nullptr);
        player.renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(player.renderer, nullptr) << SDL_GetError();
        SDL_SetRenderDrawBlendMode(player.renderer, SDL_BLENDMODE_BLEND);
        SDL_AudioSpec wanted{}, obtained{};
        wanted.freq         = OUTPUT_RATE;
        wanted.format       = AUDIO_S16LSB;
        wanted.channels     = OUTPUT_CHANNELS;
        wanted.samples      = OUTPUT_BUFFER_FRAMES;
        wanted.callback     = audio_callback;
        player.audio_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // left paused
        ASSERT_NE(player.audio_device, 0u) << SDL_GetError();
    }

    void TearDown() override
    {
        if (player.audio_device != 0) SDL_CloseAudioDevice(player.audio_device);
        if (player.renderer) SDL_DestroyRenderer(player.renderer);
        if (target) SDL_FreeSurface(target);
        init_player_globals();
        SDL_Quit();
    }

    // Colour of a pixel of the drawn surface.
    Rgb pixel(int x, int y) const
    {
        const uint8_t* row =
            (const uint8_t*)target->pixels + static_cast<size_t>(y) * static_cast<size_t>(target->pitch);
        uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
        return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }

    void clear(Rgb c)
    {
        SDL_SetRenderDrawColor(player.renderer, c.r, c.g, c.b, 255);
        SDL_RenderClear(player.renderer);
    }

    // Names of the menu sounds started since the last call, in voice order;
    // their voices are freed again.
    std::vector<std::string> sounds_started()
    {
        std::vector<std::string> names;
        for (Voice& voice : player.effect_voices) {
            if (!voice.active.load()) continue;
            std::string name = "?";
            for (const auto& entry : player.sound_cache)
                if (entry.second == voice.samples) name = entry.first;
            names.push_back(name);
            voice.active = false;
        }
        return names;
    }

    void move_mouse(float x, float y)
    {
        player.mouse_x = x;
        player.mouse_y = y;
    }

    // Every row listed (no files needed); lengths already known.
    void list_all_rows()
    {
        player.available_tracks.clear();
        for (int r = 0; r < TRACK_COUNT; r++) player.available_tracks.push_back(r);
        player.track_lengths.assign(TRACK_COUNT, 65.0);
    }

    // Tracks present on disk, as start-up finds them.
    void present_rows(const std::vector<int>& rows)
    {
        ASSERT_TRUE(place_tracks(game.game, rows, track_seconds));
        scan_available_tracks();
        ASSERT_EQ(player.available_tracks.size(), rows.size());
    }

    // The y of screen line i of the track list.
    static float line_y(int i) { return 154.0f + 26.0f * static_cast<float>(i); }

    // True when every glyph of a single-byte text drawn at (x, y) shows its
    // font cell (tinted by colour) at the middle of the cell. The cells of
    // neighbouring characters differ by one in red, so the default tolerance
    // is 0; a tint below 255 may round one off.
    bool text_drawn(const std::string& text, float x, float y, float scale, Rgb colour = {255, 255, 255},
                    int tolerance = 0) const
    {
        float pen = x;
        for (char c : text) {
            if (c != ' ' &&
                !near_colour(pixel(static_cast<int>(pen + 4 * scale), static_cast<int>(y + 8 * scale)),
                             modulate(font_cell_colour(static_cast<uint8_t>(c) - 32, 0), colour), tolerance))
                return false;
            pen += 8 * scale;
        }
        return true;
    }
};

using Sounds = std::vector<std::string>;
