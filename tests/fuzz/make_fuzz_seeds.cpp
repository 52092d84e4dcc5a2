// make_fuzz_seeds.cpp - writes the seed inputs of every fuzz target from the
// synthetic writers, one folder per target: ready-made models and their
// companion files, merged pairs with options, DDS files of every format,
// .qvx files with their maps, WAV files (scripts/fuzz adds MP3 files made
// from them), BMP files, settings and character-map text, and catalog trees.
//
// Usage: make_fuzz_seeds DIR   (writes DIR/<target>/...)
#include "tests/common/dds_writer.h"
#include "tests/common/player_assets.h"
#include "tests/common/qvx_writer.h"
#include "tests/common/studio_writer.h"
#include "tests/common/wav_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Number of files that reached the disk. seed adds one after each successful write, and main
// reports the total and turns a total of zero into a failing exit code. out_dir is the other
// shared value: main fills it before the first seeding call, and seed builds its paths from it.
int written = 0;
std::string out_dir;

void seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // An empty buffer makes no file, no folder and no count, so a caller can pass an optional
    // companion file without testing for it first.
    if (bytes.empty()) return;
    // Does nothing when the folder already exists, so it can run for each seed; any other failure
    // throws and ends the program.
    std::filesystem::create_directories(out_dir + "/" + target);
    if (write_bytes_file(out_dir + "/" + target + "/" + name, bytes)) written++;
}

void seed_text(const std::string& target, const std::string& name, const std::string& text)
{
    seed(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// `a` is taken by value and grown, so the caller's buffer stays as it was. No length or separator
// goes between the two halves; nested calls simply lay the parts out from left to right.
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ---------------------------------------------------------------------------
// Studio models
// ---------------------------------------------------------------------------

StudioDesc runs_desc()  // raw run-length streams with valid 0, total 0 and long runs
{
    StudioDesc runs;
    runs.bones.resize(2);
    runs.bones[1].parent = 0;
    DescSequence s;
    s.num_frames = 40;
    // Two entries to go with the two bones above; the lines below index both, so the sizes have to
    // change together.
    s.anim.resize(2);
    // The first run stores two values for 5 frames, the second covers 3 frames with no value at
    // all, and the third claims 200 frames with one value. 5 + 3 + 200 is 208, far beyond the 40
    // frames of the sequence.
    s.anim[0][0].raw = {anim_run_header(2, 5), 1, 2, anim_run_header(0, 3), anim_run_header(1, 200), 9};
    // The second run has a total of 0 but still carries three values. A reader that advances by
    // the total alone would make no progress here.
    s.anim[1][4].raw = {anim_run_header(1, 4), 7, anim_run_header(3, 0), 1, 2, 3};
    runs.sequences   = {s};
    return runs;
}

StudioDesc shapes_desc()  // strips, fans, bad indices
{
    StudioDesc shapes = make_quad_model_desc();
    DescCommand fan{DescCommandKind::FAN, {{0, 0, 0, 0}, {1, 0, 8, 0}, {2, 0, 8, 8}, {3, 0, 0, 8}}};
    // Five strip corners give three triangles, and the third corner belongs to all of them, so its
    // -1 touches each triangle. The fourth corner has 5 as its second index. check_model accepts
    // only triangles whose vertex and normal indices are in range.
    DescCommand strip{DescCommandKind::STRIP, {{0, 0, 0, 0}, {1, 0, 1, 1}, {-1, 0, 2, 2}, {3, 5, 3, 3}, {2, 0, 4, 4}}};
    shapes.body_parts[0].submodels[0].meshes[0].commands.push_back(fan);
    shapes.body_parts[0].submodels[0].meshes[0].commands.push_back(strip);
    // Two families of one entry each, both naming texture 0. The rows are equally long, as
    // check_model demands of a loaded skin table.
    shapes.skin_families = {{0}, {0}};
    shapes.attachments   = {{"a", 5, {1, 2, 3}}};
    // One box starts with 0 and the other with -1. After loading, check_model wants each hit box
    // on an existing bone, so -1 cannot survive as a bone number.
    shapes.hit_boxes     = {{0, 1, {}, {1, 1, 1}}, {-1, 0, {}, {}}};
    return shapes;
}

StudioDesc gear_desc()  // a part with a bone of the base and one of its own
{
    StudioDesc gear = make_quad_model_desc();
    DescBone hat;
    hat.name     = "hat";
    hat.parent   = 0;
    hat.value[2] = 4;
    // Appended after the existing bones because a parent must have a lower index than its child;
    // check_model tests that for each bone.
    gear.bones.push_back(hat);
    gear.body_parts[0].name                      = "studio";
    // One entry per vertex: the first and last vertices stay on bone 0 and the middle two use bone
    // 1. The list has to stay as long as the vertex list.
    gear.body_parts[0].submodels[0].vertex_bones = {0, 1, 1, 0};
    return gear;
}

void seed_models()
{
    const std::string t = "fuzz_load_studio_model";
    // Builds one description and writes its main file, texture file and group files side by side.
    // The group number becomes part of the name, so group 1 of "companions" would be
    // companions_group1.mdl.
    auto files          = [&](const std::string& name, const StudioDesc& desc) {
        StudioFiles f = build_studio_files(desc, "fuzz");
        seed(t, name + ".mdl", f.model);
        seed(t, name + "_T.mdl", f.texture_file);
        for (const auto& g : f.groups) seed(t, name + "_group" + std::to_string(g.first) + ".mdl", g.second);
    };
    files("simple", make_simple_model_desc());
    files("quad", make_quad_model_desc());
    StudioDesc t_file         = make_simple_model_desc();
    t_file.textures_in_t_file = true;
    // Moves the second sequence out of group 0, so the simple model must keep at least two
    // sequences for this index to be valid.
    t_file.sequences[1].group = 1;
    files("companions", t_file);
    files("runs", runs_desc());
    files("shapes", shapes_desc());
    files("gear", gear_desc());

    // Merged pairs: base, part, then "OPTS" with flags, skin and body choices.
    const std::string m = "fuzz_export_merged";
    // A merged seed is a single buffer, so only the main file of each build is kept.
    auto model          = [](const StudioDesc& d) { return build_studio_files(d, "fuzz").model; };
    auto opts           = [](std::vector<uint8_t> o) { return joined(bytes_of("OPTS"), o); };
    // The one merged seed without an "OPTS" block, which covers an input that ends right after the
    // second model.
    seed(m, "simple_gear", joined(model(make_simple_model_desc()), model(gear_desc())));
    seed(m, "simple_quad_opts",
         joined(joined(model(make_simple_model_desc()), model(make_quad_model_desc())), opts({1, 1, 1, 0, 0xff, 3})));
    // The shortest option block here: two bytes, against six in the seed above and four in the one
    // below.
    seed(m, "quad_shapes_twice", joined(joined(model(make_quad_model_desc()), model(shapes_desc())), opts({3, 0xff})));
    seed(m, "runs_simple", joined(joined(model(runs_desc()), model(make_simple_model_desc())), opts({1, 0, 0, 0})));
}

// ---------------------------------------------------------------------------
// DDS and .qvx
// ---------------------------------------------------------------------------

std::vector<uint8_t> dxt_blocks(size_t blocks, size_t block_size)
{
    // Each block is 8 bytes of colour, preceded by 8 bytes of alpha when block_size is 16. The
    // DXT3 seed gets the same alpha bytes as DXT5, since both formats use 8 of them.
    std::vector<uint8_t> out;
    const uint8_t alpha_idx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    for (size_t i = 0; i < blocks; i++) {
        if (block_size == 16) {
            // Odd blocks have the larger alpha first, which selects eight interpolated levels;
            // even blocks reverse the ends and select the mode with fixed 0 and 255.
            const std::vector<uint8_t> a =
                i % 2 ? make_dxt5_alpha(255, 0, alpha_idx) : make_dxt5_alpha(0, 255, alpha_idx);
            out.insert(out.end(), a.begin(), a.end());
        }
        // Blocks 0, 3, 6 and so on have equal end colours and index 3 everywhere, which DXT1 reads
        // as transparent black. The others use the four-colour mode with all four indices.
        const std::vector<uint8_t> c =
            i % 3 ? make_dxt1_block(0xffff, 0x0000, 0xe4e4e4e4u) : make_dxt1_block(0x1234, 0x1234, 0xffffffffu);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

void seed_dds()
{
    const std::string t      = "fuzz_dds";
    const uint32_t bgra[4]   = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    const uint32_t rgb565[4] = {0xf800, 0x07e0, 0x001f, 0};
    seed(t, "solid32.dds", make_dds_solid(4, 4, 10, 20, 30, 40));
    seed(t, "dxt1_5x3.dds", make_dds_compressed("DXT1", 5, 3, dxt_blocks(2, 8)));
    seed(t, "dxt3_8x8.dds", make_dds_compressed("DXT3", 8, 8, dxt_blocks(4, 16)));
    // Sizes round up to whole blocks: 9 x 6 needs 3 x 2 = 6 blocks, as 5 x 3 above needs 2 x 1.
    seed(t, "dxt5_9x6.dds", make_dds_compressed("DXT5", 9, 6, dxt_blocks(6, 16)));
    seed(t, "rgb24.dds", make_dds_uncompressed(3, 2, 24, bgra, false, std::vector<uint8_t>(18, 0x5a)));
    seed(t, "argb32.dds",
         make_dds_uncompressed(2, 2, 32, bgra, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Pixels are three bytes, low byte first. The first reads 0x00ffff, which fills all three
    // masks, and the second 0x00001f, which is pure blue.
    seed(t, "rgb565_24.dds", make_dds_uncompressed(2, 1, 24, rgb565, false, {0xff, 0xff, 0, 0x1f, 0, 0}));
    // decode_dds_into_texture refuses the DX10 code, so this seed starts the fuzzer on a reject
    // path.
    seed(t, "dx10.dds", make_dds_compressed("DX10", 4, 4, dxt_blocks(1, 16)));

    // .qvx with its map: maps named "a" (written as a.dds and cube.dds).
    const std::string q = "fuzz_qvx_materials";
    QvxDesc one;
    one.params = {{"diffuseMap", "a"}, {"diffuseMap", "a"}, {"diffuseMap", "a"}};
    one.flags  = {1, 0, 0};
    QvxDesc sets;
    sets.version                     = 1004;
    sets.params                      = {{"diffuseMap", "a"}, {"1diffuseMap", "a"}, {"2diffuseMap", "missing"},
                                        {"diffuseMap", "a"}, {"normalMap", "n"},   {"diffuseMap", "cube"}};
    sets.flags                       = {0, 1, 1};
    sets.flag_stride                 = 8;
    // Copied once `one` is complete, so the two differ in params_size alone.
    QvxDesc forced                   = one;
    forced.params_size               = 100;
    // 256 / 4 is 64 blocks a side, hence 64 * 64 blocks of 8 bytes, or 32768 bytes of data.
    const std::vector<uint8_t> big   = make_dds_compressed("DXT1", 256, 256, dxt_blocks(64 * 64, 8));
    const std::vector<uint8_t> small = make_dds_solid(16, 16, 200, 30, 30, 127);
    seed(q, "one_small", joined(make_qvx(one), small));
    seed(q, "one_big", joined(make_qvx(one), big));
    seed(q, "sets_small", joined(make_qvx(sets), small));
    seed(q, "sets_wide", joined(make_qvx(sets), make_dds_solid(32, 16, 1, 2, 3)));
    seed(q, "forced", joined(make_qvx(forced), small));
    seed(q, "no_dds", make_qvx(sets));
}

// ---------------------------------------------------------------------------
// Player files
// ---------------------------------------------------------------------------

void seed_audio()
{
    const std::string t = "fuzz_decode_audio";
    seed(t, "mono16.wav", make_pcm_wav(1, 22050, 16, pcm16_bytes(sine_pcm16(400, 1, 22050, 440))));
    seed(t, "stereo16.wav", make_pcm_wav(2, 44100, 16, pcm16_bytes(sine_pcm16(300, 2, 44100, 440))));
    seed(t, "mono8.wav", make_pcm_wav(1, 11025, 8, pcm8_bytes(sine_pcm16(300, 1, 11025, 300))));
    seed(t, "six48k.wav", make_pcm_wav(6, 48000, 16, pcm16_bytes(sine_pcm16(100, 6, 48000, 1000))));
    // The samples come before the format chunk that describes them, with a chunk of odd length
    // between, the case where RIFF calls for a pad byte.
    seed(t, "data_first.wav",
         make_riff_wave({riff_chunk("data", pcm16_bytes(sine_pcm16(50, 2, 32000, 500))), riff_chunk("junk", {1, 2, 3}),
                         fmt_chunk(1, 2, 32000, 16)}));
    // The data chunk states 1000 bytes but holds 4, so its stated end lies past the end of the
    // file.
    seed(t, "long_data.wav", make_riff_wave({fmt_chunk(1, 1, 8000, 16), riff_chunk("data", {1, 2, 3, 4}, 1000)}));
    seed(t, "float.wav", make_pcm_wav(1, 44100, 32, std::vector<uint8_t>(64, 0)));
}

void seed_bmp()
{
    const std::string t = "fuzz_bmp";
    BmpDesc grey;
    grey.width   = 3;
    grey.height  = 2;
    grey.bits    = 8;
    grey.pixels  = {0, 128, 255, 1, 2, 3};
    grey.palette = grey_ramp_palette();
    seed(t, "grey8.bmp", encode_bmp(grey));
    BmpDesc pal    = grey;
    // No pixel uses entry 7, so the picture keeps its colours while the palette stops being a
    // plain grey ramp.
    pal.palette[7] = 0x123456;
    // A negative BMP height means the rows are stored from the top down; there are still two of
    // them.
    pal.height     = -2;
    seed(t, "palette8_top_down.bmp", encode_bmp(pal));
    BmpDesc key;
    key.width  = 5;
    key.height = 3;
    key.bits   = 24;
    // The first three pixels are 0xff00f6 and two neighbours, one step away in blue and in red, so
    // an exact colour match can be told from a near one.
    key.pixels = {0xff00f6, 0xff00f7, 0xfe00f6, 0, 0xffffff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    seed(t, "key24.bmp", encode_bmp(key));
    BmpDesc alpha = key;
    alpha.bits    = 32;
    alpha.height  = -3;
    // Sets the top byte to 0x80 and keeps the colour: 0xff00f6 becomes 0x80ff00f6.
    for (uint32_t& p : alpha.pixels) p |= 0x80000000u;
    seed(t, "alpha32.bmp", encode_bmp(alpha));
}

void seed_settings()
{
    const std::string t = "fuzz_settings";
    seed_text(t, "plain.ini", "language=ja\n");
    seed_text(t, "spaced.ini", "[general]\n  language   =   ja  # note\nvolume = 3\nlanguage\t= en\n");
    // Mixes tabs and spaces as separators and maps 0x8140 twice, to 0x3000 and later to 0x3001, so
    // a repeated key is covered.
    seed_text(t, "map.txt",
              "# cp932 to unicode\n0x20\t0x0020\n0x41 0x0041\n0x8140\t0x3000\t# IDEOGRAPHIC SPACE\n"
              "0x82A0 0x3042\n0xA1 0xFF61\n0x8140 0x3001\n0x9F 0x00E9\n");
    // Setting lines and map lines in one text, ending in raw UTF-8. The space before the final A
    // matters: without it the compiler would read A as another digit of the \xa1 escape.
    seed_text(t, "both.txt",
              "language = en\n0x8260 0xFF21\n0x889F 0x4E9C\nLanguage = ja\n\xe3\x81\x82 \xef\xbd\xa1 A\n");
    // Forty hex digits are 160 bits, more than a 64-bit integer holds.
    seed_text(t, "long_line.txt", "language=" + std::string(300, 'x') + "\n0x81 0x" + std::string(40, 'f') + "\n");
}

void seed_catalog()
{
    const std::string t = "fuzz_catalog";
    seed_text(
        t, "plain.txt",
        "f root/tarnhold/models/player/a/a.mdl\nf root/tarnhold/models/player/a/aT.mdl\n"
        "f root/tarnhold/models/player/a/a01.mdl\nf root/tarnhold/models/v_gun.MDL\n"
        "f root/quellmark/models/tree.mdl\nf root/ferrowind/models/x.mdl.bak\nf root/ferrowind/models/npc/T.mdl\n");
    // Lines starting with l are links, written as path>target. out.mdl climbs three folders to the
    // file beside root, loop points at its own parent folder, self at itself, and dead.mdl at
    // nothing.
    seed_text(
        t, "links.txt",
        "f outside/secret.mdl\nd root/tarnhold/models\nl root/tarnhold/models/out.mdl>../../../outside/secret.mdl\n"
        "l root/tarnhold/models/loop>..\nl root/tarnhold/models/self>self\nl root/quellmark>../outside\n"
        "f outside/models/w_in.mdl\nl root/ferrowind>/root/tarnhold\nl root/tarnhold/models/dead.mdl>missing.mdl\n");
    // The doubled backslashes are single ones in the text. On Linux a backslash is an ordinary
    // name character, so a\..\..\b.mdl is one file name there and a climbing path only to code
    // that treats it as a separator.
    seed_text(
        t, "names.txt",
        "f root/tarnhold/models/back\\slash.mdl\nf root/tarnhold/models/dots..mdl\nf root/tarnhold/models/.mdl\n"
        "f root/tarnhold/models/ sp ace .mdl\nd root/tarnhold/models/dir.mdl\nf root/tarnhold/models/HOSTAGE2.mdl\n"
        "f root/tarnhold/models/a\\..\\..\\b.mdl\nf root/tarnhold/models/c\\..\\..\\..\\..\\d.mdl\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 1;
    }
    // Has to come before the seeding calls, as seed reads it for each path.
    out_dir = argv[1];
    seed_models();
    seed_dds();
    seed_audio();
    seed_bmp();
    seed_settings();
    seed_catalog();
    std::printf("%d seeds in %s\n", written, out_dir.c_str());
    return written > 0 ? 0 : 1;
}
