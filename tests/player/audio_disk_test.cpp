// The mixer through a real SDL audio device: SDL's "disk" driver records the
// callback's output to a file, which must follow the mixing rules (volume,
// truncation, clamping, seamless loop, effect voices at 0.6).
#include "player/audio.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(AudioDevice, RecordedOutputFollowsTheMixingRules)
{
    init_player_globals();
    TempPlayerGame game;
    ASSERT_TRUE(game.ok);
    const std::string out = game.dir() + "/recorded.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();

    // A menu sound, loud enough to clamp against the music.
    std::vector<int16_t> click(3000);
    for (size_t i = 0; i < click.size(); i++) click[i] = static_cast<int16_t>((i % 7) * 9000 - 27000);
    place_player_file(game.game, "kelvo/sound/menu/next2.wav", make_pcm_wav(2, 44100, 16, pcm16_bytes(click)));
    player.game_folder = game.root();

    player.audio_device = open_output_device();
    ASSERT_NE(player.audio_device, 0u) << SDL_GetError();

    // Music: 1001 frames (not a multiple of the device buffer) of full-scale
    // values, looping, at volume 0.7.
    std::vector<int16_t> music(2002);
    for (size_t i = 0; i < music.size(); i++)
        music[i] = static_cast<int16_t>(std::lround(32767.0 * std::sin(0.01 * static_cast<double>(i))));
    music[0]              = -32768;
    player.music.samples  = music;
    player.music.position = 0;
    player.music.active   = true;
    player.paused         = false;
    player.loop_enabled   = true;
    player.volume         = 0.7f;
    play_menu_sound("next2.wav");
    ASSERT_TRUE(player.effect_voices[0].active.load());

    SDL_PauseAudioDevice(player.audio_device, 0);
    const uintmax_t wanted_bytes = 2 * 20000;
    std::error_code ec;
    // Waits for the callback's output (plus any silent buffers before it).
    for (int waited = 0; waited < 20000 && (fs::file_size(out, ec) < 4 * wanted_bytes || ec); waited += 5) SDL_Delay(5);
    SDL_CloseAudioDevice(player.audio_device);
    player.audio_device = 0;
    SDL_Quit();

    // SDL's audio thread writes silent buffers while the device is still
    // paused; the callback's output starts at the first buffer after them.
    const auto recorded       = read_binary_file(out);
    size_t start              = 0;
    const size_t buffer_bytes = static_cast<size_t>(OUTPUT_BUFFER_FRAMES) * 4;
    while (start + buffer_bytes <= recorded.size() &&
           std::all_of(recorded.begin() + start, recorded.begin() + start + buffer_bytes,
                       [](uint8_t b) { return b == 0; }))
        start += buffer_bytes;
    const std::vector<uint8_t> bytes(recorded.begin() + start, recorded.end());
    ASSERT_GE(bytes.size(), wanted_bytes);
    std::vector<int16_t> expected(wanted_bytes / 2);
    for (size_t i = 0; i < expected.size(); i++) {
        int32_t sum = static_cast<int32_t>(static_cast<float>(music[i % music.size()]) * 0.7f);
        if (i < click.size()) sum += static_cast<int32_t>(static_cast<float>(click[i]) * 0.6f);
        expected[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, sum)));
    }
    int clamped = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        const int16_t got = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        ASSERT_EQ(got, expected[i]) << "value " << i;
        if (got == 32767 || got == -32768) clamped++;
    }
    EXPECT_GT(clamped, 0);  // the fixture does reach the limits
}

}  // namespace
