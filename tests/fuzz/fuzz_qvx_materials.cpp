// fuzz_qvx_materials.cpp - libFuzzer target for the game materials: a
// .qvx file with the DDS maps it names, read by load_studio_model's last two
// steps (same-named DDS textures, then apply_game_materials with its .mdl
// pixel patch), followed by every colour set and an export.
//
// Input: the .qvx bytes, then from the first "DDS " on a DDS file, written
// as quellmark/tex/a.dds (the map name the seeds use) and as
// quellmark/tex/cube.dds (the same-named DDS of the model's first texture).
// The model is a fixed synthetic one with three paletted textures. After
// the load and after each colour set the record invariants must hold, and
// the export must pass the glTF checks.
#include "model_checks.h"

#include "model/materials.h"
#include "tests/common/studio_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Tree {
    std::string model;  // root/m/body.mdl
    std::string qvx;
    std::string tex;
};

const Tree& tree()
{
    static Tree t;
    if (t.model.empty()) {
        const std::string root = fuzz::fuzz_dir() + "/root";
        std::filesystem::create_directories(root + "/m");
        std::filesystem::create_directories(root + "/quellmark/tex");
        t.model = root + "/m/body.mdl";
        t.qvx   = root + "/m/body.qvx";
        t.tex   = root + "/quellmark/tex";
        if (!write_studio_model(t.model, make_simple_model_desc())) std::abort();
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Tree& t                = tree();
    const fuzz::InputParts parts = fuzz::split_at_marker(data, size, "DDS ");
    if (!fuzz::write_fuzz_file(t.qvx, parts.first)) std::abort();
    for (const char* name : {"/a.dds", "/cube.dds"}) {
        const std::string path = t.tex + name;
        if (parts.second.empty()) std::remove(path.c_str());
        else if (!fuzz::write_fuzz_file(path, parts.second)) std::abort();
    }
    use_game_materials = true;
    StudioModel model;
    fuzz::check(load_studio_model(model, t.model, true), "the synthetic model loads");
    fuzz::check_model(model);
    fuzz::export_and_check(model, {}, 0, false);
    const int sets = static_cast<int>(count_colour_sets(model));
    fuzz::check(sets >= 1, "at least one colour set");
    for (int set : {-1, sets - 1, 1, 0}) {
        apply_colour_set(model, set);
        fuzz::check_model(model);
    }
    fuzz::export_and_check(model, {}, 1, true);
    return 0;
}
