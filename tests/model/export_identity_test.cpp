// export_identity_test.cpp - the exported bytes stay exactly what they were:
// every .glb and PNG file written for a set of synthetic models and images is
// pinned to the SHA-256 digest recorded from the straightforward exporter
// (whole file built in memory, byte-at-a-time checksums, ordered vertex maps),
// and the PNG encoder is compared byte for byte with a plain reference encoder
// written here.
#include "model/checksums.h"
#include "model/gltf.h"
#include "model/gltf_builder.h"
#include "model/png.h"
#include "model/studio_reader.h"
#include "tests/common/export_models.h"
#include "tests/common/game_folder.h"
#include "tests/common/sha256.h"
#include "tests/common/studio_writer.h"

#include "export_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace export_checks;

namespace {

// ---------------------------------------------------------------------------
// Plain references
// ---------------------------------------------------------------------------

uint32_t plain_crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu)
{
    // Works on the raw register, with no inversion at the start or the end. The caller starts from
    // 0xFFFFFFFF and inverts the result, as put_chunk does, and an unfinished register can be
    // passed back in to continue.
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One bit per step, lowest bit first, with the polynomial in its reflected form to match
        // that order.
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
}

uint32_t plain_adler32(const uint8_t* data, size_t size)
{
    // Both sums are reduced after every byte, so they stay below 65521 and cannot overflow. The
    // single byte 'a' (97) gives a = 98 and b = 98, so 0x00620062; empty input gives 1.
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    // The counter has to be signed: the loop ends when shift goes from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put_be32(out, static_cast<uint32_t>(data.size()));
    // The type and data are joined first because the chunk CRC covers both, but not the length
    // field written before them. `type` must point to at least four characters.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, ~plain_crc32(typed.data(), typed.size()));
}

// The PNG file as the format describes it, one step at a time.
std::vector<uint8_t> plain_png(const uint8_t* pixels, int w, int h, int channels, bool bottom_up)
{
    std::vector<uint8_t> raw;
    const size_t row = static_cast<size_t>(w) * static_cast<size_t>(channels);
    for (int r = 0; r < h; ++r) {
        // Each row starts with filter byte 0, meaning its bytes are stored unfiltered. This byte
        // counts towards the block sizes and the Adler-32: 64 RGBA pixels make a row of 257 bytes,
        // and 255 such rows make 65535.
        raw.push_back(0);
        // With bottom_up the source rows are read last to first, so for h = 3 the file gets rows
        // 2, 1, 0.
        const uint8_t* src = pixels + static_cast<size_t>(bottom_up ? h - 1 - r : r) * row;
        raw.insert(raw.end(), src, src + row);
    }
    // The two-byte zlib header. It stands outside the stored blocks and is not part of the
    // Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at              = 0;
    // The body runs at least once, because a zlib stream needs a final block even when there is no
    // data.
    do {
        // A stored block keeps its length in 16 bits, hence the limit of 65535.
        const size_t len = std::min<size_t>(raw.size() - at, 65535);
        // The last-block flag looks ahead to the end of the data: 65535 bytes make one final
        // block, while 65536 make a full block with flag 0 and then a final block of one byte.
        z.push_back(at + len >= raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        // The length is followed by its complement, low byte first: a length of 5 is written as 05
        // 00 FA FF.
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + len));
        at += len;
    } while (at < raw.size());
    // Taken over the raw rows, not the block framing, and stored high byte first, unlike the block
    // lengths.
    put_be32(z, plain_adler32(raw.data(), raw.size()));

    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(w));
    put_be32(ihdr, static_cast<uint32_t>(h));
    // Bit depth 8, then colour type 6 for RGBA or 2 for RGB, then default compression, filter and
    // no interlace. Channel counts other than 4 are declared as RGB, so callers pass 3 or 4.
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The state wraps modulo 2^32 and its top byte is used, because the low bits of such a
    // generator repeat after short periods. The bytes depend only on size and seed; changing a
    // constant here changes the pixels behind every digest in PNG_CASES.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// ---------------------------------------------------------------------------
// Digests
// ---------------------------------------------------------------------------

TEST(Sha256, KnownVectors)
{
    // The identity tests below rest on this hash, so it is first checked against published values:
    // a short message, the empty message with a null pointer, and a message that spans many
    // blocks.
    const std::string abc = "abc";
    EXPECT_EQ(sha256_hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::vector<uint8_t> million(1000000, 'a');
    EXPECT_EQ(sha256_hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// ---------------------------------------------------------------------------
// Checksums
// ---------------------------------------------------------------------------

// Every length up to a few blocks of each method, at every alignment, then
// long runs around the Adler-32 reduction interval and the stored block size.
TEST(Checksums, MatchByteAtATimeDefinitions)
{
    // The buffer must cover the longest run plus its largest offset, here 299990 + 2.
    const std::vector<uint8_t> data = noise(300000, 7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {5551, 5552, 5553, 11104, 11105, 65535, 65536, 65540, 131071, 299990}) lengths.push_back(n);
    // Short runs start at 16 neighbouring offsets, so they meet every position relative to a
    // 16-byte boundary. Long runs use three, which keeps the time spent in the slow references
    // down.
    for (size_t n : lengths)
        for (size_t offset = 0; offset < (n <= 300 ? 16u : 3u); ++offset) {
            SCOPED_TRACE("length " + std::to_string(n) + " at offset " + std::to_string(offset));
            const uint8_t* p = data.data() + offset;
            ASSERT_EQ(crc32_update(0xFFFFFFFFu, p, n), plain_crc32(p, n));
            // A second start value shows that the given register is really carried in; code that
            // ignored it and began from 0xFFFFFFFF would pass the line above.
            ASSERT_EQ(crc32_update(0x12345678u, p, n), plain_crc32(p, n, 0x12345678u));
            ASSERT_EQ(adler32_update(1, p, n), plain_adler32(p, n));
        }
    // All-0xFF bytes give the largest sums.
    const std::vector<uint8_t> ones(200000, 0xFF);
    // 5552 is the longest run of 0xFF whose sums fit in 32 bits without reduction, even from the
    // largest reduced state: 65520 * 5553 + 255 * 5552 * 5553 / 2 = 4294690200, just under 2^32.
    // One more byte would overflow.
    for (size_t n : {15, 16, 5552, 5568, 65535, 200000}) {
        ASSERT_EQ(adler32_update(1, ones.data(), n), plain_adler32(ones.data(), n)) << n;
        ASSERT_EQ(crc32_update(0xFFFFFFFFu, ones.data(), n), plain_crc32(ones.data(), n)) << n;
    }
}

TEST(Checksums, PiecewiseUpdatesEqualOneUpdate)
{
    const std::vector<uint8_t> data = noise(100000, 11);
    const uint32_t whole_crc        = crc32_update(0xFFFFFFFFu, data.data(), data.size());
    const uint32_t whole_adler      = adler32_update(1, data.data(), data.size());
    // Sizes that do not divide 100000 leave a short last piece, so the running values also pass
    // through uneven lengths: 64 ends with 32 bytes, and 65535 is followed by 34465.
    for (size_t piece : {1, 7, 64, 65, 5552, 65535}) {
        uint32_t crc = 0xFFFFFFFFu, adler = 1;
        for (size_t at = 0; at < data.size(); at += piece) {
            const size_t n = std::min(piece, data.size() - at);
            // The CRC is handed on without inversion; inverting between pieces would break the
            // chain.
            crc            = crc32_update(crc, data.data() + at, n);
            adler          = adler32_update(adler, data.data() + at, n);
        }
        EXPECT_EQ(crc, whole_crc) << piece;
        EXPECT_EQ(adler, whole_adler) << piece;
    }
    // The CRC that closes every PNG file, since its IEND chunk has no data. It ties crc32_update
    // to a known value that does not depend on plain_crc32.
    EXPECT_EQ(~crc32_update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
}

// ---------------------------------------------------------------------------
// PNG files
// ---------------------------------------------------------------------------

struct PngCase {
    int width, height, channels;
    bool bottom_up;
    const char* sha256;  // of the file the straightforward encoder wrote
};

// Sizes around every boundary of the encoder: one stored block exactly full
// (64 x 255 RGBA: 65535 bytes of image data) and one byte over, the Adler-32
// reduction interval (5552), the CRC's long-run threshold, several blocks.
const PngCase PNG_CASES[] = {
    {1, 1, 4, false, "a2029fb6f654d58e180432c2db661d020fdffc87fa4f6445d2b555bc668a49c7"},
    {1, 1, 3, true, "3382403de4523aaf640db8b1ae243476d2ba6cd032dc7779aa22d0b216bdee71"},
    {3, 7, 4, false, "60b297b590ed747092a26389ecc561269573c8effdd59e50e55588b451938284"},
    {5, 3, 3, true, "adc3ba3c675853e1e20a147fd986cdd88cf80c7ff744f2581adda74c24a6afc4"},
    {64, 255, 4, false, "fb1e91ee9b7249515b1ed8f89417f933816c1254e33e53f35701b39fe9ac190e"},
    {64, 255, 4, true, "2383d27b433eb10aace42857fb6f01da8978dcde0a952c7fa3a69d89e239e45d"},
    {1387, 1, 4, false, "d1bf7c18274e9b859f304df88d7f20cae09fe51c0e8dc521eed40f10f4c21ff2"},
    {1388, 1, 4, false, "2fead27813fe9919fd7be0067a2511c11b696fd22f4254a0899cafbb608a647f"},
    {37, 37, 3, false, "0dd924315ce41cb92b31921277a3de77711827291bb16f538afae2ec17494cd3"},
    {257, 129, 4, false, "11f6dd2984cce58d4ddf082d462be67b211db5ef03009be27e66d249baefc7a0"},
    {1024, 1, 4, false, "32c1448d3b34676dd50d8fef8ffbb58cf82b80a12e0bbf54ab41d40f8169b69d"},
    {1023, 3, 3, true, "17d157c46f2f96f64bd20303243e346aa4c697126863f7a9ce1df86451c47b82"},
    {640, 480, 3, true, "5bd0429cf9c599d432e038b3aa0c36eb61f872d9bc41a63587f4e0bab1043dff"},
    {512, 512, 4, false, "129abb1433bcc8529e7c275e04d905f9be8a9554a9cb1bfac4b07479fa1c2dfc"},
};

TEST(ExportIdentity, PngFilesMatchPlainEncoderAndRecordedDigests)
{
    // The seed goes up by one per case, so a case's pixels depend on its place in the table. New
    // cases belong at the end; one put in the middle would change the pixels, and so the digests,
    // of those after it.
    uint32_t seed = 1;
    for (const PngCase& c : PNG_CASES) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.channels) +
                     (c.bottom_up ? " bottom-up" : ""));
        // With the filter byte added, the 1387 x 1 RGBA case has 5549 bytes of image data and the
        // 1388 x 1 case 5553, one on each side of the 5552 interval.
        const std::vector<uint8_t> pixels = noise(
            static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * static_cast<size_t>(c.channels), seed++);
        const std::vector<uint8_t> png = encode_png(pixels.data(), c.width, c.height, c.channels, c.bottom_up);
        // The plain encoder shows where the bytes differ when encode_png goes wrong, and the
        // digest still catches a change made to both encoders alike.
        EXPECT_EQ(png, plain_png(pixels.data(), c.width, c.height, c.channels, c.bottom_up));
        EXPECT_EQ(sha256_hex(png), c.sha256);
    }
}

// ---------------------------------------------------------------------------
// GLB files
// ---------------------------------------------------------------------------

struct GlbCase {
    // Compared with the name of the export case at the same index, so a reordered list fails on
    // the name and not with a puzzling digest.
    const char* name;
    const char* sha256;  // of the file the straightforward exporter wrote
};

// One digest per export of the varied model (VARIED_EXPORT_CASES, in order).
const GlbCase VARIED_DIGESTS[] = {
    {"defaults_in_place", "1ba18754bb768812fad2d20d783818024ea29f71d3b5ac1e2fdaab5a49a5a5a9"},
    {"defaults_root_motion", "1597f35c0790a10ff8d3f5542f29aea3f58bb687058ccd3575c7bf78eb427273"},
    {"second_body_skin1", "3e396416f0bcc6397d4b0e5a63d673e65256ed00e8091e0ad41ee577015b63a1"},
    {"head_b_skin2", "1673312f103330a6049b8e71c79a617a5ecf932e8f89a76fc834c1eaef1c542d"},
    {"head_only_skin_beyond", "81e9a303d3526614d696d8d4c318723650b4a500ad03bf72625a27eb80816b45"},
};

// Staging sizes of the streamed writer: the default, the smallest (every
// sequence's keys then go bone by bone, and flushes fall inside blocks and
// views) and one that is not a multiple of 4. 0 = export_glb itself.
const size_t STAGING_SIZES[] = {0, MIN_SINK_STAGING, MIN_SINK_STAGING + 4093};

// Writes the model at `path` with the test writers and loads it back; the
// load's error text when it fails, else "".
std::string write_and_load(const std::string& path, const StudioDesc& desc, StudioModel& model)
{
    // Returning text lets callers assert against "" and see the reason in the failure message.
    // Writing comes first, since the load reads the same path.
    if (!write_studio_model(path, desc)) return "cannot write " + path;
    if (!load_studio_model(model, path, true)) return model.error;
    return "";
}

std::string export_digest(const StudioModel& model, const std::vector<int32_t>& body, int32_t skin, bool in_place,
                          const std::string& path, size_t staging = 0)
{
    std::string error;
    // Size 0 selects the plain entry point, and other sizes go to the staged one with the same
    // model choices, so both must give the same file.
    const bool ok = staging == 0 ? export_glb(model, body, skin, path, &error, in_place)
                                 : export_glb_staged(model, body, skin, path, &error, in_place, 0, staging);
    // A failure comes back in place of the digest. It cannot equal 64 hex digits, so the caller's
    // single comparison also reports a failed export with its cause.
    if (!ok) return "export failed: " + error;
    return sha256_file_hex(path);
}

TEST(ExportIdentity, VariedModelFilesMatchRecordedDigests)
{
    const std::string dir = scratch_dir("export_identity_varied");
    StudioModel model;
    ASSERT_EQ(write_and_load(dir + "/varied.mdl", make_varied_model_desc(), model), "");
    // Has to stop the test when the counts differ, because the loop below indexes VARIED_DIGESTS
    // by the position in VARIED_EXPORT_CASES.
    ASSERT_EQ(VARIED_EXPORT_CASES.size(), std::size(VARIED_DIGESTS));
    std::string files;
    for (size_t i = 0; i < VARIED_EXPORT_CASES.size(); ++i) {
        const ExportChoice& c = VARIED_EXPORT_CASES[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(c.name, VARIED_DIGESTS[i].name);
        const std::string path = dir + "/" + c.name + ".glb";
        // Each staging size overwrites the same path and must reach the same digest. The file from
        // the last size stays on disk for the validator.
        for (size_t staging : STAGING_SIZES)
            EXPECT_EQ(export_digest(model, c.body_choices, c.skin, c.in_place, path, staging), VARIED_DIGESTS[i].sha256)
                << "staging " << staging;
        // Quoted here because validate_glb passes the list to the shell as it is. Collecting the
        // paths lets one validator run cover all the exports.
        files += " " + shell_quote(path);
    }
    // Unused materials are allowed on top of the default infos, since a body choice can leave a
    // material without triangles.
    const CommandResult check = validate_glb(files, std::string(DESIGN_INFOS) + "," + UNUSED_MATERIAL_INFO);
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST(ExportIdentity, SimpleAndLargeModelFilesMatchRecordedDigests)
{
    struct Case {
        const char* name;
        // A plain function pointer, so a maker that needs arguments is wrapped in a lambda without
        // captures, as the large case does.
        StudioDesc (*make)();
        std::vector<int32_t> body;
        int32_t skin;
        bool in_place;
        const char* sha256;
    };
    const Case cases[] = {
        {"simple",
         make_simple_model_desc,
         {},
         0,
         true,
         "a19b239e58a155720bdfc4372f1327c2964194606ef578ac67da7ca48d2faa87"},
        {"simple_skin1_root_motion",
         make_simple_model_desc,
         {},
         1,
         false,
         "e51406d4d7c1d403b7d29234372d3518faae9c8069ab51a2842b5a5db8dd77b9"},
        {"quad", make_quad_model_desc, {}, 0, true, "3754ea5c1f5151d16d9f7f3f011f9539e4efb49c37867938cbf651eeee91efa0"},
        // 50k triangles, 128 bones, 20 sequences of 100 frames, 4 textures of 512 x 512.
        {"large",
         [] { return make_large_model_desc(20, 4, 512); },
         {},
         0,
         true,
         "f2ebcea66001b0ec5c070bca56db674514c0f272139899a4249faf3c51d40a93"},
    };
    const std::string dir = scratch_dir("export_identity_models");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so nothing loaded for one case can reach the next.
        StudioModel model;
        ASSERT_EQ(write_and_load(dir + "/" + c.name + ".mdl", c.make(), model), "");
        for (size_t staging : STAGING_SIZES)
            EXPECT_EQ(export_digest(model, c.body, c.skin, c.in_place, dir + "/" + c.name + ".glb", staging), c.sha256)
                << "staging " << staging;
    }
}

// A write that fails part-way (a full device) reports the path.
TEST(ExportIdentity, FailedWriteReportsThePath)
{
    // On Linux this device can be opened, but writes to it fail as if the disk were full. That
    // tests errors during writing, not at opening; systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string dir = scratch_dir("export_identity_full");
    StudioModel model;
    ASSERT_EQ(write_and_load(dir + "/varied.mdl", make_varied_model_desc(), model), "");
    // The staging size decides when data is flushed, so the failure can show up at different
    // points of the export, yet the result and message must be the same.
    for (size_t staging : STAGING_SIZES) {
        // Preset to a text that the exporter does not produce here, so the comparison below proves
        // that the failed call filled it in.
        std::string error = "unchanged";
        const bool ok     = staging == 0 ? export_glb(model, {}, 0, "/dev/full", &error, true)
                                         : export_glb_staged(model, {}, 0, "/dev/full", &error, true, 0, staging);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "cannot write /dev/full");
    }
}

}  // namespace
