// make_demo_game.cpp - writes a small synthetic game folder for scripts/demo:
// DIR/game/brakmar2/linux with a handful of textured, animated studio models,
// one in each kind of catalog place (a character body with a gear part and
// companion files, weapons, a prop with a DDS texture, an NPC, a model in
// quellmark and one in ferrowind).
//
// Usage: make_demo_game DIR
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double PI = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Geometry helpers
// ---------------------------------------------------------------------------
SpecTexture stripe_texture(const std::string& name, int size, const uint8_t a[3], const uint8_t b[3]) {
    SpecTexture t;
    t.name = name;
    t.width = t.height = size;
    t.palette.assign(768, 0);
    for (int i = 0; i < 256; i++)   // a ramp from colour a to colour b
        for (int c = 0; c < 3; c++) t.palette[i * 3 + c] = uint8_t(a[c] + (b[c] - a[c]) * i / 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            bool stripe = ((x + y) / (size / 8 > 0 ? size / 8 : 1)) % 2 == 0;
            t.indices.push_back(uint8_t(stripe ? 255 - y * 128 / size : y * 128 / size));
        }
    return t;
}

// Appends an axis-aligned box (in the bone's space) to a submodel: 8
// vertices, 6 normals, 12 triangles counter-clockwise seen from outside.
void add_box(SpecSubmodel& sm, SpecMesh& mesh, Float3 lo, Float3 hi, uint8_t bone, int texture_size) {
    int16_t v0 = int16_t(sm.vertices.size()), n0 = int16_t(sm.normals.size());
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
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    const int16_t s = int16_t(texture_size);
    const int16_t st[4][2] = {{0, s}, {s, s}, {s, 0}, {0, 0}};
    std::vector<SpecCorner> corners;
    for (int f = 0; f < 6; f++) {
        SpecCorner c[4];
        for (int k = 0; k < 4; k++) c[k] = {int16_t(v0 + faces[f][k]), int16_t(n0 + f), st[k][0], st[k][1]};
        corners.insert(corners.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
    }
    SpecMesh part = mesh_from_triangles(mesh.skin_ref, corners);
    mesh.commands.insert(mesh.commands.end(), part.commands.begin(), part.commands.end());
}

// A ring prism (n sides) around the Z axis from z0 to z1, as one strip for
// the sides and two fans for the caps.
void add_prism(SpecSubmodel& sm, SpecMesh& mesh, int n, float radius, float z0, float z1, uint8_t bone, int texture_size) {
    int16_t v0 = int16_t(sm.vertices.size()), n0 = int16_t(sm.normals.size());
    for (int i = 0; i < n; i++) {
        float a = float(2 * PI * i / n);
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
    std::vector<SpecCorner> corners;
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        int16_t s0 = int16_t(texture_size * i / n), s1 = int16_t(texture_size * (i + 1) / n), t = int16_t(texture_size);
        SpecCorner b0{int16_t(v0 + 2 * i), int16_t(n0 + i), s0, t}, t0{int16_t(v0 + 2 * i + 1), int16_t(n0 + i), s0, 0};
        SpecCorner b1{int16_t(v0 + 2 * j), int16_t(n0 + j), s1, t}, t1{int16_t(v0 + 2 * j + 1), int16_t(n0 + j), s1, 0};
        corners.insert(corners.end(), {b0, b1, t1, b0, t1, t0});
    }
    SpecMesh sides = mesh_from_triangles(mesh.skin_ref, corners);
    mesh.commands.insert(mesh.commands.end(), sides.commands.begin(), sides.commands.end());
    // Caps as fans: a fan c0, c1, ... loads as (c0, c2, c1), (c0, c3, c2)...
    SpecCommand top{SpecCommandKind::FAN, {}}, bottom{SpecCommandKind::FAN, {}};
    for (int i = 0; i < n; i++) {
        int16_t h = int16_t(texture_size / 2);
        int16_t s = int16_t(h + h * std::cos(2 * PI * i / n)), t = int16_t(h + h * std::sin(2 * PI * i / n));
        bottom.corners.push_back({int16_t(v0 + 2 * i), int16_t(n0 + n), s, t});                 // loads facing down
        top.corners.push_back({int16_t(v0 + 2 * (n - 1 - i) + 1), int16_t(n0 + n + 1), s, t});  // reversed: facing up
    }
    mesh.commands.push_back(top);
    mesh.commands.push_back(bottom);
}

SpecBone bone(const std::string& name, int parent, Float3 pos) {
    SpecBone b;
    b.name = name;
    b.parent = parent;
    b.value[0] = pos.x;
    b.value[1] = pos.y;
    b.value[2] = pos.z;
    b.scale[0] = b.scale[1] = b.scale[2] = 0.05f;
    b.scale[3] = b.scale[4] = b.scale[5] = 0.002f;
    return b;
}

// A looping sequence that swings one angle channel of one bone.
SpecSequence swing(const std::string& name, size_t bones, size_t swinging, int channel, int frames, float fps, int amplitude) {
    SpecSequence s;
    s.name = name;
    s.fps = fps;
    s.flags = SEQUENCE_FLAG_LOOPING;
    s.num_frames = uint32_t(frames);
    s.anim.resize(bones);
    for (int f = 0; f < frames; f++)
        s.anim[swinging][channel].frames.push_back(int16_t(std::lround(amplitude * std::sin(2 * PI * f / frames))));
    return s;
}

SpecSubmodel one_mesh_submodel(const std::string& name, int skin_ref) {
    SpecSubmodel sm;
    sm.name = name;
    sm.meshes.resize(1);
    sm.meshes[0].skin_ref = skin_ref;
    return sm;
}

StudioSpec single_body(const std::string& name, const SpecSubmodel& sm) {
    StudioSpec spec;
    SpecBodyPart bp;
    bp.name = name;
    bp.submodels.push_back(sm);
    spec.body_parts.push_back(bp);
    return spec;
}

// ---------------------------------------------------------------------------
// The models
// ---------------------------------------------------------------------------
const uint8_t RED[3] = {200, 40, 30}, CREAM[3] = {240, 230, 200}, STEEL[3] = {90, 100, 120}, WHITE[3] = {250, 250, 250};
const uint8_t WOOD[3] = {110, 70, 30}, GREEN[3] = {30, 140, 50}, OCHRE[3] = {200, 150, 40}, DARK[3] = {30, 30, 40};

// Character skeleton shared by the body and its gear part.
std::vector<SpecBone> character_bones() {
    return {bone("root", -1, {0, 0, 0}), bone("spine", 0, {0, 0, 10}), bone("head", 1, {0, 0, 10})};
}

StudioSpec make_body() {
    SpecSubmodel sm = one_mesh_submodel("body", 0);
    add_box(sm, sm.meshes[0], {-3, -2, 0}, {3, 2, 10}, 0, 64);     // legs and hips
    add_box(sm, sm.meshes[0], {-4, -2, 0}, {4, 2, 10}, 1, 64);     // chest
    add_box(sm, sm.meshes[0], {-2, -2, 0}, {2, 2, 4}, 2, 64);      // head
    StudioSpec spec = single_body("body", sm);
    spec.bones = character_bones();
    spec.textures = {stripe_texture("bd_skin.bmp", 64, RED, CREAM), stripe_texture("bd_skin_alt.bmp", 64, STEEL, WHITE)};
    spec.skin_families = {{0}, {1}};
    spec.textures_in_t_file = true;   // bd_cm_c1T.mdl
    spec.eye_position = {0, 0, 22};
    spec.hull_min = {-4, -2, 0};
    spec.hull_max = {4, 2, 24};
    spec.sequences.push_back(swing("idle", 3, 1, 5, 30, 15, 120));
    SpecSequence walk = swing("walk", 3, 2, 3, 16, 16, 150);
    walk.group = 1;                   // in the group file bd_cm_c101.mdl
    walk.flags = SEQUENCE_FLAG_LOOPING;
    walk.motion_type = MOTION_X;
    for (int f = 0; f < 16; f++) walk.anim[0][0].frames.push_back(int16_t(f * 20));   // 1 unit a frame
    walk.linear_movement = {15, 0, 0};
    spec.sequences.push_back(walk);
    spec.attachments.push_back({"hand", 1, {4, 0, 6}});
    spec.hit_boxes.push_back({1, 1, {-4, -2, 0}, {4, 2, 10}});
    spec.hit_boxes.push_back({2, 2, {-2, -2, 0}, {2, 2, 4}});
    return spec;
}

StudioSpec make_helmet() {
    SpecSubmodel sm = one_mesh_submodel("helmet", 0);
    add_box(sm, sm.meshes[0], {-2.5f, -2.5f, 2}, {2.5f, 2.5f, 5}, 2, 32);
    StudioSpec spec = single_body("head", sm);
    spec.bones = character_bones();
    spec.textures = {stripe_texture("ap_helmet.bmp", 32, STEEL, WHITE)};
    SpecSequence idle;
    idle.name = "idle";
    spec.sequences.push_back(idle);
    return spec;
}

StudioSpec make_blade(bool first_person) {
    SpecSubmodel sm = one_mesh_submodel("blade", 0);
    add_box(sm, sm.meshes[0], {-0.5f, -0.5f, -3}, {0.5f, 0.5f, 0}, 1, 32);   // grip
    add_box(sm, sm.meshes[0], {-2, -0.6f, 0}, {2, 0.6f, 0.5f}, 1, 32);      // guard
    add_box(sm, sm.meshes[0], {-0.6f, -0.2f, 0.5f}, {0.6f, 0.2f, 14}, 1, 32); // blade
    StudioSpec spec = single_body("weapon", sm);
    spec.bones = {bone("base", -1, {0, 0, 0}), bone("grip", 0, {0, first_person ? 6.0f : 0.0f, 3})};
    spec.textures = {stripe_texture(first_person ? "v_blade.bmp" : "w_blade.bmp", 32, STEEL, WHITE)};
    spec.textures[0].flags = first_person ? 0 : TEXTURE_FLAG_FULLBRIGHT;
    spec.sequences.push_back(swing(first_person ? "idle" : "idle_spin", 2, 1, first_person ? 3 : 5, 24, 12, first_person ? 200 : 1500));
    if (first_person) spec.sequences.push_back(swing("attack", 2, 1, 4, 10, 20, 600));
    spec.attachments.push_back({"tip", 1, {0, 0, 14}});
    return spec;
}

StudioSpec make_crate() {
    SpecSubmodel sm = one_mesh_submodel("crate", 0);
    add_box(sm, sm.meshes[0], {-6, -6, 0}, {6, 6, 12}, 0, 16);
    StudioSpec spec = single_body("crate", sm);
    spec.bones = {bone("crate", -1, {0, 0, 0})};
    spec.textures = {stripe_texture("crate.bmp", 16, WOOD, OCHRE)};   // replaced by quellmark/tex/crate.dds
    spec.sequences.push_back(swing("idle", 1, 0, 5, 40, 10, 200));
    return spec;
}

StudioSpec make_guard() {
    StudioSpec spec = make_body();
    spec.textures_in_t_file = false;
    spec.sequences[1].group = 0;
    spec.textures = {stripe_texture("np_guard.bmp", 32, GREEN, DARK), stripe_texture("np_guard_b.bmp", 32, OCHRE, DARK)};
    return spec;
}

StudioSpec make_tree() {
    SpecSubmodel sm = one_mesh_submodel("tree", 0);
    add_prism(sm, sm.meshes[0], 8, 1.5f, 0, 12, 0, 32);
    sm.meshes.push_back(SpecMesh{1, {}});
    add_prism(sm, sm.meshes[1], 10, 6, 0, 10, 1, 32);
    StudioSpec spec = single_body("tree", sm);
    spec.bones = {bone("trunk", -1, {0, 0, 0}), bone("crown", 0, {0, 0, 12})};
    spec.textures = {stripe_texture("bark.bmp", 32, WOOD, DARK), stripe_texture("leaves.bmp", 32, GREEN, OCHRE)};
    spec.sequences.push_back(swing("sway", 2, 1, 3, 48, 12, 60));
    return spec;
}

StudioSpec make_barrel() {
    SpecSubmodel sm = one_mesh_submodel("barrel", 0);
    add_prism(sm, sm.meshes[0], 12, 5, 0, 14, 0, 64);
    StudioSpec spec = single_body("barrel", sm);
    spec.bones = {bone("barrel", -1, {0, 0, 0})};
    spec.textures = {stripe_texture("barrel.bmp", 64, RED, DARK)};
    spec.textures[0].flags = TEXTURE_FLAG_MASKED;   // its index 255 stripes are see-through
    spec.sequences.push_back(swing("roll", 1, 0, 5, 60, 30, 3141));
    return spec;
}

std::vector<uint8_t> crate_dds() {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game DIR\n");
        return 1;
    }
    GameFolder game;
    game.temp_dir = argv[1];
    game.root = std::string(argv[1]) + "/game/brakmar2/linux";
    struct Entry { const char* path; StudioSpec spec; };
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
        if (place_model(game, e.path, e.spec).empty()) {
            std::fprintf(stderr, "make_demo_game: cannot write %s/%s\n", game.root.c_str(), e.path);
            return 1;
        }
        written++;
    }
    if (place_file(game, "quellmark/tex/crate.dds", crate_dds()).empty()) {
        std::fprintf(stderr, "make_demo_game: cannot write the DDS texture\n");
        return 1;
    }
    std::printf("wrote %d models under %s\n", written, game.root.c_str());
    return 0;
}
