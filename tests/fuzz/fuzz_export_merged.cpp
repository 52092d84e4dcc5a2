// fuzz_export_merged.cpp - libFuzzer target for the export of a merged
// model: a base model and a gear part, both loaded from the input, merged
// as the viewer merges gear, and exported with body choices, a skin family
// and the in-place switch taken from the input. The merged records must
// keep their invariants and the exported file must pass the glTF checks.
//
// Input: the base model file, then the part model file from its "IDST"
// magic on, then optionally "OPTS" and the option bytes: flags (bit 0 in
// place, bit 1 merge the part twice), the skin family (int8) and up to
// eight body choices (int8 each).
#include "model_checks.h"

#include "model/merge.h"

#include <string>
#include <vector>

namespace {

struct Options {
    bool in_place = false;
    bool twice    = false;
    int32_t skin  = 0;
    std::vector<int32_t> body_choices;
};

Options read_options(const std::vector<uint8_t>& bytes)
{
    Options o;
    if (bytes.size() > 4) o.in_place = bytes[4] & 1, o.twice = bytes[4] & 2;
    if (bytes.size() > 5) o.skin = static_cast<int8_t>(bytes[5]);
    for (size_t i = 6; i < bytes.size() && i < 14; i++) o.body_choices.push_back(static_cast<int8_t>(bytes[i]));
    return o;
}

// The merge keeps the base's bones in front and its body parts, adds the
// part's body parts, and stays within 255 bones.
void check_merge(const StudioModel& merged, const StudioModel& base, const StudioModel& part, int copies)
{
    fuzz::check(merged.bones.size() <= 255, "at most 255 merged bones");
    const size_t kept = base.bones.size() < 255 ? base.bones.size() : 255;
    fuzz::check(merged.bones.size() >= kept, "the base's bones stay");
    for (size_t i = 0; i < kept; i++) fuzz::check(merged.bones[i].name == base.bones[i].name, "base bone order");
    fuzz::check(merged.body_parts.size() == base.body_parts.size() + copies * part.body_parts.size(), "body parts");
    fuzz::check(merged.sequences.size() == base.sequences.size(), "the base's sequences");
    fuzz::check(!merged.skin_families.empty(), "a merged model has a skin table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::InputParts models = fuzz::split_at_marker(data, size, "IDST", 4);
    const fuzz::InputParts rest   = fuzz::split_at_marker(models.second.data(), models.second.size(), "OPTS");
    const Options options         = read_options(rest.second);
    const std::string base_path   = fuzz::fuzz_dir() + "/base.mdl";
    const std::string part_path   = fuzz::fuzz_dir() + "/part.mdl";
    if (!fuzz::write_fuzz_file(base_path, models.first) || !fuzz::write_fuzz_file(part_path, rest.first)) std::abort();

    StudioModel base, part;
    if (!load_studio_model(base, base_path, true) || !load_studio_model(part, part_path, true)) return 0;
    StudioModel merged;
    std::vector<const StudioModel*> parts = {&part, nullptr};
    if (options.twice) parts.push_back(&part);
    if (!merge_part_models(merged, base, parts)) {  // beyond the memory budget
        fuzz::check(merged.bones.empty() && merged.body_parts.empty(), "a refused merge leaves its output alone");
        return 0;
    }
    check_merge(merged, base, part, options.twice ? 2 : 1);
    fuzz::check_model(merged, (options.twice ? 3 : 2) * 64);
    fuzz::export_and_check(merged, options.body_choices, options.skin, options.in_place);
    return 0;
}
