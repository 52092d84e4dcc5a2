// skinning.cpp - build_draw_vertices (pose, CPU skinning, draw vertices and
// batches) for 100k triangles in 200 meshes on 128 bones, one frame per
// iteration, with the number of heap allocations after the first frame; and,
// when a display is there (xvfb-run), the whole render_scene of that model
// read back like a one-frame shot.
//
// Run: bench_skinning, or xvfb-run -a bench_skinning (Google Benchmark flags apply).
#include "viewer/gl_api.h"
#include "viewer/renderer.h"
#include "viewer/window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Measures the viewer's drawing work on one synthetic model, built by make_model for both
// benchmarks. The first calls build_draw_vertices alone, moving the frame on each time, and
// compares this counter before and after its loop; the global operator new at the end of the file
// raises it. The second needs a window with an OpenGL context before it can set up the renderer,
// upload textures and draw, and it reports an error when it cannot get one.
std::atomic<long> g_allocations{0};

constexpr int BONES              = 128;
constexpr int FRAMES             = 30;
constexpr int BODY_PARTS         = 10;
constexpr int MESHES_PER_PART    = 20;   // 200 meshes
constexpr int TRIANGLES_PER_MESH = 500;  // 100k triangles
constexpr int GRID               = 72;   // vertices per submodel: 72 x 72 (5041 cells)

// Each of the 10 body parts has one submodel, a flat grid of 5184 vertices cut into 20 meshes of
// 500 triangles. A submodel needs 20 * 250 = 5000 grid cells and the grid has 5041. Raising the
// mesh or triangle constants without GRID would push vertex indices past the end of the lists.
StudioModel make_model()
{
    StudioModel m;
    for (int b = 0; b < BONES; ++b) {
        Bone bone;
        bone.name     = "bone" + std::to_string(b);
        bone.parent   = b == 0 ? -1 : (b - 1) / 2;
        bone.value[0] = b == 0 ? 0.0f : 1.0f;
        m.bones.push_back(bone);
    }
    Sequence seq;
    seq.name       = "idle";
    seq.num_frames = FRAMES;
    seq.flags      = SEQUENCE_FLAG_LOOPING;
    for (int f = 0; f < FRAMES; ++f)
        for (int b = 0; b < BONES; ++b) {
            float a = 0.01f * static_cast<float>(f + b);
            seq.positions.push_back({b == 0 ? 0.0f : 1.0f, 0.1f * std::sin(a), 0.0f});
            // A turn by angle a about the z axis, stored as x, y, z, w; the half angle gives a
            // quaternion of unit length.
            seq.rotations.push_back({0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)});
        }
    m.sequences.push_back(seq);
    Texture t;
    t.name  = "t";
    t.width = t.height = t.base_width = t.base_height = 64;
    m.textures.push_back(t);

    for (int p = 0; p < BODY_PARTS; ++p) {
        Submodel sub;
        sub.name = "part" + std::to_string(p);
        for (int y = 0; y < GRID; ++y)
            for (int x = 0; x < GRID; ++x) {
                sub.vertices.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(p)});
                // Patches of 8 x 8 vertices share a bone, and cells across a patch border mix
                // bones. Vertex (10, 20) of part 3 gets 1 + 2 * 9 + 3 = 22. The largest result is
                // 8 + 72 + 9 = 89, within the 128 bones.
                sub.vertex_bones.push_back(static_cast<uint8_t>((x / 8 + y / 8 * 9 + p) % BONES));
                sub.normals.push_back({0.0f, 0.0f, 1.0f});
                sub.normal_bones.push_back(sub.vertex_bones.back());
            }
        int cell = 0;
        for (int k = 0; k < MESHES_PER_PART; ++k) {
            Mesh mesh;
            // Each cell gives two triangles, hence the step of 2. The cell number runs on from
            // mesh to mesh, so meshes do not overlap: the second starts at cell 250, which is x
            // 37, y 3.
            for (int tri = 0; tri < TRIANGLES_PER_MESH; tri += 2, ++cell) {
                int x = cell % (GRID - 1), y = cell / (GRID - 1);
                // x stops at GRID - 2, so the right-hand corners stay in the same row. Cell 72 is
                // x 1, y 1, with corners 73, 74, 145 and 146.
                int v00 = y * GRID + x, v10 = v00 + 1, v01 = v00 + GRID, v11 = v01 + 1;
                // Two triangles share the diagonal from v00 to v11 and wind the same way. The
                // index v serves for both position and normal, because those lists were filled in
                // step.
                for (int v : {v00, v10, v11, v00, v11, v01})
                    mesh.triangles.push_back({v, v, static_cast<float>(x), static_cast<float>(y)});
            }
            sub.meshes.push_back(mesh);
        }
        BodyPart part;
        part.name = sub.name;
        part.submodels.push_back(sub);
        m.body_parts.push_back(part);
    }
    return m;
}

void BM_build_draw_vertices(benchmark::State& bench)
{
    ViewerState state;
    state.display_model = make_model();
    build_draw_vertices(state);  // the first frame sizes every list
    long before = g_allocations.load();
    float frame = 0.0f;
    for (auto _ : bench) {
        state.frame = frame;
        // Wraps at the sequence length: 29.97 moves on to 30.34 and becomes 0.34.
        frame       = std::fmod(frame + 0.37f, static_cast<float>(FRAMES));
        build_draw_vertices(state);
        benchmark::DoNotOptimize(state.scratch.draw_vertices.data());
    }
    // Read before the counters are filled, since adding entries to that map allocates as well.
    long after                                      = g_allocations.load();
    // A triangle takes 24 entries of the list, so 2,400,000 entries make 100,000 triangles.
    bench.counters["triangles"]                     = static_cast<double>(state.scratch.draw_vertices.size() / 24);
    bench.counters["meshes"]                        = static_cast<double>(state.scratch.draw_batches.size());
    bench.counters["allocations_after_first_frame"] = static_cast<double>(after - before);
}
BENCHMARK(BM_build_draw_vertices)->Unit(benchmark::kMillisecond);

void BM_render_scene_and_read_back(benchmark::State& bench)
{
    if (std::getenv("DISPLAY") == nullptr) {
        bench.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    ViewerOptions options;
    options.width  = 1400;
    options.height = 860;
    options.shot   = "bench";  // no multisampling, as for a shot
    WindowSession session;
    if (!open_window(options, session)) {
        bench.SkipWithError("no OpenGL 3.3 window");
        return;
    }
    ViewerState state;
    init_renderer(state);
    state.display_model = make_model();
    upload_textures(state);
    frame_model(state);
    std::vector<uint8_t> pixels(static_cast<size_t>(options.width) * options.height * 3);
    for (auto _ : bench) {
        render_scene(state, options.width, options.height);
        // Rows are packed without padding to match the buffer's width * height * 3 bytes. With the
        // default alignment of 4, a width of 1401 would pad each row from 4203 to 4204 bytes and
        // overrun it.
        GlApi.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reading into client memory waits for the drawing to finish, so the iteration includes
        // the rendering itself.
        GlApi.glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_render_scene_and_read_back)->Unit(benchmark::kMillisecond);

}  // namespace

// The counting operators pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    // Only the total matters, so no ordering with other memory is needed. The standard array form
    // of new calls this operator and is counted too.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
