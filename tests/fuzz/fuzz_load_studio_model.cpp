// fuzz_load_studio_model.cpp - libFuzzer target for load_studio_model.
//
// Each input is written as a model file and, byte for byte, as its texture
// file (<stem>T.mdl), first sequence-group file (<stem>01.mdl) and material
// file (<stem>.qvx), so the companion paths are walked too. After a
// successful load the record invariants every caller relies on are checked
// (a broken one traps), and the model is posed, merged with itself and
// exported, as the viewer does with every model it loads.
#include "model/gltf.h"
#include "model/merge.h"
#include "model/pose.h"
#include "model/studio_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fuzz_dir;

void remove_fuzz_files()
{
    for (const char* name : {"/fuzz.mdl", "/fuzzT.mdl", "/fuzz01.mdl", "/fuzz.qvx", "/fuzz.glb"})
        std::remove((fuzz_dir + name).c_str());
    rmdir(fuzz_dir.c_str());
}

bool write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void check(bool condition)
{
    if (!condition) __builtin_trap();
}

// The invariants of the model records.
void check_model(const StudioModel& m)
{
    size_t bones = m.bones.size();
    check(bones <= 512 && m.sequences.size() <= 4096 && m.textures.size() <= 1024);
    check(m.skin_families.size() <= 256 && m.body_parts.size() <= 64);
    check(m.attachments.size() <= 256 && m.hit_boxes.size() <= 512);
    for (size_t i = 0; i < bones; i++) check(m.bones[i].parent < int32_t(i) && m.bones[i].name.size() <= 32);
    for (const Sequence& s : m.sequences) {
        check(s.num_frames >= 1 && s.num_frames <= 100000 && s.fps > 0 && s.fps <= 1000);
        check(s.positions.size() == size_t(s.num_frames) * bones && s.rotations.size() == s.positions.size());
    }
    for (const Texture& t : m.textures) {
        check(t.rgba.size() == size_t(t.width) * size_t(t.height) * 4);
        check(t.width == 0 ? t.rgba.empty() : t.width > 0 && t.height > 0);
    }
    for (const BodyPart& bp : m.body_parts) {
        check(bp.submodels.size() <= 256);
        for (const Submodel& sm : bp.submodels) {
            check(sm.vertex_bones.size() == sm.vertices.size() && sm.normal_bones.size() == sm.normals.size());
            for (uint8_t b : sm.vertex_bones) check(b < bones || b == 0);
            for (uint8_t b : sm.normal_bones) check(b < bones || b == 0);
            for (const Mesh& mesh : sm.meshes) {
                check(mesh.triangles.size() % 3 == 0);
                for (const TriVertex& v : mesh.triangles) {
                    check(v.vertex_index >= 0 && size_t(v.vertex_index) < sm.vertices.size());
                    check(v.normal_index >= 0 && size_t(v.normal_index) < sm.normals.size());
                }
            }
        }
    }
    for (const Attachment& a : m.attachments) check(a.bone == 0 || (a.bone > 0 && size_t(a.bone) < bones));
    for (const HitBox& h : m.hit_boxes) check(h.bone >= 0 && size_t(h.bone) < bones);
    // Queries on whatever was loaded.
    for (int skin = -1; skin < 3; skin++)
        for (int ref = -1; ref < 4; ref++) {
            int t = resolve_skin_texture(m, ref, skin);
            check(t < int(m.textures.size()));
        }
    looks_like_sphere(m);
}

// What the viewer does with a loaded model: poses of every sequence (frames
// inside, between and beyond its keys), a merge, and the export.
void use_model(const StudioModel& m)
{
    std::vector<Matrix4> pose;
    for (int s = -1; s <= int(m.sequences.size()); s++)
        for (float frame : {-1.0f, 0.0f, 0.5f, 2.75f, 1e9f}) {
            compute_sequence_pose(m, s, frame, true, pose);
            check(pose.size() == m.bones.size());
        }
    StudioModel merged;
    merge_part_models(merged, m, {&m, nullptr});
    check(merged.bones.size() <= 255 && merged.name == m.name + "_custom");
    std::string error;
    bool exported = export_glb(merged, {}, 0, fuzz_dir + "/fuzz.glb", &error, true);
    check(exported == error.empty());
    if (m.bones.empty()) check(!exported && error == "model has no bones");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_dir.empty()) {
        char pattern[] = "/tmp/brakmar_fuzz_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        fuzz_dir = pattern;
        std::atexit(remove_fuzz_files);
    }
    std::string path = fuzz_dir + "/fuzz.mdl";
    if (!write_file(path, data, size) || !write_file(fuzz_dir + "/fuzzT.mdl", data, size) ||
        !write_file(fuzz_dir + "/fuzz01.mdl", data, size) || !write_file(fuzz_dir + "/fuzz.qvx", data, size))
        std::abort();
    StudioModel model;
    bool ok = load_studio_model(model, path, true);
    check(ok == model.error.empty());
    if (ok) {
        check_model(model);
        use_model(model);
    }
    StudioModel probe;   // the gear lists' probe load
    if (load_studio_model(probe, path, false)) check(probe.textures.empty() && probe.skin_families.empty());
    return 0;
}
