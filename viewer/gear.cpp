// gear.cpp - character gear: the six slots of a body, the parts listed for
// it, the fit test for random outfits, the part-model cache and the rebuild
// of the drawn model.
//
// Entry points: build_gear_lists, part_fits_body, get_part_model,
// pick_random_outfit, select_parts_by_name, rebuild_display_model; the
// helpers that main's headless outfits share with them: part_stem,
// split_part_names, fitting_parts.
//
// Index:
//   [SECTION] Slots and text helpers
//   [SECTION] Gear lists
//   [SECTION] Fit test
//   [SECTION] Part models and outfits
//   [SECTION] Display model

#include "gear.h"

#include "catalog.h"
#include "renderer.h"
#include "model/budget.h"
#include "model/materials.h"
#include "model/merge.h"
#include "base/files.h"
#include "model/studio_reader.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] Slots and text helpers
//-----------------------------------------------------------------------------

// Slot i owns this folder below attachment/<first body letter>; the panels
// label it GEAR_SLOT_LABELS[i].
const char* const GEAR_SLOT_FOLDERS[GEAR_SLOT_COUNT] = {
    "01_head", "02_shoulder", "03_body", "04_arm", "05_waist", "06_leg",
};

const char* const PART_SUFFIX_PATTERN = "^([cn][mf])?(bs|[cdm][12])(r[0-9][0-9])?$";

static bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string part_stem(const std::string& part_path) { return path_from_narrow(part_path).stem().string(); }

static std::string lower_stem(const std::string& path) { return lower_copy(part_stem(path)); }

std::vector<std::string> split_part_names(const std::string& names)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < names.size()) {
        const size_t comma = names.find(',', at);
        const std::string piece =
            lower_copy(names.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!piece.empty()) pieces.push_back(piece);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return pieces;
}

//-----------------------------------------------------------------------------
// [SECTION] Gear lists
//-----------------------------------------------------------------------------

static bool is_test_sphere(ViewerState& state, const std::string& path)
{
    auto found = state.gear.test_part_cache.find(path);
    if (found != state.gear.test_part_cache.end()) return found->second;
    StudioModel probe;
    load_studio_model(probe, path, WITHOUT_TEXTURES);
    const bool sphere                = looks_like_sphere(probe);
    state.gear.test_part_cache[path] = sphere;
    return sphere;
}

static std::vector<std::string> list_slot(ViewerState& state, const fs::path& folder, const std::string& prefix_a,
                                          const std::string& prefix_b)
{
    std::vector<std::string> parts;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || ec) return parts;
    fs::directory_iterator it(folder, ec);
    if (ec) return parts;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // the parts found so far remain
        const fs::path& entry = it->path();
        if (lower_copy(entry.extension().string()) != ".mdl") continue;
        if (is_companion_mdl(entry)) continue;
        const std::string stem = lower_copy(entry.stem().string());
        if (!starts_with(stem, prefix_a) && !starts_with(stem, prefix_b)) continue;
        const std::string path = entry.string();
        if (!state.gear.show_test_parts && is_test_sphere(state, path)) continue;
        parts.push_back(path);
    }
    std::sort(parts.begin(), parts.end());  // std::string compares bytes as unsigned
    return parts;
}

void build_gear_lists(ViewerState& state)
{
    state.gear.gear_parts.assign(GEAR_SLOT_COUNT, std::vector<std::string>());
    state.gear.gear_choices.assign(GEAR_SLOT_COUNT, -1);
    state.gear.has_gear = false;

    const CatalogEntry* entry = selected_entry(state);
    if (!entry || entry->category != CatalogCategory::Characters) return;
    const std::string stem = lower_copy(entry->stem);
    const size_t k         = stem.find("bd_");
    if (k == std::string::npos || k + 5 > stem.size()) return;
    state.gear.body_letters[0] = stem[k + 3];
    state.gear.body_letters[1] = stem[k + 4];
    const std::string letters(state.gear.body_letters, 2);
    const std::string prefix_a  = "ap_" + letters + "_";
    const std::string& prefix_b = letters;

    const fs::path attachment =
        state.library.game_root / "tarnhold" / "models" / "attachment" / std::string(1, letters[0]);
    for (int slot = 0; slot < GEAR_SLOT_COUNT; slot++) {
        state.gear.gear_parts[static_cast<size_t>(slot)] =
            list_slot(state, attachment / GEAR_SLOT_FOLDERS[slot], prefix_a, prefix_b);
        if (!state.gear.gear_parts[static_cast<size_t>(slot)].empty()) state.gear.has_gear = true;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Fit test
//-----------------------------------------------------------------------------

// Optional body letters, the body code, an optional revision.
static const std::regex& part_suffix_pattern()
{
    static const std::regex pattern(PART_SUFFIX_PATTERN, std::regex::ECMAScript);
    return pattern;
}

struct BodyTag {
    std::string code;      // text before the tag's first "_"
    std::string revision;  // from the "r" of the first "_r" on
};

static BodyTag body_tag_of(const std::string& body_stem)
{
    BodyTag tag;
    const std::string stem = lower_copy(body_stem);
    const size_t k         = stem.find("bd_");
    if (k == std::string::npos || k + 6 >= stem.size()) return tag;
    const std::string text = stem.substr(k + 6);
    tag.code               = text.substr(0, text.find('_'));
    const size_t r         = text.find("_r");
    if (r != std::string::npos) tag.revision = text.substr(r + 1);
    return tag;
}

bool part_fits_body(const ViewerState& state, const std::string& part_path)
{
    const std::string stem  = lower_stem(part_path);
    const size_t underscore = stem.rfind('_');
    if (underscore == std::string::npos) return true;
    const std::string suffix = stem.substr(underscore + 1);
    std::smatch match;
    if (!std::regex_match(suffix, match, part_suffix_pattern())) return true;  // no coded suffix: fits every body

    const CatalogEntry* entry = selected_entry(state);
    const BodyTag tag         = body_tag_of(entry ? entry->stem : std::string());
    if (match[1].matched && match[1].str() != std::string(state.gear.body_letters, 2)) return false;
    if (match[2].str() != tag.code) return false;
    if (match[3].matched) return match[3].str() == tag.revision;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Part models and outfits
//-----------------------------------------------------------------------------

const StudioModel* get_part_model(ViewerState& state, const std::string& part_path)
{
    auto found = state.gear.part_model_cache.find(part_path);
    if (found == state.gear.part_model_cache.end()) {
        StudioModel model;
        load_studio_model(model, part_path, WITH_TEXTURES);  // a failed load is cached too
        found = state.gear.part_model_cache.emplace(part_path, std::move(model)).first;
    }
    return found->second.body_parts.empty() ? nullptr : &found->second;
}

std::vector<int32_t> fitting_parts(const ViewerState& state, size_t slot)
{
    std::vector<int32_t> candidates;
    if (slot < state.gear.gear_parts.size())
        for (size_t j = 0; j < state.gear.gear_parts[slot].size(); j++)
            if (part_fits_body(state, state.gear.gear_parts[slot][j])) candidates.push_back(static_cast<int32_t>(j));
    return candidates;
}

void pick_random_outfit(ViewerState& state)
{
    state.gear.gear_choices.resize(GEAR_SLOT_COUNT, -1);
    for (size_t slot = 0; slot < GEAR_SLOT_COUNT; slot++) {
        const std::vector<int32_t> candidates = fitting_parts(state, slot);
        state.gear.gear_choices[slot]         = -1;
        if (candidates.empty()) continue;  // no rand call for this slot
        const int count = static_cast<int>(candidates.size());
        const int r     = std::rand();
        const int c     = slot == 0 ? std::rand() % count   // the head always gets a part; r is not used
                                    : r % (count + 1) - 1;  // one chance in count + 1 of nothing
        if (c >= 0) state.gear.gear_choices[slot] = candidates[static_cast<size_t>(c)];
    }
    state.colour_set = std::rand() % 5 + 1;
    rebuild_display_model(state);
}

bool select_parts_by_name(ViewerState& state, const std::string& names)
{
    bool matched = false;
    state.gear.gear_choices.resize(GEAR_SLOT_COUNT, -1);
    for (const std::string& piece : split_part_names(names))
        for (size_t slot = 0; slot < GEAR_SLOT_COUNT && slot < state.gear.gear_parts.size(); slot++)
            for (size_t j = 0; j < state.gear.gear_parts[slot].size(); j++)
                if (lower_stem(state.gear.gear_parts[slot][j]) == piece) {
                    state.gear.gear_choices[slot] = static_cast<int32_t>(j);  // a later match in the slot wins
                    matched                       = true;
                }
    if (matched) rebuild_display_model(state);
    return matched;
}

//-----------------------------------------------------------------------------
// [SECTION] Display model
//-----------------------------------------------------------------------------

void rebuild_display_model(ViewerState& state)
{
    // The base and the chosen parts stay in memory beside the merged model:
    // a part that would take them past the budget is left out.
    uint64_t held = studio_model_bytes(state.base_model);
    std::vector<const StudioModel*> parts;
    for (size_t slot = 0; slot < state.gear.gear_choices.size() && slot < state.gear.gear_parts.size(); slot++) {
        const int32_t choice = state.gear.gear_choices[slot];
        if (choice < 0 || static_cast<size_t>(choice) >= state.gear.gear_parts[slot].size()) continue;
        const std::string& path = state.gear.gear_parts[slot][static_cast<size_t>(choice)];
        const StudioModel* part = get_part_model(state, path);
        if (!part) continue;
        parts.push_back(part);
        const uint64_t part_bytes = studio_model_bytes(*part);
        const uint64_t need       = merged_model_bytes(state.base_model, parts);
        if (!fits_budget(held + part_bytes, need)) {
            parts.pop_back();
            state.gear.gear_choices[slot] = -1;
            state.status_text             = "Gear part " + part_stem(path) + " left out: too large (" +
                                std::to_string(whole_mib(held + part_bytes + need)) + " MiB)";
            continue;
        }
        held += part_bytes;
    }
    const std::vector<int32_t> saved_choices = state.body_choices;

    state.display_model = StudioModel();  // the old one goes before the new one grows
    if (parts.empty()) state.display_model = state.base_model;
    else merge_part_models(state.display_model, state.base_model, parts, held);
    if (state.colour_set >= 2) apply_colour_set(state.display_model, state.colour_set - 1, held);

    state.body_choices.assign(state.display_model.body_parts.size(), 0);
    const size_t keep = std::min(saved_choices.size(), state.base_model.body_parts.size());
    for (size_t k = 0; k < keep && k < state.body_choices.size(); k++) state.body_choices[k] = saved_choices[k];
    mark_textures_dirty(state);
}
