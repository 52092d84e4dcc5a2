// Audio engine: the mixing rules of audio_callback, track playback and its
// state, menu sounds on the effect voices, conversion to 44.1 kHz stereo,
// and restarting a track that has played to its end.
#include "player/audio.h"

#include "player/decode.h"
#include "tests/common/player_game.h"
#include "tests/player/clip_util.h"
#include "tests/player/hostile_tracks.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Drives the audio engine through the global player state and checks the samples, flags and rows
// it leaves behind. The mixer tests load voices by hand and call audio_callback directly on the
// test's own thread, so the expected values are exact and no audio thread runs beside them. The
// conversion tests compare results with an SDL stream or with bounds worked out by hand. The
// playback tests put real WAV files in a temporary game folder, start them with play_track or
// play_menu_sound, and read player again. Because that state is shared by the whole process, the
// fixture resets it before and after a test.
constexpr auto RELAXED = std::memory_order_relaxed;

struct AudioTest : ::testing::Test {
    void SetUp() override { init_player_globals(); }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT skips its own close, so a device still open is
        // closed here, before the reset and while its id is at hand.
        if (player.audio_device != 0) SDL_CloseAudioDevice(player.audio_device);
        init_player_globals();
    }
};

// Loads the music voice as if a track had just been started, and lifts the pause. Samples are
// interleaved left and right, and position counts single int16 values, not frames. Volume and
// loop_enabled keep what the test gave them.
void set_music(std::vector<int16_t> samples, uint64_t position = 0, bool active = true)
{
    player.music.samples  = std::move(samples);
    player.music.position = position;
    player.music.active   = active;
    player.paused         = false;
}

// Starts effect voice v (0 to 3) from its first value. The pause flag stays as it is, so a test
// can add an effect to paused music.
void set_effect(int v, std::vector<int16_t> samples)
{
    player.effect_voices[v].samples  = std::move(samples);
    player.effect_voices[v].position = 0;
    player.effect_voices[v].active   = true;
}

// Runs the callback on `values` int16 values and returns them.
std::vector<int16_t> mix(size_t values)
{
    // The odd fill value makes an output value that the callback left unwritten show up as 0x5555
    // instead of passing for silence. The callback takes its length in bytes, hence values * 2.
    std::vector<int16_t> out(values, 0x5555);
    audio_callback(nullptr, reinterpret_cast<Uint8*>(out.data()), static_cast<int>(values * 2));
    return out;
}

//-----------------------------------------------------------------------------
// Mixer callback
//-----------------------------------------------------------------------------

TEST_F(AudioTest, CallbackWritesLenOverTwoValuesOnly)
{
    // The cases share one music buffer and use up 0 + 0 + 2 + 2048 = 2050 of its values, so it
    // does not run out before the last one.
    set_music(std::vector<int16_t>(4096, 100));
    player.volume = 1.0f;
    struct Case {
        int len;
        size_t written_bytes;
    };
    // The length is in bytes and rounds down to whole int16 values: 5 bytes hold two values, so 4
    // bytes are written and the fifth stays 0xAB.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{5, 4}, Case{4096, 4096}}) {
        SCOPED_TRACE(c.len);
        // Four bytes longer than the largest length, so a write past the end shows up as a changed
        // 0xAB.
        std::vector<uint8_t> buffer(4100, 0xAB);
        audio_callback(nullptr, buffer.data(), c.len);
        for (size_t i = 0; i < buffer.size(); i++) {
            // The value 100 is 0x0064, which is stored low byte first: 100 at even offsets and 0
            // at odd ones.
            if (i < c.written_bytes) EXPECT_EQ(buffer[i], i % 2 == 0 ? 100 : 0) << i;
            else ASSERT_EQ(buffer[i], 0xAB) << i;
        }
    }
}

TEST_F(AudioTest, MusicIsScaledByVolumeAndTruncatedTowardZero)
{
    struct Case {
        int16_t sample;
        float volume;
        int16_t expected;
    };
    // The small negative samples tell truncation from other roundings: -3 * 0.8 = -2.4 gives -2,
    // where rounding down would give -3, and -1 * 0.5 = -0.5 gives 0.
    const Case cases[] = {{10000, 0.8f, 8000},  {-3, 0.8f, -2},         {3, 0.8f, 2},     {-10000, 0.8f, -8000},
                          {32767, 1.0f, 32767}, {-32768, 1.0f, -32768}, {12345, 0.0f, 0}, {-1, 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sample) + " x " + std::to_string(c.volume));
        set_music({c.sample, c.sample});
        player.volume = c.volume;
        EXPECT_EQ(mix(2), (std::vector<int16_t>{c.expected, c.expected}));
    }
}

TEST_F(AudioTest, EffectsMixAtPointSixAndTheSumIsClamped)
{
    // With no music loaded the effect is heard alone: 32767 * 0.6 = 19660.2 becomes 19660, and
    // -32768 * 0.6 = -19660.8 becomes -19660. Both drop the fraction toward zero.
    set_effect(0, {32767, -32768, 1000});
    EXPECT_EQ(mix(3), (std::vector<int16_t>{19660, -19660, 600}));

    init_player_globals();
    player.volume = 1.0f;
    set_music({32767, -32768});
    // Four effects on top of full-scale music reach 32767 + 4 * 19660 = 111407, far outside int16.
    // The sum therefore needs a wider type and is clamped once at the end; wrapping would turn
    // loud peaks into noise.
    for (int v = 0; v < 4; v++) set_effect(v, {32767, -32768});
    EXPECT_EQ(mix(2), (std::vector<int16_t>{32767, -32768}));

    // Each product is truncated on its own before the sum.
    init_player_globals();
    player.volume = 0.8f;
    set_music({-3});
    set_effect(1, {-3});  // -1.8 -> -1
    set_effect(2, {5});   //  3.0 -> 3 (5 * 0.6f = 3.0000001)
    // Truncating the total once would give -2.4 - 1.8 + 3.0 = -1.2 and so -1; truncating the
    // products first gives 0.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{-2 - 1 + 3}));
}

TEST_F(AudioTest, PausedMusicHoldsItsPositionWhileEffectsPlayOn)
{
    // Starting at position 1 tells a held position from one that was reset to 0.
    set_music({1000, 2000, 3000}, 1);
    player.volume = 1.0f;
    player.paused = true;
    EXPECT_EQ(mix(4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(player.music.position.load(), 1u);
    // A pause is not an end: the voice stays active, so lifting the pause can go on from the same
    // value.
    EXPECT_TRUE(player.music.active.load());

    set_effect(3, {100, 200});
    // The effect has two values for three outputs. The third is silence, and running out within
    // the callback turns the voice off, which frees it for another sound.
    EXPECT_EQ(mix(3), (std::vector<int16_t>{60, 120, 0}));
    EXPECT_FALSE(player.effect_voices[3].active.load());
    EXPECT_EQ(player.music.position.load(), 1u);
}

TEST_F(AudioTest, LoopingRestartsWithoutGapAndNonLoopingStops)
{
    player.volume = 1.0f;
    set_music({10, 20, 30, 40}, 3);
    player.loop_enabled = true;
    // The wrap falls in the middle of one callback: the last value, 40, is followed directly by
    // the first, 10, and the next read position is 1.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{40, 10}));
    EXPECT_EQ(player.music.position.load(), 1u);
    EXPECT_EQ(mix(6), (std::vector<int16_t>{20, 30, 40, 10, 20, 30}));

    set_music({10, 20, 30, 40}, 3);
    player.loop_enabled = false;
    set_effect(0, {100, 100, 100, 100});
    // The music gives its last value, 40, next to the effect's 60, then adds nothing while the
    // effect plays on.
    EXPECT_EQ(mix(4), (std::vector<int16_t>{40 + 60, 60, 60, 60}));
    EXPECT_FALSE(player.music.active.load());
    // An ended track rests at the buffer's size, not back at 0.
    EXPECT_EQ(player.music.position.load(), 4u);
    EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0}));
}

TEST_F(AudioTest, EmptyMusicBufferGivesSilence)
{
    // With looping on, an empty buffer has no first value to wrap to, so the callback must neither
    // read from it nor wait for data. Both loop settings give silence and leave the position at 0.
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        set_music({});
        player.loop_enabled = loop;
        EXPECT_EQ(mix(8), std::vector<int16_t>(8, 0));
        EXPECT_EQ(player.music.position.load(), 0u);
    }
}

//-----------------------------------------------------------------------------
// Conversion
//-----------------------------------------------------------------------------

// SDL 2.26's audio stream gives up to 1024 output frames less than the exact
// rate ratio at the end of a resampled buffer (its flush keeps the filter's
// tail); lengths are checked within that margin.
constexpr double RESAMPLE_SLACK_FRAMES = 1100.0;

TEST_F(AudioTest, ConversionGivesStereoAt44100)
{
    EXPECT_TRUE(convert_to_output_format(AudioClip()).empty());

    // 44.1 kHz stereo passes through unchanged.
    const auto stereo = sine_pcm16(4410, 2, 44100, 300.0);
    EXPECT_EQ(convert_to_output_format(make_clip(2, 44100, stereo)), stereo);

    // Mono becomes stereo with both channels equal.
    const auto mono = sine_pcm16(2205, 1, 22050, 200.0);
    const auto up   = convert_to_output_format(make_clip(1, 22050, mono));
    // 2205 frames at 22050 Hz last 0.1 s, which is 4410 frames at 44100 Hz. The middle is set half
    // the slack lower, so 3308 to 4412 frames pass: mostly room for a short result, hardly any for
    // a long one.
    EXPECT_NEAR(static_cast<double>(up.size()) / 2, 4410.0 - RESAMPLE_SLACK_FRAMES / 2, RESAMPLE_SLACK_FRAMES / 2 + 2);
    ASSERT_EQ(up.size() % 2, 0u);
    for (size_t i = 0; i < up.size(); i += 2) ASSERT_EQ(up[i], up[i + 1]) << i;

    // Six channels at 48 kHz: channels 0 and 1 only, resampled.
    const uint32_t frames = 4800;
    const auto six        = sine_pcm16(frames, 6, 48000, 250.0);
    // The expected input is built by hand from the first two values of each six-value frame.
    // Converting it at the same rate must give exactly what the six-channel clip gives, so a
    // downmix that blends in the other channels does not count as correct.
    std::vector<int16_t> front(frames * 2);
    for (uint32_t f = 0; f < frames; f++) {
        front[2 * f]     = six[6 * f];
        front[2 * f + 1] = six[6 * f + 1];
    }
    const auto from_six   = convert_to_output_format(make_clip(6, 48000, six));
    const auto from_front = convert_to_output_format(make_clip(2, 48000, front));
    EXPECT_FALSE(from_six.empty());
    EXPECT_EQ(from_six, from_front);
    EXPECT_NEAR(static_cast<double>(from_six.size()) / 2, 4410.0 - RESAMPLE_SLACK_FRAMES / 2,
                RESAMPLE_SLACK_FRAMES / 2 + 2);
}

// The plain conversion: one Put of the whole clip into SDL's stream, flush, one Get.
bool convert_with_sdl_stream(const AudioClip& clip, std::vector<int16_t>& out)
{
    out.clear();
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16LSB, static_cast<Uint8>(clip.channels), clip.rate, AUDIO_S16LSB, 2, 44100);
    // A null stream means that SDL refused the format; nothing has been allocated yet.
    if (!stream) return false;
    // An empty clip skips the Put and still counts as a success. SDL takes the length in bytes and
    // refuses one that is not a whole number of frames, which is how an odd count of stereo values
    // fails.
    bool ok = clip.samples.empty() ||
              SDL_AudioStreamPut(stream, clip.samples.data(), static_cast<int>(clip.samples.size() * 2)) == 0;
    // Without the flush, the stream keeps back the samples its resampler still waits to extend,
    // and the end of the clip would be missing.
    ok = ok && SDL_AudioStreamFlush(stream) == 0;
    if (ok) {
        // SDL reports the available amount in bytes, two for each int16 value.
        out.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / 2);
        ok = out.empty() || SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2)) ==
                                static_cast<int>(out.size() * 2);
    }
    // Reached after success and failure alike, so the stream is freed on both paths.
    SDL_FreeAudioStream(stream);
    return ok;
}

// The output format itself skips SDL's stream; its result must be what the
// stream gives, byte for byte, full-scale values included, and a clip with
// a partial frame fails both ways.
TEST_F(AudioTest, OutputFormatGivesWhatSdlsStreamGives)
{
    std::vector<int16_t> values = sine_pcm16(30001, 2, 44100, 700.0, 32767.0);
    // The step 97 is odd, so the index alternates between even and odd: left values become -32768
    // and right values 32767, and both extremes are compared.
    for (size_t i = 0; i < values.size(); i += 97) values[i] = static_cast<int16_t>(i % 2 ? 32767 : -32768);
    // The sizes are 60002, 60001, 2, 1 and 0 values. The odd ones end in half a stereo frame and
    // must fail; 0 is a success with an empty result.
    for (size_t size :
         {values.size(), values.size() - 1, static_cast<size_t>(2), static_cast<size_t>(1), static_cast<size_t>(0)}) {
        SCOPED_TRACE(size);
        const AudioClip clip = make_clip(
            2, 44100, std::vector<int16_t>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(size)));
        std::vector<int16_t> plain, result;
        const bool plain_ok = convert_with_sdl_stream(clip, plain);
        EXPECT_EQ(plain_ok, size % 2 == 0);
        EXPECT_EQ(convert_for_playback(clip, result), plain_ok);
        if (plain_ok) EXPECT_EQ(result, plain);
        else EXPECT_TRUE(result.empty());
    }
    // Every other mono or stereo format goes through the stream as it is.
    struct Format {
        int channels, rate;
    };
    for (Format f : {Format{1, 44100}, Format{1, 22050}, Format{2, 48000}, Format{2, 8000}, Format{1, 96000}}) {
        SCOPED_TRACE(std::to_string(f.channels) + " x " + std::to_string(f.rate));
        const AudioClip clip =
            make_clip(f.channels, f.rate,
                      sine_pcm16(5000, static_cast<uint32_t>(f.channels), static_cast<uint32_t>(f.rate), 300.0));
        std::vector<int16_t> plain, result;
        // The reference has to succeed first; otherwise the comparison below would say nothing
        // about the result.
        ASSERT_TRUE(convert_with_sdl_stream(clip, plain));
        ASSERT_TRUE(convert_for_playback(clip, result));
        EXPECT_EQ(result, plain);
    }
}

TEST_F(AudioTest, ConversionLimitsFromTheHeaderNumbers)
{
    const uint64_t budget_frames = MAX_CONVERTED_BYTES / 4;  // 16-bit stereo frames
    struct Case {
        const char* what;
        int32_t channels, rate;
        uint64_t frames;
        bool fits;
    };
    // The budget covers the padded source as well as the output. At 1 Hz a source frame becomes
    // 44100 output frames: (1009 + 512) * 44100 = 67076100 still fits in 2^26 = 67108864, while
    // one frame more gives 67120200 and does not. At 22050 Hz the output doubles, so half the
    // budget less 512 is the most.
    const Case cases[] = {
        {"a plain track", 2, 44100, 44100 * 300, true},
        {"no frames", 1, 8000, 0, true},
        {"no channels", 0, 44100, 10, false},
        {"nine channels", 9, 44100, 10, false},
        {"eight channels", 8, 48000, 10, true},
        {"rate 0", 1, 0, 10, false},
        {"negative rate", 1, -44100, 10, false},
        {"rate 1, a few frames", 1, 1, 3, true},
        {"1 Hz, 6000 frames: 100 minutes of output", 1, 1, 6000, false},
        {"1 Hz, 8000 frames", 1, 1, 8000, false},
        // 2^26 output frames, the resampler's padding of 512 source frames included.
        {"output exactly at the budget", 2, 22050, budget_frames / 2 - 512, true},
        {"one source frame more", 2, 22050, budget_frames / 2 - 511, false},
        {"1 Hz, the most frames", 1, 1, 1009, true},
        {"1 Hz, one frame more", 1, 1, 1010, false},
        // Downsampling: the source side counts, with 1024 frames of padding at 88.2 kHz.
        {"source exactly at the budget", 2, 88200, budget_frames - 1024, true},
        {"source one frame over", 2, 88200, budget_frames - 1023, false},
        {"no resampling, no padding", 2, 44100, budget_frames, true},
        {"no resampling, one frame over", 2, 44100, budget_frames + 1, false},
        {"highest rate", 6, MAX_CONVERT_RATE, 1000, true},
        {"one above", 6, MAX_CONVERT_RATE + 1, 1000, false},
        {"4.2 MHz", 6, 4194304, 1000, false},
        {"860 MHz", 6, 860000000, 1000, false},
        {"largest int rate", 2, INT32_MAX, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check needs just the header's numbers, so huge lengths can be tried here without
        // allocating any samples.
        EXPECT_EQ(conversion_fits(c.channels, c.rate, c.frames), c.fits);
    }
    // The bound is frames * 44100 / rate: 3 * 44100 / 2 = 66150.
    EXPECT_EQ(converted_frame_bound(3, 2), 66150u);
    EXPECT_EQ(converted_frame_bound(1, 48000), 1u);  // rounded up
    EXPECT_EQ(converted_frame_bound(48000, 48000), 44100u);
    // Rate 0 gives 0 instead of a division by zero.
    EXPECT_EQ(converted_frame_bound(10, 0), 0u);
    struct Padding {
        int32_t rate;
        uint64_t frames;
    };
    // Rates below 44100 Hz need 512 frames and 44100 Hz itself none, as nothing is resampled.
    // Above it the padding grows with the rate and rounds up: 512 * 48000 / 44100 = 557.3 gives
    // 558.
    for (Padding p : {Padding{1, 512}, Padding{22050, 512}, Padding{44100, 0}, Padding{48000, 558},
                      Padding{88200, 1024}, Padding{MAX_CONVERT_RATE, 12174}, Padding{0, 0}})
        EXPECT_EQ(resampler_padding_frames(p.rate), p.frames) << p.rate;
}

// SDL's stream at the edges of the accepted range, every channel count (the
// sanitizer run watches SDL's buffers here), and the refusals, which leave
// the result empty and never reach SDL.
TEST_F(AudioTest, ConversionAtTheLimitsOrRefused)
{
    struct Case {
        int32_t channels, rate;
        uint32_t frames;
        bool ok;
    };
    std::vector<Case> cases;
    for (int32_t channels = 1; channels <= 8; channels++) {
        cases.push_back({channels, MAX_CONVERT_RATE, 30000, true});
        cases.push_back({channels, 100, 30, true});
        // These two rates are refused for the rate itself, not for the output size: 30000 frames
        // at 4194304 Hz would give only about 316 output frames.
        cases.push_back({channels, 4194304, 30000, false});
        cases.push_back({channels, 860000000, 30000, false});
        // Here the rate is allowed and the output is too long: 8000 frames at 1 Hz come to more
        // than 350 million output frames.
        cases.push_back({channels, 1, 8000, false});
    }
    cases.push_back({1, 1, 3, true});  // the lowest rate: SDL works through 512 padding frames at 1 Hz
    cases.push_back({8, 1, 3, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        // Starts with old values in it, so an empty result after a refusal shows that the call
        // cleared it.
        std::vector<int16_t> result(5, 9);
        // The sine is computed for 48000 Hz whatever the clip's rate, since only the sizes and the
        // agreement of the two conversions matter here.
        const AudioClip clip =
            make_clip(c.channels, c.rate, sine_pcm16(c.frames, static_cast<uint32_t>(c.channels), 48000, 100.0));
        EXPECT_EQ(convert_for_playback(clip, result), c.ok) << SDL_GetError();
        if (!c.ok) {
            EXPECT_TRUE(result.empty());
            continue;
        }
        // Whole stereo frames, never more than the bound the budget uses.
        EXPECT_EQ(result.size() % 2, 0u);
        // For 30 frames at 100 Hz the bound is 30 * 44100 / 100 = 13230 stereo frames, with one
        // device buffer allowed on top.
        EXPECT_LE(result.size() / 2, converted_frame_bound(c.frames, c.rate) + OUTPUT_BUFFER_FRAMES);
        EXPECT_EQ(result, convert_to_output_format(clip));
    }
    // No samples: nothing to convert, and no failure.
    std::vector<int16_t> result(3, 1);
    EXPECT_TRUE(convert_for_playback(make_clip(2, 22050, {}), result));
    EXPECT_TRUE(result.empty());
}

//-----------------------------------------------------------------------------
// Playback
//-----------------------------------------------------------------------------

struct PlaybackTest : AudioTest {
    TempPlayerGame game;
    // Already 44.1 kHz stereo, so playing it must leave exactly these 8820 values in the music
    // buffer, and tests can compare without resampling.
    std::vector<int16_t> pcm = sine_pcm16(4410, 2, 44100, 440.0);
    void SetUp() override
    {
        // The base reset has to come first, because it would wipe the folder and track list set
        // below.
        AudioTest::SetUp();
        ASSERT_TRUE(game.ok);
        place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(2, 44100, 16, pcm16_bytes(pcm)));
        place_player_file(game.game, TRACK_TABLE[1].path, {1, 2, 3, 4});  // undecodable
        // Differs from the output in sample size, channel count and rate, so playing it goes
        // through the whole conversion.
        place_player_file(game.game, TRACK_TABLE[2].path,
                          make_pcm_wav(1, 22050, 8, pcm8_bytes(sine_pcm16(2205, 1, 22050, 100.0))));
        player.game_folder      = game.root();
        // Row n holds track n here, so the same number serves as row and as index into
        // TRACK_TABLE.
        player.available_tracks = {0, 1, 2};
    }
    // Track 0 still plays from position 10, as it was before a failed change.
    void expect_track_0_untouched() const
    {
        // The caller must have played track 0 and set the position to 10. As 10 is neither the
        // start nor the end, a restarted or stopped track would be noticed.
        EXPECT_EQ(player.playing_row, 0);
        EXPECT_EQ(player.music.samples, pcm);
        EXPECT_EQ(player.music.position.load(), 10u);
        EXPECT_EQ(player.current_clip.samples, pcm);
    }
};

TEST_F(PlaybackTest, PlayTrackSwapsInTheConvertedTrack)
{
    play_track(2);
    EXPECT_EQ(player.playing_row, 2);
    // A successful start moves the selection along with the playing row.
    EXPECT_EQ(player.selected_row, 2);
    EXPECT_FALSE(player.paused.load());
    EXPECT_TRUE(player.music.active.load());
    EXPECT_EQ(player.music.position.load(), 0u);
    EXPECT_EQ(player.current_clip.channels, 1);
    EXPECT_EQ(player.current_clip.rate, 22050);
    EXPECT_EQ(player.current_clip.bits, 8);
    // The clip keeps the file's own format, 2205 mono values, while the music voice holds the
    // converted copy.
    EXPECT_EQ(player.current_clip.samples.size(), 2205u);
    EXPECT_EQ(player.music.samples, convert_to_output_format(player.current_clip));
    EXPECT_FALSE(player.music.samples.empty());

    play_track(0);
    EXPECT_EQ(player.playing_row, 0);
    EXPECT_EQ(player.music.samples, pcm);  // already the output format
    EXPECT_EQ(player.current_clip.samples, pcm);
    EXPECT_EQ(player.current_clip.bits, 16);
}

TEST_F(PlaybackTest, BadIndexOrUnreadableTrackChangesNothing)
{
    play_track(0);
    player.music.position = 10;
    // The selection is put on a row other than the playing one, so a failed start that moves it
    // either way is noticed.
    player.selected_row   = 2;
    // One below the first row, the first one past the end, and one far past it. A bad index is
    // ignored without a message, unlike a file that cannot be read.
    for (int index : {-1, 3, 100}) {
        play_track(index);
        EXPECT_EQ(player.selected_row, 2);
        EXPECT_TRUE(player.status_text.empty());
        expect_track_0_untouched();
    }
    struct Case {
        const char* language;
        const char* status;
    };
    // The message follows player.language at the time of the failure.
    for (Case c : {Case{"en", "Could not read this track"}, Case{"ja", "この曲を読み込めません"}}) {
        player.language = c.language;
        play_track(1);
        EXPECT_EQ(player.status_text, c.status);
        EXPECT_EQ(player.selected_row, 2);
        expect_track_0_untouched();
    }
}

// Tracks that decode but whose conversion would blow the budget or SDL's
// sizes: the bad-track status, and the playing track goes on untouched.
TEST_F(PlaybackTest, UnconvertibleTrackIsReportedLikeAnUnreadableOne)
{
    std::vector<HostileTrack> cases(std::begin(HOSTILE_TRACKS), std::end(HOSTILE_TRACKS));
    // 1000 frames are few, so this case is refused for its rate alone.
    cases.push_back({"just above the highest rate", 2, static_cast<uint32_t>(MAX_CONVERT_RATE) + 1, 1000});
    for (const HostileTrack& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset drops the status text and playing track of the case before, which could
        // otherwise make this one pass. It also means the folder and rows must be set again.
        init_player_globals();
        player.game_folder      = game.root();
        player.available_tracks = {0, 1, 2, 3};
        const auto values       = sine_pcm16(c.frames, c.channels, 8000, 50.0);
        place_player_file(game.game, TRACK_TABLE[3].path, make_pcm_wav(c.channels, c.rate, 16, pcm16_bytes(values)));
        AudioClip decoded;
        // Decoding must succeed, so that the failure seen below comes from the conversion and not
        // from a broken file.
        ASSERT_TRUE(load_track(3, decoded));  // a valid WAV file
        EXPECT_EQ(decoded.samples, values);
        play_track(0);
        player.music.position = 10;
        play_track(3);
        EXPECT_EQ(player.status_text, "Could not read this track");
        expect_track_0_untouched();
    }
}

TEST_F(PlaybackTest, EnterOnAnEndedTrackRestartsIt)
{
    play_track(0);
    // The playing row toggles the pause while its music goes on.
    play_or_toggle_pause(0);
    EXPECT_TRUE(player.paused.load());
    play_or_toggle_pause(0);
    EXPECT_FALSE(player.paused.load());
    EXPECT_FALSE(music_has_ended());

    // Played to its end with looping off: the same action starts it again.
    player.loop_enabled = false;
    // Asks for two values more than the buffer holds, so the callback runs past the end and stops
    // the voice.
    mix(player.music.samples.size() + 2);
    EXPECT_TRUE(music_has_ended());
    // The row still counts as playing after its end. Choosing it must therefore look at whether
    // the music has ended, or it would just toggle the pause on a silent track.
    EXPECT_EQ(player.playing_row, 0);
    play_or_toggle_pause(0);
    EXPECT_FALSE(music_has_ended());
    EXPECT_TRUE(player.music.active.load());
    EXPECT_EQ(player.music.position.load(), 0u);
    EXPECT_FALSE(player.paused.load());
    // The first frame comes out at 0.8, the volume that init_player_globals leaves.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{static_cast<int16_t>(pcm[0] * 0.8f), static_cast<int16_t>(pcm[1] * 0.8f)}));

    // Another row always starts that row.
    play_or_toggle_pause(2);
    EXPECT_EQ(player.playing_row, 2);
    EXPECT_FALSE(player.paused.load());
}

TEST_F(PlaybackTest, SeekingClampsToTheBuffer)
{
    play_track(0);
    const int64_t size = static_cast<int64_t>(player.music.samples.size());
    struct Case {
        int64_t to;
        uint64_t expected;
    };
    // Positions count int16 values, 8820 for this track. A negative target becomes 0 and one past
    // the end becomes 8820, which is a valid resting place just after the last value.
    for (Case c : {Case{-5, 0}, Case{100, 100}, Case{size + 441000, static_cast<uint64_t>(size)},
                   Case{size, static_cast<uint64_t>(size)}}) {
        set_music_position(c.to);
        EXPECT_EQ(player.music.position.load(), c.expected);
    }
}

//-----------------------------------------------------------------------------
// Menu sounds
//-----------------------------------------------------------------------------

TEST_F(PlaybackTest, MenuSoundsUseFreeVoicesThenVoiceZero)
{
    ASSERT_TRUE(place_menu_sounds(game.root()));
    // Without a device sounds are decoded and cached, but no voice starts.
    play_menu_sound("next2.wav");
    ASSERT_EQ(player.sound_cache.count("next2.wav"), 1u);
    EXPECT_FALSE(player.sound_cache["next2.wav"].empty());
    for (const Voice& v : player.effect_voices) EXPECT_FALSE(v.active.load());

    // SDL's dummy driver needs no sound hardware, so the device opens on a machine without any.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    player.audio_device = open_output_device();
    ASSERT_NE(player.audio_device, 0u) << SDL_GetError();  // left paused: no callback runs

    // Four sounds fill the four voices and the fifth finds none free. It differs from the sound in
    // voice 0, so taking that voice over changes its samples.
    const char* names[] = {"next2.wav", "over3.wav", "cancel.wav", "reg_ok.wav", "over3.wav"};
    for (int i = 0; i < 4; i++) play_menu_sound(names[i]);
    for (int v = 0; v < 4; v++) {
        EXPECT_TRUE(player.effect_voices[v].active.load());
        EXPECT_EQ(player.effect_voices[v].samples, player.sound_cache[names[v]]);
        // The mark 7 shows which voices were restarted: a new sound sets the position to 0, an
        // untouched voice keeps the 7.
        player.effect_voices[v].position = 7;
    }
    play_menu_sound(names[4]);
    EXPECT_EQ(player.effect_voices[0].samples, player.sound_cache["over3.wav"]);
    EXPECT_EQ(player.effect_voices[0].position.load(), 0u);
    for (int v = 1; v < 4; v++) {
        EXPECT_EQ(player.effect_voices[v].samples, player.sound_cache[names[v]]);
        EXPECT_EQ(player.effect_voices[v].position.load(), 7u);
    }

    // A missing sound is remembered as empty and never looked for again.
    play_menu_sound("missing.wav");
    ASSERT_EQ(player.sound_cache.count("missing.wav"), 1u);
    EXPECT_TRUE(player.sound_cache["missing.wav"].empty());
    // The file now exists, and voice 2 is freed below, so only the remembered empty entry can keep
    // the sound from playing.
    place_player_file(game.game, "kelvo/sound/menu/missing.wav",
                      make_pcm_wav(1, 44100, 16, pcm16_bytes(std::vector<int16_t>(100, 5))));
    player.effect_voices[2].active = false;
    play_menu_sound("missing.wav");
    EXPECT_TRUE(player.sound_cache["missing.wav"].empty());
    EXPECT_FALSE(player.effect_voices[2].active.load());

    SDL_CloseAudioDevice(player.audio_device);
    // Cleared so that TearDown does not close the same device a second time.
    player.audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(PlaybackTest, MenuSoundThatIsAFifoIsCachedAsMissing)
{
    // Opening a FIFO to read normally blocks until a writer appears, and there is none here, so
    // treating it as a plain file would hang the menu.
    ASSERT_TRUE(make_fifo(game.root() + "/kelvo/sound/menu/next2.wav"));
    EXPECT_TRUE(check_in_child([] {
        play_menu_sound("next2.wav");
        return player.sound_cache.count("next2.wav") == 1 && player.sound_cache["next2.wav"].empty();
    }));
}

TEST_F(PlaybackTest, MenuSoundsComeFromTheLanguageFolderFirst)
{
    const std::string lang = game.dir() + "/lang/ja";
    ASSERT_TRUE(place_menu_sounds(game.root()));
    // The path climbs out of the game folder into the language folder. This next2.wav has other
    // samples than the game's own, so the cache shows which one was taken.
    place_player_file(game.game, "../../../lang/ja/kelvo/sound/menu/next2.wav",
                      make_pcm_wav(2, 44100, 16, pcm16_bytes(std::vector<int16_t>(10, 77))));
    player.lang_folder = lang;
    play_menu_sound("next2.wav");
    // The language folder has no over3.wav, so this one must fall back to the game folder.
    play_menu_sound("over3.wav");
    // The ten values are already 44.1 kHz stereo, so they reach the cache unchanged.
    EXPECT_EQ(player.sound_cache["next2.wav"], std::vector<int16_t>(10, 77));
    AudioClip game_sound;
    ASSERT_TRUE(decode_audio_file(game.root() + "/kelvo/sound/menu/over3.wav", game_sound));
    EXPECT_EQ(player.sound_cache["over3.wav"], convert_to_output_format(game_sound));
}

}  // namespace
