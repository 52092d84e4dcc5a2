// make_fuzz_seeds.cpp - writes seed inputs for the studio model fuzzer from
// the synthetic writer: ready-made models, their texture and group files,
// and a few variants that reach the clamp and skip rules.
//
// Usage: make_fuzz_seeds DIR
#include "tests/common/studio_writer.h"

#include <cstdio>
#include <string>

static int written = 0;

static void seed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return;
    if (write_bytes_file(dir + "/" + name, bytes)) written++;
}

static void seed_files(const std::string& dir, const std::string& name, const StudioDesc& desc)
{
    StudioFiles files = build_studio_files(desc, "fuzz");
    seed(dir, name + ".mdl", files.model);
    seed(dir, name + "_T.mdl", files.texture_file);
    for (const auto& g : files.groups) seed(dir, name + "_group" + std::to_string(g.first) + ".mdl", g.second);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 1;
    }
    std::string dir = argv[1];
    seed_files(dir, "simple", make_simple_model_desc());
    seed_files(dir, "quad", make_quad_model_desc());

    StudioDesc t_file = make_simple_model_desc();
    t_file.textures_in_t_file = true;
    t_file.sequences[1].group = 1;
    seed_files(dir, "companions", t_file);

    StudioDesc runs;   // raw run-length streams with valid 0, total 0 and long runs
    runs.bones.resize(2);
    DescSequence s;
    s.num_frames = 40;
    s.anim.resize(2);
    s.anim[0][0].raw = {anim_run_header(2, 5), 1, 2, anim_run_header(0, 3), anim_run_header(1, 200), 9};
    s.anim[1][4].raw = {anim_run_header(1, 4), 7, anim_run_header(3, 0), 1, 2, 3};
    runs.sequences = {s};
    seed_files(dir, "runs", runs);

    StudioDesc shapes = make_quad_model_desc();   // strips, fans, bad indices
    DescCommand fan{DescCommandKind::FAN, {{0, 0, 0, 0}, {1, 0, 8, 0}, {2, 0, 8, 8}, {3, 0, 0, 8}}};
    DescCommand strip{DescCommandKind::STRIP, {{0, 0, 0, 0}, {1, 0, 1, 1}, {-1, 0, 2, 2}, {3, 5, 3, 3}, {2, 0, 4, 4}}};
    shapes.body_parts[0].submodels[0].meshes[0].commands.push_back(fan);
    shapes.body_parts[0].submodels[0].meshes[0].commands.push_back(strip);
    shapes.skin_families = {{0}, {0}};
    shapes.attachments = {{"a", 5, {1, 2, 3}}};
    shapes.hit_boxes = {{0, 1, {}, {1, 1, 1}}, {-1, 0, {}, {}}};
    seed_files(dir, "shapes", shapes);

    std::printf("%d seeds in %s\n", written, dir.c_str());
    return written > 0 ? 0 : 1;
}
