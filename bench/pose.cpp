// pose.cpp - time of compute_sequence_pose for a skeleton of 512 bones (a
// binary tree) at moving fractional frames, and the number of heap
// allocations after the first call (must be 0: the caller's list is reused).
#include "model/pose.h"
#include "model/studio_reader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Poses a synthetic skeleton over and over into one reused matrix list, while replaced global
// allocation operators count every heap request of the process. The sequence benchmark reads this
// counter after a warm-up call and again after its loop; the difference is what the timed calls
// allocated.
static std::atomic<int64_t> allocations{0};

// The counting operators pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    ++allocations;
    // malloc(0) may return null, which the next line would take for lack of memory, so an empty
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// Forwards to the counting operator, so an array allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

static StudioModel make_skeleton(int bones, int frames)
{
    StudioModel m;
    for (int b = 0; b < bones; ++b) {
        Bone bone;
        bone.name     = "bone" + std::to_string(b);
        // Bones 1 and 2 hang on bone 0, bones 3 and 4 on bone 1, so a parent comes before its
        // children. With 512 bones the last one, 511, lies nine links below the root.
        bone.parent   = b == 0 ? -1 : (b - 1) / 2;
        bone.value[0] = 1.0f;
        bone.value[5] = 0.01f * static_cast<float>(b);
        m.bones.push_back(bone);
    }
    Sequence s;
    s.name        = "run";
    s.num_frames  = frames;
    s.flags       = SEQUENCE_FLAG_LOOPING;
    s.motion_type = MOTION_X | MOTION_Y;
    s.motion_bone = 0;
    // Both lists run frame by frame, with bone b of frame f at index f * bones + b.
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < bones; ++b) {
            s.positions.push_back(Float3{static_cast<float>(f), static_cast<float>(b % 5), 1.0f});
            Quaternion q;
            angles_to_quaternion(q, Float3{0.01f * static_cast<float>(f), 0.02f * static_cast<float>(b % 9),
                                           0.03f * static_cast<float>(f % 4)});
            s.rotations.push_back(q);
        }
    m.sequences.push_back(s);
    return m;
}

static void BM_SequencePose(benchmark::State& state)
{
    const int bones         = static_cast<int>(state.range(0));
    const StudioModel model = make_skeleton(bones, 100);
    std::vector<Matrix4> pose;
    compute_sequence_pose(model, 0, 0.0f, true, pose);  // first call sizes the list
    const int64_t before = allocations;
    float frame          = 0.0f;
    for (auto _ : state) {
        compute_sequence_pose(model, 0, frame, true, pose);
        benchmark::DoNotOptimize(pose.data());
        benchmark::ClobberMemory();
        // The step lands between whole frames, so poses need blending. It is far below 100, so one
        // subtraction is enough to wrap: 99.9 becomes 100.27, then 0.27.
        frame += 0.37f;
        if (frame >= 100.0f) frame -= 100.0f;
    }
    // This is the total over all iterations, not an average per call.
    state.counters["allocations_after_first"] = static_cast<double>(allocations - before);
    state.counters["bones"]                   = bones;
}
BENCHMARK(BM_SequencePose)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

static void BM_BindPose(benchmark::State& state)
{
    const StudioModel model = make_skeleton(512, 1);
    std::vector<Matrix4> pose;
    for (auto _ : state) {
        // No warm-up call here: the first iteration also grows the empty list.
        compute_bind_pose(model, pose);
        benchmark::DoNotOptimize(pose.data());
    }
}
BENCHMARK(BM_BindPose)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
