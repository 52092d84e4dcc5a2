// make_demo_game.cpp - writes a small synthetic game folder for scripts/demo:
// DIR/game/brakmar2/linux with
// - for the model viewer: a handful of textured, animated studio models, one
//   in each kind of catalog place (a character body with a gear part and
//   companion files, weapons, a prop with a DDS texture, an NPC, a model in
//   quellmark and one in ferrowind);
// - for the music player: the front-end bitmaps, the menu sounds, the font's
//   character map (from a built-in table, no Python needed) and a few short
//   generated tracks at their places in the player's track table (WAV, and
//   one MP3 when `lame` is on the PATH);
// and DIR/brakmar2.ini, the player's settings file. The player takes the
// folder three levels above the game root (DIR) as its settings folder, so
// its music folder becomes DIR/music.
//
// Usage: make_demo_game DIR
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_assets.h"
#include "tests/common/player_game.h"
#include "tests/common/studio_writer.h"
#include "tests/common/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const double PI = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Geometry helpers
// ---------------------------------------------------------------------------
DescTexture stripe_texture(const std::string& name, int size, const uint8_t a[3], const uint8_t b[3])
{
    DescTexture t;
    t.name  = name;
    t.width = t.height = size;
    t.palette.assign(768, 0);
    for (int i = 0; i < 256; i++)  // a ramp from colour a to colour b
        for (int c = 0; c < 3; c++) t.palette[i * 3 + c] = static_cast<uint8_t>(a[c] + (b[c] - a[c]) * i / 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            bool stripe = ((x + y) / (size / 8 > 0 ? size / 8 : 1)) % 2 == 0;
            t.indices.push_back(static_cast<uint8_t>(stripe ? 255 - y * 128 / size : y * 128 / size));
        }
    return t;
}

// Appends an axis-aligned box (in the bone's space) to a submodel: 8
// vertices, 6 normals, 12 triangles counter-clockwise seen from outside.
void add_box(DescSubmodel& sm, DescMesh& mesh, Float3 lo, Float3 hi, uint8_t bone, int texture_size)
{
    int16_t v0 = static_cast<int16_t>(sm.vertices.size()), n0 = static_cast<int16_t>(sm.normals.size());
    for (int i = 0; i < 8; i++) {
        sm.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
        sm.vertex_bones.push_back(bone);
    }
    const Float3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const Float3& n : normals) {
        sm.normals.push_back(n);
        sm.normal_bones.push_back(bone);
    }
    // Corners of each face, counter-clockwise seen from outside.
    const int faces[6][4]  = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    const int16_t s        = static_cast<int16_t>(texture_size);
    const int16_t st[4][2] = {{0, s}, {s, s}, {s, 0}, {0, 0}};
    std::vector<DescCorner> corners;
    for (int f = 0; f < 6; f++) {
        DescCorner c[4];
        for (int k = 0; k < 4; k++)
            c[k] = {static_cast<int16_t>(v0 + faces[f][k]), static_cast<int16_t>(n0 + f), st[k][0], st[k][1]};
        corners.insert(corners.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
    }
    DescMesh part = mesh_from_triangles(mesh.skin_ref, corners);
    mesh.commands.insert(mesh.commands.end(), part.commands.begin(), part.commands.end());
}

// A ring prism (n sides) around the Z axis from z0 to z1, as one strip for
// the sides and two fans for the caps.
void add_prism(DescSubmodel& sm, DescMesh& mesh, int n, float radius, float z0, float z1, uint8_t bone,
               int texture_size)
{
    int16_t v0 = static_cast<int16_t>(sm.vertices.size()), n0 = static_cast<int16_t>(sm.normals.size());
    for (int i = 0; i < n; i++) {
        float a = static_cast<float>(2 * PI * i / n);
        sm.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z0});
        sm.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z1});
        sm.vertex_bones.push_back(bone);
        sm.vertex_bones.push_back(bone);
        sm.normals.push_back({std::cos(a), std::sin(a), 0});
        sm.normal_bones.push_back(bone);
    }
    sm.normals.push_back({0, 0, -1});
    sm.normals.push_back({0, 0, 1});
    sm.normal_bones.push_back(bone);
    sm.normal_bones.push_back(bone);
    std::vector<DescCorner> corners;
    for (int i = 0; i < n; i++) {
        int j      = (i + 1) % n;
        int16_t s0 = static_cast<int16_t>(texture_size * i / n), s1 = static_cast<int16_t>(texture_size * (i + 1) / n),
                t = static_cast<int16_t>(texture_size);
        DescCorner b0{static_cast<int16_t>(v0 + 2 * i), static_cast<int16_t>(n0 + i), s0, t},
            t0{static_cast<int16_t>(v0 + 2 * i + 1), static_cast<int16_t>(n0 + i), s0, 0};
        DescCorner b1{static_cast<int16_t>(v0 + 2 * j), static_cast<int16_t>(n0 + j), s1, t},
            t1{static_cast<int16_t>(v0 + 2 * j + 1), static_cast<int16_t>(n0 + j), s1, 0};
        corners.insert(corners.end(), {b0, b1, t1, b0, t1, t0});
    }
    DescMesh sides = mesh_from_triangles(mesh.skin_ref, corners);
    mesh.commands.insert(mesh.commands.end(), sides.commands.begin(), sides.commands.end());
    // Caps as fans: a fan c0, c1, ... loads as (c0, c2, c1), (c0, c3, c2)...
    DescCommand top{DescCommandKind::FAN, {}}, bottom{DescCommandKind::FAN, {}};
    for (int i = 0; i < n; i++) {
        int16_t h = static_cast<int16_t>(texture_size / 2);
        int16_t s = static_cast<int16_t>(h + h * std::cos(2 * PI * i / n)),
                t = static_cast<int16_t>(h + h * std::sin(2 * PI * i / n));
        bottom.corners.push_back(
            {static_cast<int16_t>(v0 + 2 * i), static_cast<int16_t>(n0 + n), s, t});  // loads facing down
        top.corners.push_back({static_cast<int16_t>(v0 + 2 * (n - 1 - i) + 1), static_cast<int16_t>(n0 + n + 1), s,
                               t});  // reversed: facing up
    }
    mesh.commands.push_back(top);
    mesh.commands.push_back(bottom);
}

DescBone bone(const std::string& name, int parent, Float3 pos)
{
    DescBone b;
    b.name     = name;
    b.parent   = parent;
    b.value[0] = pos.x;
    b.value[1] = pos.y;
    b.value[2] = pos.z;
    b.scale[0] = b.scale[1] = b.scale[2] = 0.05f;
    b.scale[3] = b.scale[4] = b.scale[5] = 0.002f;
    return b;
}

// A looping sequence that swings one angle channel of one bone.
DescSequence swing(const std::string& name, size_t bones, size_t swinging, int channel, int frames, float fps,
                   int amplitude)
{
    DescSequence s;
    s.name       = name;
    s.fps        = fps;
    s.flags      = SEQUENCE_FLAG_LOOPING;
    s.num_frames = static_cast<uint32_t>(frames);
    s.anim.resize(bones);
    for (int f = 0; f < frames; f++)
        s.anim[swinging][channel].frames.push_back(
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * PI * f / frames))));
    return s;
}

DescSubmodel one_mesh_submodel(const std::string& name, int skin_ref)
{
    DescSubmodel sm;
    sm.name = name;
    sm.meshes.resize(1);
    sm.meshes[0].skin_ref = skin_ref;
    return sm;
}

StudioDesc single_body(const std::string& name, const DescSubmodel& sm)
{
    StudioDesc desc;
    DescBodyPart bp;
    bp.name = name;
    bp.submodels.push_back(sm);
    desc.body_parts.push_back(bp);
    return desc;
}

// ---------------------------------------------------------------------------
// The models
// ---------------------------------------------------------------------------
const uint8_t RED[3] = {200, 40, 30}, CREAM[3] = {240, 230, 200}, STEEL[3] = {90, 100, 120}, WHITE[3] = {250, 250, 250};
const uint8_t WOOD[3] = {110, 70, 30}, GREEN[3] = {30, 140, 50}, OCHRE[3] = {200, 150, 40}, DARK[3] = {30, 30, 40};

// Character skeleton shared by the body and its gear part.
std::vector<DescBone> character_bones()
{
    return {bone("root", -1, {0, 0, 0}), bone("spine", 0, {0, 0, 10}), bone("head", 1, {0, 0, 10})};
}

StudioDesc make_body()
{
    DescSubmodel sm = one_mesh_submodel("body", 0);
    add_box(sm, sm.meshes[0], {-3, -2, 0}, {3, 2, 10}, 0, 64);  // legs and hips
    add_box(sm, sm.meshes[0], {-4, -2, 0}, {4, 2, 10}, 1, 64);  // chest
    add_box(sm, sm.meshes[0], {-2, -2, 0}, {2, 2, 4}, 2, 64);   // head
    StudioDesc desc         = single_body("body", sm);
    desc.bones              = character_bones();
    desc.textures           = {stripe_texture("bd_skin.bmp", 64, RED, CREAM),
                               stripe_texture("bd_skin_alt.bmp", 64, STEEL, WHITE)};
    desc.skin_families      = {{0}, {1}};
    desc.textures_in_t_file = true;  // bd_cm_c1T.mdl
    desc.eye_position       = {0, 0, 22};
    desc.hull_min           = {-4, -2, 0};
    desc.hull_max           = {4, 2, 24};
    desc.sequences.push_back(swing("idle", 3, 1, 5, 30, 15, 120));
    DescSequence walk = swing("walk", 3, 2, 3, 16, 16, 150);
    walk.group        = 1;  // in the group file bd_cm_c101.mdl
    walk.flags        = SEQUENCE_FLAG_LOOPING;
    walk.motion_type  = MOTION_X;
    for (int f = 0; f < 16; f++) walk.anim[0][0].frames.push_back(static_cast<int16_t>(f * 20));  // 1 unit a frame
    walk.linear_movement = {15, 0, 0};
    desc.sequences.push_back(walk);
    desc.attachments.push_back({"hand", 1, {4, 0, 6}});
    desc.hit_boxes.push_back({1, 1, {-4, -2, 0}, {4, 2, 10}});
    desc.hit_boxes.push_back({2, 2, {-2, -2, 0}, {2, 2, 4}});
    return desc;
}

StudioDesc make_helmet()
{
    DescSubmodel sm = one_mesh_submodel("helmet", 0);
    add_box(sm, sm.meshes[0], {-2.5f, -2.5f, 2}, {2.5f, 2.5f, 5}, 2, 32);
    StudioDesc desc = single_body("head", sm);
    desc.bones      = character_bones();
    desc.textures   = {stripe_texture("ap_helmet.bmp", 32, STEEL, WHITE)};
    DescSequence idle;
    idle.name = "idle";
    desc.sequences.push_back(idle);
    return desc;
}

StudioDesc make_blade(bool first_person)
{
    DescSubmodel sm = one_mesh_submodel("blade", 0);
    add_box(sm, sm.meshes[0], {-0.5f, -0.5f, -3}, {0.5f, 0.5f, 0}, 1, 32);     // grip
    add_box(sm, sm.meshes[0], {-2, -0.6f, 0}, {2, 0.6f, 0.5f}, 1, 32);         // guard
    add_box(sm, sm.meshes[0], {-0.6f, -0.2f, 0.5f}, {0.6f, 0.2f, 14}, 1, 32);  // blade
    StudioDesc desc        = single_body("weapon", sm);
    desc.bones             = {bone("base", -1, {0, 0, 0}), bone("grip", 0, {0, first_person ? 6.0f : 0.0f, 3})};
    desc.textures          = {stripe_texture(first_person ? "v_blade.bmp" : "w_blade.bmp", 32, STEEL, WHITE)};
    desc.textures[0].flags = first_person ? 0 : TEXTURE_FLAG_FULLBRIGHT;
    desc.sequences.push_back(
        swing(first_person ? "idle" : "idle_spin", 2, 1, first_person ? 3 : 5, 24, 12, first_person ? 200 : 1500));
    if (first_person) desc.sequences.push_back(swing("attack", 2, 1, 4, 10, 20, 600));
    desc.attachments.push_back({"tip", 1, {0, 0, 14}});
    return desc;
}

StudioDesc make_crate()
{
    DescSubmodel sm = one_mesh_submodel("crate", 0);
    add_box(sm, sm.meshes[0], {-6, -6, 0}, {6, 6, 12}, 0, 16);
    StudioDesc desc = single_body("crate", sm);
    desc.bones      = {bone("crate", -1, {0, 0, 0})};
    desc.textures   = {stripe_texture("crate.bmp", 16, WOOD, OCHRE)};  // replaced by quellmark/tex/crate.dds
    desc.sequences.push_back(swing("idle", 1, 0, 5, 40, 10, 200));
    return desc;
}

StudioDesc make_guard()
{
    StudioDesc desc         = make_body();
    desc.textures_in_t_file = false;
    desc.sequences[1].group = 0;
    desc.textures           = {stripe_texture("np_guard.bmp", 32, GREEN, DARK),
                               stripe_texture("np_guard_b.bmp", 32, OCHRE, DARK)};
    return desc;
}

StudioDesc make_tree()
{
    DescSubmodel sm = one_mesh_submodel("tree", 0);
    add_prism(sm, sm.meshes[0], 8, 1.5f, 0, 12, 0, 32);
    sm.meshes.push_back(DescMesh{1, {}});
    add_prism(sm, sm.meshes[1], 10, 6, 0, 10, 1, 32);
    StudioDesc desc = single_body("tree", sm);
    desc.bones      = {bone("trunk", -1, {0, 0, 0}), bone("crown", 0, {0, 0, 12})};
    desc.textures   = {stripe_texture("bark.bmp", 32, WOOD, DARK), stripe_texture("leaves.bmp", 32, GREEN, OCHRE)};
    desc.sequences.push_back(swing("sway", 2, 1, 3, 48, 12, 60));
    return desc;
}

StudioDesc make_barrel()
{
    DescSubmodel sm = one_mesh_submodel("barrel", 0);
    add_prism(sm, sm.meshes[0], 12, 5, 0, 14, 0, 64);
    StudioDesc desc        = single_body("barrel", sm);
    desc.bones             = {bone("barrel", -1, {0, 0, 0})};
    desc.textures          = {stripe_texture("barrel.bmp", 64, RED, DARK)};
    desc.textures[0].flags = TEXTURE_FLAG_MASKED;  // its index 255 stripes are see-through
    desc.sequences.push_back(swing("roll", 1, 0, 5, 60, 30, 3141));
    return desc;
}

std::vector<uint8_t> crate_dds()
{
    const int size = 128;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            bool plank = (y / 16) % 2 == 0, edge = x < 6 || y < 6 || x >= size - 6 || y >= size - 6;
            uint8_t r = edge ? 60 : plank ? 170 : 140, g = edge ? 40 : plank ? 120 : 95, b = edge ? 20 : 50;
            rgba.insert(rgba.end(), {r, g, b, 255});
        }
    return make_dds_rgba32(size, size, rgba);
}

// ---------------------------------------------------------------------------
// The music player's data
// ---------------------------------------------------------------------------

// CP932 code and Unicode code point of every character outside ASCII that the
// player's Japanese texts use (titles, category names, labels, messages), in
// code order. The demo font sheet has cells for lead bytes 0x81 to 0x9F.
const uint32_t CP932_CODES[][2] = {
    {0x8141, 0x3001}, {0x8145, 0x30FB}, {0x8146, 0xFF1A}, {0x815B, 0x30FC}, {0x815E, 0xFF0F}, {0x8169, 0xFF08},
    {0x816A, 0xFF09}, {0x82A9, 0x304B}, {0x82AA, 0x304C}, {0x82AB, 0x304D}, {0x82AD, 0x304F}, {0x82B0, 0x3052},
    {0x82B1, 0x3053}, {0x82B3, 0x3055}, {0x82B5, 0x3057}, {0x82B7, 0x3059}, {0x82B9, 0x305B}, {0x82BD, 0x305F},
    {0x82C2, 0x3064}, {0x82C5, 0x3067}, {0x82C9, 0x306B}, {0x82CC, 0x306E}, {0x82D6, 0x3078}, {0x82DC, 0x307E},
    {0x82DD, 0x307F}, {0x82DF, 0x3081}, {0x82E8, 0x308A}, {0x82E9, 0x308B}, {0x82F0, 0x3092}, {0x82F1, 0x3093},
    {0x8342, 0x30A3}, {0x8343, 0x30A4}, {0x8347, 0x30A8}, {0x8348, 0x30A9}, {0x8349, 0x30AA}, {0x834E, 0x30AF},
    {0x834F, 0x30B0}, {0x8356, 0x30B7}, {0x8357, 0x30B8}, {0x8358, 0x30B9}, {0x835E, 0x30BF}, {0x835F, 0x30C0},
    {0x8362, 0x30C3}, {0x8365, 0x30C6}, {0x8366, 0x30C7}, {0x8367, 0x30C8}, {0x8368, 0x30C9}, {0x836A, 0x30CB},
    {0x836D, 0x30CE}, {0x836F, 0x30D0}, {0x8370, 0x30D1}, {0x8374, 0x30D5}, {0x8375, 0x30D6}, {0x8376, 0x30D7},
    {0x837A, 0x30DB}, {0x837B, 0x30DC}, {0x837D, 0x30DE}, {0x837E, 0x30DF}, {0x8380, 0x30E0}, {0x8381, 0x30E1},
    {0x8382, 0x30E2}, {0x8384, 0x30E4}, {0x8385, 0x30E5}, {0x8387, 0x30E7}, {0x8389, 0x30E9}, {0x838A, 0x30EA},
    {0x838B, 0x30EB}, {0x838C, 0x30EC}, {0x838D, 0x30ED}, {0x8393, 0x30F3}, {0x88CA, 0x4F4D}, {0x88EA, 0x4E00},
    {0x89B9, 0x97F3}, {0x89BA, 0x4E0B}, {0x8A79, 0x697D}, {0x8AC2, 0x74B0}, {0x8AEE, 0x57FA}, {0x8B86, 0x7A76},
    {0x8BAB, 0x5883}, {0x8BB0, 0x6050}, {0x8BC8, 0x66F2}, {0x8C70, 0x7D99}, {0x8CA4, 0x7814}, {0x8CA9, 0x898B},
    {0x8CF7, 0x529F}, {0x8D58, 0x66F4}, {0x8D9E, 0x8FBC}, {0x8DC4, 0x518D}, {0x8E63, 0x6B8B}, {0x8E67, 0x4F7F},
    {0x8E7E, 0x6B62}, {0x8E9E, 0x6642}, {0x8E9F, 0x6B21}, {0x8EB8, 0x5931}, {0x8F49, 0x7D42}, {0x8F6F, 0x51FA},
    {0x8F91, 0x66F8}, {0x8FE3, 0x4E0A}, {0x90AC, 0x6210}, {0x90B6, 0x751F}, {0x9149, 0x9078}, {0x914F, 0x524D},
    {0x9153, 0x5168}, {0x91B6, 0x5B58}, {0x926E, 0x5730}, {0x9275, 0x7F6E}, {0x9286, 0x4E2D}, {0x92B7, 0x9577},
    {0x92E2, 0x505C}, {0x938F, 0x68DF}, {0x93AA, 0x982D}, {0x93C7, 0x8AAD}, {0x9473, 0x6557}, {0x9575, 0x57E0},
    {0x957C, 0x6016}, {0x95CA, 0x5225}, {0x95CF, 0x5909}, {0x95D4, 0x8FD4}, {0x95DB, 0x4FDD}, {0x96A2, 0x672A},
    {0x96BC, 0x540D}, {0x9770, 0x7528}, {0x97B9, 0x4E86}, {0x97CA, 0x91CF},
};

std::string cp932_map_text()
{
    std::string text = "# CP932 code to Unicode code point\n";
    for (const auto& entry : CP932_CODES) {
        char line[32];
        std::snprintf(line, sizeof line, "0x%04X\t0x%04X\n", static_cast<unsigned>(entry[0]),
                      static_cast<unsigned>(entry[1]));
        text += line;
    }
    return text;
}

// The demo's font sheet: readable letters for the codes 32 to 126 (a 5 x 7
// design drawn with 1 x 2 pixels in the 8 x 16 cells of row 0) and an empty
// box in every double-byte cell, white on the colour key.
const char* const GLYPHS_5X7[95] = {
    "..... ..... ..... ..... ..... ..... .....",  // space
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",  // !
    ".#.#. .#.#. ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",  // $
    "##... ##..# ...#. ..#.. .#... #..## ...##",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",  // &
    "..#.. ..#.. ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....",  // +
    "..... ..... ..... ..... .##.. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##..",  // .
    "..... ....# ...#. ..#.. .#... #.... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###.",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",  // 1
    ".###. #...# ....# ...#. ..#.. .#... #####",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###.",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.",  // 4
    "##### #.... ####. ....# ....# #...# .###.",  // 5
    "..##. .#... #.... ####. #...# #...# .###.",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#...",  // 7
    ".###. #...# #...# .###. #...# #...# .###.",  // 8
    ".###. #...# #...# .#### ....# ...#. .##..",  // 9
    "..... .##.. .##.. ..... .##.. .##.. .....",  // :
    "..... .##.. .##.. ..... .##.. ..#.. .#...",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.",  // <
    "..... ..... ##### ..... ##### ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#..",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.",  // @
    ".###. #...# #...# ##### #...# #...# #...#",  // A
    "####. #...# #...# ####. #...# #...# ####.",  // B
    ".###. #...# #.... #.... #.... #...# .###.",  // C
    "###.. #..#. #...# #...# #...# #..#. ###..",  // D
    "##### #.... #.... ####. #.... #.... #####",  // E
    "##### #.... #.... ####. #.... #.... #....",  // F
    ".###. #...# #.... #.### #...# #...# .####",  // G
    "#...# #...# #...# ##### #...# #...# #...#",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##..",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#",  // K
    "#.... #.... #.... #.... #.... #.... #####",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...#",  // N
    ".###. #...# #...# #...# #...# #...# .###.",  // O
    "####. #...# #...# ####. #.... #.... #....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...#",  // R
    ".#### #.... #.... .###. ....# ....# ####.",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // T
    "#...# #...# #...# #...# #...# #...# .###.",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#..",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",  // X
    "#...# #...# #...# .#.#. ..#.. ..#.. ..#..",  // Y
    "##### ....# ...#. ..#.. .#... #.... #####",  // Z
    ".###. .#... .#... .#... .#... .#... .###.",  // [
    "..... #.... .#... ..#.. ...#. ....# .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.",  // ]
    "..#.. .#.#. #...# ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .####",  // a
    "#.... #.... #.##. ##..# #...# #...# ####.",  // b
    "..... ..... .###. #.... #.... #...# .###.",  // c
    "....# ....# .##.# #..## #...# #...# .####",  // d
    "..... ..... .###. #...# ##### #.... .###.",  // e
    "..##. .#..# .#... ###.. .#... .#... .#...",  // f
    "..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... #.##. ##..# #...# #...# #...#",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",  // i
    "...#. ..... ..##. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...#",  // m
    "..... ..... #.##. ##..# #...# #...# #...#",  // n
    "..... ..... .###. #...# #...# #...# .###.",  // o
    "..... ..... ####. #...# ####. #.... #....",  // p
    "..... ..... .##.# #..## .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #....",  // r
    "..... ..... .###. #.... .###. ....# ####.",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##.",  // t
    "..... ..... #...# #...# #...# #..## .##.#",  // u
    "..... ..... #...# #...# #...# .#.#. ..#..",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#",  // x
    "..... ..... #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... #####",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",  // }
    "..... ..... .#... #.#.# ...#. ..... .....",  // ~
};

std::vector<uint8_t> demo_font_bmp()
{
    const uint32_t KEY = 0xFF00F6, INK = 0xFFFFFF;  // the colour key: transparent
    BmpDesc sheet;
    sheet.width  = 16 * 224;
    sheet.height = 16 * 32;
    sheet.bits   = 24;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, KEY);
    auto put = [&](int x, int y) { sheet.pixels[static_cast<size_t>(y) * sheet.width + x] = INK; };
    for (int c = 0; c < 95; c++) {
        const char* g = GLYPHS_5X7[c];
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g[row * 6 + col] == '#') {
                    put(16 * c + 1 + col, 1 + 2 * row);
                    put(16 * c + 1 + col, 2 + 2 * row);
                }
    }
    for (int row = 1; row < 32; row++)  // double-byte cells: an empty box each
        for (int col = 0; col < 224; col++)
            for (int i = 2; i < 14; i++) {
                put(16 * col + i, 16 * row + 2);
                put(16 * col + i, 16 * row + 13);
                put(16 * col + 2, 16 * row + i);
                put(16 * col + 13, 16 * row + i);
            }
    return encode_bmp(sheet);
}

// A short generated tune: a plucked arpeggio over a bass note on every beat.
// `pattern` holds semitones above the root, one per eighth note.
struct DemoTrack {
    const char* path;  // a path of the player's track table
    uint32_t rate, channels, bits;
    double seconds, bpm;
    int root;  // MIDI note of the arpeggio's root
    std::vector<int> pattern;
    double decay;  // per second, of each plucked note
    bool mp3;      // encoded with lame when it is installed
};

double note_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A note of the given age (seconds): three harmonics, a 5 ms attack and an
// exponential decay; 0 before it starts.
double pluck(double hz, double age, double decay)
{
    if (age < 0) return 0;
    const double envelope = std::min(1.0, age / 0.005) * std::exp(-age * decay);
    const double w        = 2 * PI * hz * age;
    return envelope * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w)) / 1.75;
}

std::vector<int16_t> render_tune(const DemoTrack& t)
{
    const size_t frames = static_cast<size_t>(t.seconds * t.rate);
    const double eighth = 30.0 / t.bpm, beat = 60.0 / t.bpm;
    std::vector<int16_t> out(frames * t.channels);
    for (size_t f = 0; f < frames; f++) {
        const double time = static_cast<double>(f) / t.rate;
        const size_t step = static_cast<size_t>(time / eighth);
        const size_t bar  = static_cast<size_t>(time / (4 * beat));
        const double melody =
            pluck(note_hz(t.root + t.pattern[step % t.pattern.size()]), time - step * eighth, t.decay);
        const int bass_note = t.root - 12 + (bar % 2 ? 5 : 0);
        const double bass   = pluck(note_hz(bass_note), time - std::floor(time / beat) * beat, 3.0);
        const double fade   = std::min(1.0, std::min(time, t.seconds - time) / 0.05);  // no click at either end
        const double pan    = step % 2 ? 0.35 : -0.35;                                 // notes alternate sides
        for (uint32_t c = 0; c < t.channels; c++) {
            const double side       = t.channels == 1 ? 1.0 : (c == 0 ? 1.0 - pan : 1.0 + pan);
            const double v          = fade * (14000.0 * side * melody + 9000.0 * bass);
            out[f * t.channels + c] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v))));
        }
    }
    return out;
}

std::vector<uint8_t> tune_wav(const DemoTrack& t)
{
    const std::vector<int16_t> pcm = render_tune(t);
    return make_pcm_wav(t.channels, t.rate, t.bits, t.bits == 8 ? pcm8_bytes(pcm) : pcm16_bytes(pcm));
}

// The tracks: the first three are rows of the first two categories, so that
// the player's --shot (which starts the third available track) plays one.
std::vector<DemoTrack> demo_tracks()
{
    return {
        {"kelvo/sound/menubgm.wav", 44100, 2, 16, 12, 84, 57, {0, 3, 7, 12, 7, 3, -2, 2, 5, 10, 5, 2}, 4, false},
        {"quellmark/sound/brakmar/SMsound/battle01.wav",
         32000,
         2,
         16,
         10,
         132,
         50,
         {0, 0, 7, 0, 10, 0, 7, 5, 0, 0, 7, 0, 12, 10, 7, 3},
         9,
         false},
        {"quellmark/sound/brakmar/SMsound/battle00.wav",
         22050,
         1,
         16,
         9,
         150,
         52,
         {0, 12, 7, 12, 3, 12, 7, 12},
         8,
         false},
        {"quellmark/sound/music/downed_intro.mp3", 44100, 2, 16, 8, 96, 55, {0, 2, 3, 7, 3, 2, 0, -5}, 5, true},
        {"tarnhold/sound/ambience/guit1.wav", 22050, 1, 8, 7, 70, 52, {0, 7, 12, 16, 19, 16, 12, 7}, 2, false},
    };
}

// Writes the tracks; an MP3 track is skipped when lame is missing or fails.
// Returns how many were written, -1 when a file could not be written.
int place_tracks(const GameFolder& game)
{
    const bool have_lame = run_shell("command -v lame >/dev/null 2>&1") == 0;
    int written          = 0;
    for (const DemoTrack& t : demo_tracks()) {
        if (!t.mp3) {
            if (place_file(game, t.path, tune_wav(t)).empty()) return -1;
            written++;
            continue;
        }
        if (!have_lame) continue;
        const std::string mp3 = game.root + "/" + t.path;
        const std::string wav = place_file(game, std::string(t.path) + ".tmp.wav", tune_wav(t));
        if (wav.empty()) return -1;
        const bool ok =
            run_shell("lame --quiet --noreplaygain -b 128 " + shell_quote(wav) + " " + shell_quote(mp3)) == 0;
        std::error_code ec;
        std::filesystem::remove(wav, ec);
        if (ok) written++;
        else std::filesystem::remove(mp3, ec);
    }
    return written;
}

// Everything the player reads under the game root, and its settings file.
bool place_player_data(const GameFolder& game, const std::string& settings_folder, int& tracks)
{
    if (!place_player_bitmaps(game.root) || !place_menu_sounds(game.root)) return false;
    if (place_file(game, "kelvo/bmp/alpha_font.bmp", demo_font_bmp()).empty()) return false;  // readable letters
    const std::string map = cp932_map_text();
    if (place_file(game, "kelvo/qzt/font/cp932.map", std::vector<uint8_t>(map.begin(), map.end())).empty())
        return false;
    if (!write_text_file(settings_folder + "/brakmar2.ini",
                         "# The music player's settings: the language ja shows its Japanese texts.\nlanguage=en\n"))
        return false;
    tracks = place_tracks(game);
    return tracks >= 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game DIR\n");
        return 1;
    }
    GameFolder game;
    game.temp_dir = argv[1];
    game.root     = std::string(argv[1]) + "/game/brakmar2/linux";
    struct Entry {
        const char* path;
        StudioDesc desc;
    };
    const Entry models[] = {
        {"tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_body()},
        {"tarnhold/models/attachment/c/01_head/ap_cm_helmet.mdl", make_helmet()},
        {"tarnhold/models/v_blade.mdl", make_blade(true)},
        {"tarnhold/models/w_blade.mdl", make_blade(false)},
        {"tarnhold/models/props/crate.mdl", make_crate()},
        {"tarnhold/models/npc/np_guard.mdl", make_guard()},
        {"quellmark/models/tree.mdl", make_tree()},
        {"ferrowind/models/barrel.mdl", make_barrel()},
    };
    int written = 0;
    for (const Entry& e : models) {
        if (place_model(game, e.path, e.desc).empty()) {
            std::fprintf(stderr, "make_demo_game: cannot write %s/%s\n", game.root.c_str(), e.path);
            return 1;
        }
        written++;
    }
    if (place_file(game, "quellmark/tex/crate.dds", crate_dds()).empty()) {
        std::fprintf(stderr, "make_demo_game: cannot write the DDS texture\n");
        return 1;
    }
    int tracks = 0;
    if (!place_player_data(game, game.temp_dir, tracks)) {
        std::fprintf(stderr, "make_demo_game: cannot write the music player's data\n");
        return 1;
    }
    std::printf("wrote %d models and %d tracks under %s\n", written, tracks, game.root.c_str());
    return 0;
}
