// play_track.cpp - latency of play_track (read, decode, convert to 44.1 kHz
// stereo, swap) for a 5-minute track as 44.1 kHz stereo WAV, 22.05 kHz mono
// WAV (resampled) and 128 kbit/s MP3 (made with lame), with the three stages
// timed apart as well; conversion time against length (fitted O(N)), and
// the refusal of a 1 Hz track. No audio device is open.
#include "player/audio.h"
#include "player/decode.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int ROW_WAV = 0, ROW_WAV_MONO = 1, ROW_MP3 = 23;

const PlayerGame& game()
{
    static const PlayerGame g = [] {
        PlayerGame made;
        make_player_game(made);
        const auto stereo = sine_pcm16(44100 * 300, 2, 44100, 220.0, 12000.0);
        place_player_file(made, TRACK_TABLE[ROW_WAV].path, make_pcm_wav(2, 44100, 16, pcm16_bytes(stereo)));
        place_player_file(made, TRACK_TABLE[ROW_WAV_MONO].path,
                          make_pcm_wav(1, 22050, 16, pcm16_bytes(sine_pcm16(22050 * 300, 1, 22050, 220.0, 12000.0))));
        const std::string mp3 = made.root + "/" + TRACK_TABLE[ROW_MP3].path;
        std::filesystem::create_directories(std::filesystem::path(mp3).parent_path());
        run_shell("lame --quiet --noreplaygain -t -b 128 " + shell_quote(made.root + "/" + TRACK_TABLE[ROW_WAV].path) +
                  " " + shell_quote(mp3));
        return made;
    }();
    return g;
}

void prepare()
{
    init_player_globals();
    player.game_folder      = game().root;
    player.available_tracks = {ROW_WAV, ROW_WAV_MONO, ROW_MP3};
}

void BM_PlayTrack(benchmark::State& state)
{
    prepare();
    const int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        play_track(index);
        if (player.playing_row != index) state.SkipWithError("track did not start");
    }
    state.counters["seconds"] = static_cast<double>(player.music.samples.size()) / 2 / 44100;
}
BENCHMARK(BM_PlayTrack)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"track"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFile(benchmark::State& state)
{
    prepare();
    const std::string path = track_file_path(static_cast<int>(state.range(0))).string();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        std::vector<uint8_t>().swap(bytes);
        read_file_bytes(path, bytes);
    }
}
BENCHMARK(BM_ReadFile)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"track"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Decode(benchmark::State& state)
{
    prepare();
    std::vector<uint8_t> bytes;
    read_file_bytes(track_file_path(static_cast<int>(state.range(0))).string(), bytes);
    for (auto _ : state) {
        AudioClip clip;
        decode_audio_memory(bytes.data(), bytes.size(), clip);
        benchmark::DoNotOptimize(clip.samples.data());
    }
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"track"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Convert(benchmark::State& state)
{
    prepare();
    AudioClip clip;
    load_track(static_cast<int>(state.range(0)), clip);
    for (auto _ : state) {
        auto converted = convert_to_output_format(clip);
        benchmark::DoNotOptimize(converted.data());
    }
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"track"})->Unit(benchmark::kMillisecond)->Iterations(3);

// Conversion time against the source length, 8 kHz mono (resampled 5.5x up):
// the fitted complexity must come out O(N).
void BM_ConvertLength(benchmark::State& state)
{
    AudioClip clip;
    clip.channels = 1;
    clip.rate     = 8000;
    clip.samples  = sine_pcm16(static_cast<uint32_t>(state.range(0)), 1, 8000, 220.0, 12000.0);
    std::vector<int16_t> converted;
    for (auto _ : state) {
        if (!convert_for_playback(clip, converted)) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(converted.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertLength)
    ->RangeMultiplier(4)
    ->Range(8000, 8000 * 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// play_track of a 12 KB WAV file declaring 1 Hz (100 minutes at 44.1 kHz):
// read, decode and refusal by the budget, no SDL conversion.
void BM_PlayHostileTrack(benchmark::State& state)
{
    prepare();
    static const bool placed = !place_player_file(game(), TRACK_TABLE[2].path,
                                                  make_pcm_wav(1, 1, 16, pcm16_bytes(sine_pcm16(6000, 1, 8000, 50.0))))
                                    .empty();
    player.available_tracks = {ROW_WAV, ROW_WAV_MONO, 2};
    for (auto _ : state) {
        play_track(2);
        if (!placed || player.playing_row == 2) state.SkipWithError("the track was not refused");
    }
}
BENCHMARK(BM_PlayHostileTrack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_temp_dir(game().temp_dir);
    return 0;
}
