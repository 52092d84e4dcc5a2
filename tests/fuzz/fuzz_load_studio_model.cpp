// fuzz_load_studio_model.cpp - libFuzzer target for load_studio_model.
//
// Each input is written as a model file and, byte for byte, as its texture
// file (<stem>T.mdl), first sequence-group file (<stem>01.mdl) and material
// file (<stem>.qvx), so the companion paths are walked too. After a
// successful load the record invariants every caller relies on are checked
// (a broken one traps), and the model is posed, merged with itself and
// exported, as the viewer does with every model it loads; the exported file
// must pass the glTF checks.
#include "model_checks.h"

#include "model/merge.h"
#include "model/pose.h"

#include <string>
#include <vector>

namespace {

// What the viewer does with a loaded model: poses of every sequence (frames
// inside, between and beyond its keys), a merge, and the export.
void use_model(const StudioModel& m)
{
    std::vector<Matrix4> pose;
    for (int s = -1; s <= static_cast<int>(m.sequences.size()); s++)
        for (float frame : {-1.0f, 0.0f, 0.5f, 2.75f, 1e9f}) {
            compute_sequence_pose(m, s, frame, true, pose);
            fuzz::check(pose.size() == m.bones.size(), "one pose matrix per bone");
        }
    StudioModel merged;
    if (!merge_part_models(merged, m, {&m, nullptr})) {  // beyond the memory budget
        fuzz::check(merged.bones.empty() && merged.name.empty(), "a refused merge leaves its output alone");
        return;
    }
    fuzz::check(merged.bones.size() <= 255 && merged.name == m.name + "_custom", "merged bones and name");
    fuzz::check_model(merged, 2 * 64);
    fuzz::export_and_check(merged, {}, 0, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::fuzz_dir();
    const std::string path = dir + "/fuzz.mdl";
    for (const char* name : {"/fuzz.mdl", "/fuzzT.mdl", "/fuzz01.mdl", "/fuzz.qvx"})
        if (!fuzz::write_fuzz_file(dir + name, data, size)) std::abort();
    StudioModel model;
    bool ok = load_studio_model(model, path, true);
    fuzz::check(ok == model.error.empty(), "load result and error text agree");
    if (ok) {
        fuzz::check_model(model);
        use_model(model);
    }
    StudioModel probe;  // the gear lists' probe load
    if (load_studio_model(probe, path, false))
        fuzz::check(probe.textures.empty() && probe.skin_families.empty(), "a probe load holds no textures");
    return 0;
}
