// export_models.cpp - the varied export model (see export_models.h).
#include "tests/common/export_models.h"

#include <cmath>
#include <string>

namespace {

// Deterministic pseudo-random numbers (a 32-bit linear congruential step).
struct Lcg {
    uint32_t state;
    // Unsigned arithmetic wraps at 32 bits, which is the modulus of the step. The whole sequence
    // follows from the starting state.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // Drops the low 8 bits, which repeat with short periods in a generator of this kind. The
    // result is 0 to n - 1, and n must be positive.
    int below(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }
};

DescTexture noise_texture(const std::string& name, int w, int h, int flags, Lcg& rng)
{
    DescTexture t;
    t.name            = name;
    t.flags           = flags;
    t.width           = w;
    t.height          = h;
    // A side outside 1 to 4096 counts as 0 here, so the texture keeps its stated size but gets no
    // indices. For 4097 x 1 the index list is empty.
    const int valid_w = w > 0 && w <= 4096 ? w : 0, valid_h = h > 0 && h <= 4096 ? h : 0;
    t.indices.resize(static_cast<size_t>(valid_w) * static_cast<size_t>(valid_h));
    // Each stretch of 97 indices starts with 40 equal ones: 97 to 136 all hold 1, then 137 to 193
    // are random. Only the random ones draw from the generator.
    for (size_t k = 0; k < t.indices.size(); ++k)  // runs of one index, then noise
        t.indices[k] = k % 97 < 40 ? static_cast<uint8_t>(k / 97) : static_cast<uint8_t>(rng.next() >> 24);
    // 256 colours of 3 bytes. They are drawn even for a texture without pixels, so it still
    // advances the generator.
    t.palette.resize(768);
    for (uint8_t& c : t.palette) c = static_cast<uint8_t>(rng.next() >> 24);
    return t;
}

// A grid of (n + 1) x (n + 1) vertices on bones first_bone.., with one normal
// per vertex (every 17th of length 0) and strips of `rows` rows per mesh.
DescSubmodel grid_submodel(const std::string& name, int n, int first_bone, int bones,
                           const std::vector<int32_t>& skin_refs, Lcg& rng)
{
    DescSubmodel sm;
    sm.name = name;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const int k = y * (n + 1) + x;
            // Vertices are added row by row, so the vertex at column x of row y has index y * (n +
            // 1) + x. The corners below rely on that order.
            sm.vertices.push_back({static_cast<float>(x) * 1.5f, static_cast<float>(y) * 0.75f,
                                   static_cast<float>(rng.below(100)) * 0.01f});
            // The bone changes every three columns and shifts by one each row, staying within
            // first_bone to first_bone + bones - 1. Callers must keep that range inside the
            // skeleton.
            sm.vertex_bones.push_back(static_cast<uint8_t>(first_bone + (x / 3 + y) % bones));
            // The first zero normal is at vertex 5, then 22. Such a vertex draws no random
            // numbers; for the others, the braces evaluate left to right, which fixes the order of
            // the two draws.
            if (k % 17 == 5) sm.normals.push_back({0, 0, 0});
            else
                sm.normals.push_back(
                    {static_cast<float>(rng.below(21) - 10), static_cast<float>(rng.below(21) - 10), 10.0f});
            // Uses a different pattern from the vertex bones, so a vertex and its normal can
            // belong to different bones.
            sm.normal_bones.push_back(static_cast<uint8_t>(first_bone + (x + y / 2) % bones));
        }
    const int meshes = static_cast<int>(skin_refs.size());
    for (int m = 0; m < meshes; ++m) {
        DescMesh mesh;
        mesh.skin_ref = skin_refs[static_cast<size_t>(m)];
        // Integer division shares out the rows without gaps or overlaps. With n = 30 and 4 meshes
        // they get rows 0-6, 7-14, 15-21 and 22-29.
        for (int y = m * n / meshes; y < (m + 1) * n / meshes; ++y) {
            DescCommand c;
            // Rows 2, 5, 8 and so on become fans, so a mesh with three or more rows holds both
            // kinds of command.
            c.kind = y % 3 == 2 ? DescCommandKind::FAN : DescCommandKind::STRIP;
            if (c.kind == DescCommandKind::FAN) {  // a fan about the row's first vertex
                // The corners all come from one grid row and share the same y, so only the random
                // z gives these triangles any area.
                for (int x = 0; x <= n; ++x) {
                    const int16_t v = static_cast<int16_t>(y * (n + 1) + x);
                    c.corners.push_back({v, v, static_cast<int16_t>(x * 4), static_cast<int16_t>(y * 4)});
                }
            } else {
                for (int x = 0; x <= n; ++x) {
                    const int16_t top    = static_cast<int16_t>(y * (n + 1) + x),
                                  bottom = static_cast<int16_t>((y + 1) * (n + 1) + x);
                    // Every 5th column shifts s, so one vertex meets two keys.
                    const int16_t s = static_cast<int16_t>(x * 4 + (x % 5 == 0 ? 1 : 0));
                    // Vertex and normal share an index because the grid adds one normal per
                    // vertex. At column 5, the vertex on row 4 has s = 21 here as a top corner but
                    // s = 20 as the bottom corner of row 3, with the same t of 16.
                    c.corners.push_back({top, top, s, static_cast<int16_t>(y * 4)});
                    c.corners.push_back({bottom, bottom, static_cast<int16_t>(x * 4), static_cast<int16_t>(y * 4 + 4)});
                }
            }
            mesh.commands.push_back(c);
        }
        sm.meshes.push_back(mesh);
    }
    return sm;
}

// Angle deltas that hold still for stretches (repeated rotations), then turn
// fast enough to cross the half turn (keys in the other hemisphere).
std::vector<int16_t> angle_track(int frames, int bone, int seq, Lcg& rng)
{
    std::vector<int16_t> v;
    int value = rng.below(400) - 200;
    for (int f = 0; f < frames; ++f) {
        // Time is cut into stretches of 7 frames, and one stretch in three holds still; bone and
        // seq shift which one. Odd bones turn one way and even bones the other.
        if ((f / 7 + bone + seq) % 3 != 0) value += (bone % 2 ? 130 : -90);  // 0.26 or 0.18 rad a frame
        // Restarting at 30000 leaves room for one more step, so the cast to 16 bits cannot
        // overflow.
        if (value > 30000 || value < -30000) value = 0;
        v.push_back(static_cast<int16_t>(value));
    }
    return v;
}

}  // namespace

StudioDesc make_varied_model_desc()
{
    const int BONES = 24;
    // One generator with a fixed seed feeds the textures, then the grids, then the angle tracks.
    // Adding, removing or reordering a draw changes everything generated after it.
    Lcg rng{12345};
    StudioDesc desc;
    desc.eye_position = {0, 0, 30};
    desc.hull_min     = {-1, -2, -3};
    desc.hull_max     = {40, 50, 60};
    for (int b = 0; b < BONES; ++b) {
        DescBone bone;
        bone.name     = "bone" + std::to_string(b);
        // Bones 0 and 5 are roots. The rest hang from (b - 1) / 3, so bone 7 has parent 2, except
        // bone 6, which is put under root 5. A parent's index is lower than its child's in each
        // case.
        bone.parent   = b == 0 || b == 5 ? -1 : (b == 6 ? 5 : (b - 1) / 3);
        bone.value[0] = b == 0 ? 0.0f : 1.25f;
        bone.value[1] = static_cast<float>(b % 4) * 0.1f;
        bone.value[2] = b == 5 ? 20.0f : 2.0f;
        bone.value[3] = b == 7 ? 3.1f : 0.0f;  // near the half turn
        bone.value[5] = static_cast<float>(b) * 0.05f;
        bone.scale[0] = 0.05f;
        bone.scale[1] = 0.05f;
        bone.scale[2] = 0.02f;
        bone.scale[3] = 0.002f;
        bone.scale[4] = 0.0015f;
        bone.scale[5] = 0.002f;
        desc.bones.push_back(bone);
    }
    // The quote, backslash and tab need escaping in JSON, and a lone 0xE9 byte is not valid UTF-8.
    desc.bones[3].name = "q\"uote\\back\ttab\xE9";

    desc.textures.push_back(noise_texture("one.bmp", 1, 1, TEXTURE_FLAG_MASKED, rng));
    desc.textures.push_back(noise_texture("odd.bmp", 3, 7, TEXTURE_FLAG_ADDITIVE, rng));
    // At 4 bytes a texel plus a filter byte per row, 129 rows of 1029 bytes make 132741, just over
    // two stored blocks of 65535.
    desc.textures.push_back(noise_texture("wide.bmp", 257, 129, TEXTURE_FLAG_FULLBRIGHT, rng));  // 3 stored blocks
    desc.textures.push_back(noise_texture("both.bmp", 64, 64, TEXTURE_FLAG_MASKED | TEXTURE_FLAG_ADDITIVE, rng));
    desc.textures.push_back(noise_texture("tall.bmp", 130, 301, TEXTURE_FLAG_CHROME, rng));
    desc.textures.push_back(noise_texture("toowide.bmp", 4097, 1, 0, rng));  // loads without pixels
    desc.textures.push_back(noise_texture("unused.bmp", 33, 5, 0, rng));
    // By the same count, 255 rows of 257 bytes make 65535, the largest size a stored deflate block
    // can have.
    desc.textures.push_back(
        noise_texture("exact.bmp", 64, 255, TEXTURE_FLAG_FULLBRIGHT, rng));  // exactly one full stored block
    // Each row is a family and each column a skin_ref; the entries index desc.textures. Entry 5 is
    // the texture without pixels, -1 names none, and index 6 appears nowhere, which keeps
    // unused.bmp unused.
    desc.skin_families = {{0, 1, 2, 3, 4}, {7, 1, 5, 3, 2}, {2, 4, 0, -1, 7}};

    DescBodyPart body;
    body.name = "body";
    body.submodels.push_back(grid_submodel("body_a", 30, 0, 8, {0, 1, 2, 1}, rng));
    body.submodels.push_back(grid_submodel("body_b", 12, 8, 6, {3, 4}, rng));
    DescBodyPart head;
    head.name = "head";
    head.submodels.push_back(DescSubmodel{});  // no meshes: the part is left out
    head.submodels.back().name = "none";
    head.submodels.push_back(grid_submodel("head_a", 9, 14, 10, {2, 3, 4}, rng));
    head.submodels.push_back(grid_submodel("head_b", 5, 5, 3, {9, 0}, rng));  // skin_ref 9: no texture
    // Copies both parts, so later changes to body or head would not reach desc.
    desc.body_parts = {body, head};

    struct SeqShape {
        const char* name;
        int frames;
        float fps;
        int flags;
        int motion_type;
        int motion_bone;
        int group;
    };
    // The lengths include 1, 2 and 3 frames and the values on both sides of 256.
    const SeqShape shapes[] = {
        {"idle", 1, 30.0f, 1, 0, 0, 0},
        {"two", 2, 10.0f, 0, MOTION_X, 0, 0},
        {"walk", 37, 24.5f, 1, MOTION_X | MOTION_Y, 0, 0},
        {"run", 100, 30.0f, 1, MOTION_X | MOTION_Y | MOTION_Z, 0, 1},
        {"long", 255, 15.0f, 0, MOTION_Z, 5, 1},
        {"longer", 256, 60.0f, 1, MOTION_Y, 0, 0},
        {"longest", 300, 1000.0f, 0, MOTION_X, 2, 2},  // motion bone with a parent
        {"slow", 64, 0.5f, 1, MOTION_X, 30, 0},        // motion bone beyond the bones
        {"ten", 10, 7.0f, 0, MOTION_X | MOTION_Z, 5, 2},
        {"three", 3, 30.0f, 1, 0, 0, 0},
        {"hundred20", 120, 12.0f, 0, MOTION_Y | MOTION_Z, 0, 1},
        {"twohundred", 200, 30.0f, 1, MOTION_X, 0, 0},
        {"seventeen", 17, 29.97f, 0, MOTION_X | MOTION_Y, 5, 0},
        {"nameless\x01", 5, 30.0f, 1, 0, 0, 0},
    };
    int s = 0;
    for (const SeqShape& shape : shapes) {
        DescSequence seq;
        seq.name        = shape.name;
        seq.num_frames  = static_cast<uint32_t>(shape.frames);
        seq.fps         = shape.fps;
        seq.flags       = shape.flags;
        seq.motion_type = shape.motion_type;
        seq.motion_bone = shape.motion_bone;
        seq.group       = shape.group;
        // Each bone gets an entry, and the ones skipped below keep empty frame lists.
        seq.anim.resize(BONES);
        for (int b = 0; b < BONES; ++b) {
            // This also skips root bone 0 in sequences 3, 7 and 11, so "run" has motion flags but
            // no frames on its motion bone.
            if ((b + s) % 4 == 3) continue;  // some bones hold still
            if (b == 0 || b == 5)
                for (int f = 0; f < shape.frames; ++f) {
                    seq.anim[static_cast<size_t>(b)][0].frames.push_back(static_cast<int16_t>(f * 3 + s));
                    seq.anim[static_cast<size_t>(b)][1].frames.push_back(static_cast<int16_t>((f * 7) % 50 - 25));
                    seq.anim[static_cast<size_t>(b)][2].frames.push_back(static_cast<int16_t>(f % 9));
                }
            const int channel = 3 + (b + s) % 3;
            seq.anim[static_cast<size_t>(b)][static_cast<size_t>(channel)].frames =
                angle_track(shape.frames, b, s, rng);
            // The second angle goes to the next rotation channel, 3 to 4, 4 to 5 and 5 to 3, so it
            // cannot overwrite the first. Passing b + 1 makes it turn the opposite way.
            if (b % 5 == 1)
                seq.anim[static_cast<size_t>(b)][3 + (channel - 2) % 3].frames =
                    angle_track(shape.frames, b + 1, s, rng);
        }
        desc.sequences.push_back(seq);
        ++s;
    }
    return desc;
}

// The extern declaration in the header gives this const external linkage. The last case asks for
// skin 7, past the families 0 to 2.
const std::vector<ExportChoice> VARIED_EXPORT_CASES = {
    {"defaults_in_place", {}, 0, true},          {"defaults_root_motion", {}, 0, false},
    {"second_body_skin1", {1, 1}, 1, true},      {"head_b_skin2", {0, 2}, 2, false},
    {"head_only_skin_beyond", {-1, 1}, 7, true},
};
