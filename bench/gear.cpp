// gear.cpp - timing of a gear change (rebuild_display_model: the merge of six
// part models with 1024 x 1024 textures, the colour set and the texture
// upload that the next frame makes, through a GL table of no-op stubs, so the
// driver's own upload is not counted) and of the gear listing, first with the sphere probes and then a
// second time from the caches.
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "viewer/gear.h"
#include "viewer/gl_api.h"
#include "viewer/renderer.h"
#include "model/studio_reader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// GL entry points that upload_textures calls, doing nothing.
void APIENTRY stub_gen_textures(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i) names[i] = static_cast<GLuint>(i + 1);
}
void APIENTRY stub_delete_textures(GLsizei, const GLuint*) {}
void APIENTRY stub_bind_texture(GLenum, GLuint) {}
void APIENTRY stub_tex_parameter(GLenum, GLenum, GLint) {}
void APIENTRY stub_tex_image(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void APIENTRY stub_generate_mipmap(GLenum) {}
void APIENTRY stub_pixel_store(GLenum, GLint) {}

void install_stub_gl()
{
    GlApi                  = GlApiTable();
    GlApi.glGenTextures    = stub_gen_textures;
    GlApi.glDeleteTextures = stub_delete_textures;
    GlApi.glBindTexture    = stub_bind_texture;
    GlApi.glTexParameteri  = stub_tex_parameter;
    GlApi.glTexImage2D     = stub_tex_image;
    GlApi.glGenerateMipmap = stub_generate_mipmap;
    GlApi.glPixelStorei    = stub_pixel_store;
}

const char* const SLOTS[6] = {"01_head", "02_shoulder", "03_body", "04_arm", "05_waist", "06_leg"};

// The quad part on a bone of its own, with one 1024 x 1024 texture.
StudioDesc big_part(const std::string& stem, uint8_t shade)
{
    StudioDesc desc = make_quad_model_desc();
    DescBone own;
    own.name   = "bone_" + stem;
    own.parent = 0;
    desc.bones.push_back(own);
    DescTexture& t = desc.textures[0];
    t.name         = stem + ".bmp";
    t.flags        = 0;
    t.width = t.height = 1024;
    t.indices.assign(1024u * 1024u, 0);
    for (size_t i = 0; i < t.indices.size(); i++)
        t.indices[i] = static_cast<uint8_t>((i / 1024 + i % 1024 + shade) & 0xFF);
    t.palette.assign(768, 0);
    for (int k = 0; k < 768; k++) t.palette[static_cast<size_t>(k)] = static_cast<uint8_t>(k + shade);
    desc.body_parts[0].submodels[0].vertex_bones = {0, 0, 1, 1};
    return desc;
}

// A body with two parts in each of its six slots, loaded and listed.
struct GearScene {
    TempGameFolder game;
    ViewerState state;

    GearScene()
    {
        const std::string body = game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_simple_model_desc());
        for (int s = 0; s < 6; s++)
            for (int k = 0; k < 2; k++) {
                const std::string stem = std::string("ap_cm_") + SLOTS[s] + "_" + static_cast<char>('a' + k);
                game.model(std::string("tarnhold/models/attachment/c/") + SLOTS[s] + "/" + stem + ".mdl",
                           big_part(stem, static_cast<uint8_t>(s * 2 + k)));
            }
        state.library.game_root = game.root();
        CatalogEntry entry;
        entry.stem                   = "bd_cm_c1";
        entry.relative_path          = "tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl";
        entry.full_path              = body;
        entry.category               = CatalogCategory::Characters;
        state.library.catalog        = {entry};
        state.library.selected_index = 0;
        load_studio_model(state.base_model, body, true);
        state.display_model = state.base_model;
        build_gear_lists(state);
    }
};

GearScene& scene()
{
    static std::unique_ptr<GearScene> s;
    if (!s) {
        install_stub_gl();
        s.reset(new GearScene());
    }
    return *s;
}

// Alternates between two full outfits, so every iteration merges six parts.
void BM_GearChange(benchmark::State& bench)
{
    ViewerState& state = scene().state;
    state.gear.gear_choices.assign(6, 0);
    rebuild_display_model(state);  // loads the parts once
    state.gear.gear_choices.assign(6, 1);
    rebuild_display_model(state);
    int32_t which = 0;
    for (auto _ : bench) {
        state.gear.gear_choices.assign(6, which);
        which ^= 1;
        rebuild_display_model(state);
        upload_textures_if_dirty(state);  // as the next frame does
        benchmark::DoNotOptimize(state.display_model.textures.data());
    }
    if (state.display_model.body_parts.size() != state.base_model.body_parts.size() + 6)
        bench.SkipWithError("the parts were not merged");
    bench.counters["textures"] = static_cast<double>(state.display_model.textures.size());
}
BENCHMARK(BM_GearChange)->Unit(benchmark::kMillisecond);

// The listing with every sphere probe (each part loaded without textures).
void BM_GearListingFirst(benchmark::State& bench)
{
    ViewerState& state = scene().state;
    for (auto _ : bench) {
        state.gear.test_part_cache.clear();
        build_gear_lists(state);
        benchmark::DoNotOptimize(state.gear.gear_parts.data());
    }
}
BENCHMARK(BM_GearListingFirst)->Unit(benchmark::kMillisecond);

// Listed again: the sphere results come from the cache.
void BM_GearListingCached(benchmark::State& bench)
{
    ViewerState& state = scene().state;
    build_gear_lists(state);
    for (auto _ : bench) {
        build_gear_lists(state);
        benchmark::DoNotOptimize(state.gear.gear_parts.data());
    }
    if (state.gear.test_part_cache.size() != 12) bench.SkipWithError("unexpected cache");
}
BENCHMARK(BM_GearListingCached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
