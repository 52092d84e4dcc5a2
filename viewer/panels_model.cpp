// panels_model.cpp - the "Model" window down the right edge: everything about
// the shown model (animation, body parts and skin, colour set, gear, display
// switches, textures, bones) and the export buttons with the export-all popup.
//
// Entry point: draw_model_window (called by draw_ui, panels.cpp).
//
// Index:
//   [SECTION] Helpers
//   [SECTION] "Animation"
//   [SECTION] "Body and skin"
//   [SECTION] "Character parts"
//   [SECTION] "Display"
//   [SECTION] "Textures" and "Bones"
//   [SECTION] Export block
//   [SECTION] draw_model_window
#include "panels.h"

#include "catalog.h"
#include "gear.h"
#include "imgui_compat.h"
#include "renderer.h"
#include "selection.h"

#include "model/materials.h"
#include "base/files.h"
#include "model/studio_reader.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------
static const ImGuiWindowFlags SIDE_WINDOW_FLAGS =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;

// Acts on the widget submitted just before the call, so it must directly follow that widget.
// Passing the text through "%s" keeps a percent sign in it from being read as a format.
static void tooltip_when_hovered(const char* text)
{
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

//-----------------------------------------------------------------------------
// [SECTION] "Animation"
//-----------------------------------------------------------------------------
// The sequence numbered `sequence`, or the first when that is out of range.
static const Sequence& current_sequence(const ViewerState& state)
{
    const std::vector<Sequence>& sequences = state.display_model.sequences;
    // The sign is tested before the cast, because a negative number turned into size_t would
    // become a huge index.
    const bool in_range = state.sequence >= 0 && static_cast<size_t>(state.sequence) < sequences.size();
    // Needs at least one sequence: draw_animation_header returns on an empty list before it calls
    // this. With 5 sequences, number 7 or -1 gives sequence 0, while state.sequence itself is left
    // as it is.
    return sequences[in_range ? static_cast<size_t>(state.sequence) : 0];
}

// The controls write straight into the state's playback fields. Nothing here rebuilds the model,
// so a change of sequence or speed costs no reload.
static void draw_animation_header(ViewerState& state)
{
    if (!ImGui::CollapsingHeader("Animation", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const std::vector<Sequence>& sequences = state.display_model.sequences;
    if (sequences.empty()) return;

    ImGui::SetNextItemWidth(-1.0f);
    const std::string preview = std::to_string(state.sequence) + ": " + current_sequence(state).name;
    if (ImGui::BeginCombo("##seq", preview.c_str(), ImGuiComboFlags_HeightLarge)) {
        for (size_t k = 0; k < sequences.size(); ++k) {
            // The leading index also makes each label unique, so sequences sharing a name still
            // have separate Dear ImGui ids.
            const std::string item = std::to_string(k) + ": " + sequences[k].name;
            if (ImGui::Selectable(item.c_str(), static_cast<int32_t>(k) == state.sequence)) {
                state.sequence = static_cast<int32_t>(k);
                // The old position belongs to the previous sequence and may lie beyond the end of
                // a shorter one, so playback restarts at 0.
                state.frame    = 0.0f;
            }
        }
        ImGui::EndCombo();
    }

    // Fetched after the combo, so the text, step buttons and slider below use the new sequence's
    // length in the same frame in which it is picked.
    const Sequence& s = current_sequence(state);  // as chosen just now
    ImGui::Text("%d frames at %.0f fps%s", s.num_frames, static_cast<double>(s.fps),
                (s.flags & SEQUENCE_FLAG_LOOPING) ? ", looping" : "");
    if (ImGui::Button(state.playing ? "Pause" : "Play", ImVec2(70.0f, 0.0f))) state.playing = !state.playing;
    ImGui::SameLine();
    if (ImGui::Button("<")) {
        // Stepping pauses first, otherwise playback would carry on from the frame just chosen.
        state.playing = false;
        // Rounding down before subtracting lands on a whole frame: 7.4 becomes 7, then 6. The step
        // stops at 0 and does not wrap to the end, even when "Loop" is ticked.
        state.frame   = std::max(std::floor(state.frame) - 1.0f, 0.0f);
    }
    ImGui::SameLine();
    if (ImGui::Button(">")) {
        state.playing = false;
        // Counterpart of "<": 7.4 goes to 8, and in a sequence of 30 frames the step stops at 29,
        // the last index.
        state.frame   = std::min(std::floor(state.frame) + 1.0f, static_cast<float>(s.num_frames - 1));
    }
    ImGui::SameLine();
    ImGui::Checkbox("Loop", &state.loop);

    ImGui::SetNextItemWidth(-1.0f);
    // The frame count is raised to at least 1 before the subtraction, so an empty sequence gives
    // the range 0 to 0 and not an upper end of -1.
    ImGui::SliderFloat("##frame", &state.frame, 0.0f, static_cast<float>(std::max(s.num_frames, 1) - 1), "frame %.1f",
                       0);
    ImGui::SetNextItemWidth(-60.0f);
    // The logarithmic scale gives slow speeds as much travel as fast ones: the middle of the
    // slider is about 0.45x, where a linear one would have about 2x.
    ImGui::SliderFloat("Speed", &state.speed, 0.05f, 4.0f, "%.2fx", ImGuiSliderFlags_Logarithmic);
    ImGui::Checkbox("In place (no root motion)", &state.in_place);
}

//-----------------------------------------------------------------------------
// [SECTION] "Body and skin"
//-----------------------------------------------------------------------------
static void draw_body_part_combo(ViewerState& state, size_t i)
{
    const BodyPart& part = state.display_model.body_parts[i];
    // With one submodel or none there is nothing to choose, so the name is shown greyed out in
    // place of a combo.
    if (part.submodels.size() <= 1) {
        ImGui::TextDisabled("%s", part.name.c_str());
        return;
    }
    // body_choices may be shorter than the list of body parts; a missing entry counts as submodel
    // 0.
    const int32_t choice = i < state.body_choices.size() ? state.body_choices[i] : 0;
    // An out-of-range choice is shown as "(none)" and highlights no row; it stays stored until the
    // user picks a submodel.
    const bool valid     = choice >= 0 && static_cast<size_t>(choice) < part.submodels.size();
    const char* preview  = valid ? part.submodels[static_cast<size_t>(choice)].name.c_str() : "(none)";

    ImGui::SetNextItemWidth(-110.0f);
    if (!ImGui::BeginCombo(part.name.c_str(), preview, 0)) return;
    for (size_t j = 0; j < part.submodels.size(); ++j) {
        // Dear ImGui hides the text from "##" on but includes it in the id, which keeps submodels
        // of the same name apart.
        const std::string item = part.submodels[j].name + "##" + std::to_string(j);
        if (ImGui::Selectable(item.c_str(), static_cast<int32_t>(j) == choice)) {
            // The list grows only when a choice is made, and the gap is filled with the 0 that
            // missing entries already stand for. Picking for part 3 with an empty list makes four
            // entries, the first three 0.
            if (state.body_choices.size() <= i) state.body_choices.resize(i + 1, 0);
            state.body_choices[i] = static_cast<int32_t>(j);
        }
    }
    ImGui::EndCombo();
}

// Body and skin choices are just numbers stored in the state, whereas a new colour set must also
// be worked into the display model, which is why only that slider has follow-up calls.
static void draw_body_and_skin_header(ViewerState& state)
{
    if (!ImGui::CollapsingHeader("Body and skin", ImGuiTreeNodeFlags_DefaultOpen)) return;
    for (size_t i = 0; i < state.display_model.body_parts.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));  // body parts may share a name
        draw_body_part_combo(state, i);
        ImGui::PopID();
    }

    const size_t families = state.display_model.skin_families.size();
    if (families > 1) {
        ImGui::SetNextItemWidth(-110.0f);
        // Skins count from 0, so 3 families give the range 0 to 2. The count is capped at INT_MAX
        // before it is narrowed to int.
        ImGui::SliderInt("Skin", &state.skin, 0, static_cast<int>(std::min<size_t>(families, INT_MAX) - 1), "%d");
    }

    const size_t sets = count_colour_sets(state.display_model);
    if (sets >= 2) {
        ImGui::SetNextItemWidth(-110.0f);
        if (ImGui::SliderInt("Colour set", &state.colour_set, 1, static_cast<int>(std::min<size_t>(sets, INT_MAX)),
                             "%d")) {
            // The slider has already stored the new set in state.colour_set. With gear the display
            // model is rebuilt from the state; without it the set is applied to the existing model
            // in place.
            if (state.gear.has_gear) {
                rebuild_display_model(state);
            } else {
                // The set is shown from 1 but applied from 0: slider value 3 applies set 2.
                apply_colour_set(state.display_model, state.colour_set - 1);
                // Recolouring in place changes the model's data, so the textures must be flagged
                // as out of date separately.
                mark_textures_dirty(state);
            }
        }
        tooltip_when_hovered("The game's colour variants for this model (and its gear)");
    }
}

//-----------------------------------------------------------------------------
// [SECTION] "Character parts"
//-----------------------------------------------------------------------------
// The chosen part of slot s, or null.
static const std::string* chosen_part(const ViewerState& state, size_t s)
{
    // Both lists are checked because their lengths can differ: choices may not have been sized yet
    // when parts are already listed.
    if (s >= state.gear.gear_parts.size() || s >= state.gear.gear_choices.size()) return nullptr;
    const int32_t choice = state.gear.gear_choices[s];
    if (choice < 0 || static_cast<size_t>(choice) >= state.gear.gear_parts[s].size()) return nullptr;
    // Points into gear_parts, so the result must not be kept across a call that rebuilds the
    // lists.
    return &state.gear.gear_parts[s][static_cast<size_t>(choice)];
}

// Re-lists the slots with or without test parts, keeping the chosen parts still listed.
static void relist_gear_keeping_choices(ViewerState& state)
{
    // The paths are copied, not pointed to, because build_gear_lists refills the lists they live
    // in. An empty string marks a slot without a choice.
    std::string kept[6];
    for (size_t s = 0; s < 6; ++s)
        if (const std::string* path = chosen_part(state, s)) kept[s] = *path;
    build_gear_lists(state);
    for (size_t s = 0; s < 6 && s < state.gear.gear_parts.size() && s < state.gear.gear_choices.size(); ++s) {
        if (kept[s].empty()) continue;
        const std::vector<std::string>& parts = state.gear.gear_parts[s];
        const auto found                      = std::find(parts.begin(), parts.end(), kept[s]);
        // Matching is by path because indices shift when test parts come or go: a part at index 4
        // may be at 2 afterwards. A part no longer listed leaves the slot as build_gear_lists set
        // it.
        if (found != parts.end()) state.gear.gear_choices[s] = static_cast<int32_t>(found - parts.begin());
    }
}

// Combo and checkbox edits are gathered in `changed` and lead to one rebuild at the end, so the
// model is not rebuilt while the widgets are still going through the lists.
static void draw_character_parts_header(ViewerState& state)
{
    if (!state.gear.has_gear) return;
    if (!ImGui::CollapsingHeader("Character parts", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::TextDisabled("Gear the player could pick for this body");

    bool changed = false;
    for (size_t s = 0; s < 6 && s < state.gear.gear_parts.size(); ++s) {
        const std::vector<std::string>& parts = state.gear.gear_parts[s];
        if (parts.empty()) continue;
        // The resize must come before the reference below is taken, since growing the vector could
        // move its elements and leave the reference dangling. -1 means no part in the slot.
        if (state.gear.gear_choices.size() < 6) state.gear.gear_choices.resize(6, -1);
        int32_t& choice           = state.gear.gear_choices[s];
        const std::string* chosen = chosen_part(state, s);
        const std::string preview = chosen ? part_stem(*chosen) : std::string("(none)");

        ImGui::SetNextItemWidth(-90.0f);
        // A closed combo skips to the next slot without EndCombo, which may be called only after
        // BeginCombo returned true.
        if (!ImGui::BeginCombo(GEAR_SLOT_LABELS[s], preview.c_str(), ImGuiComboFlags_HeightLarge)) continue;
        if (ImGui::Selectable("(none)", choice < 0)) {
            choice  = -1;
            changed = true;
        }
        for (size_t j = 0; j < parts.size(); ++j) {
            // Stems can repeat between parts, so the hidden index keeps the rows' ids distinct.
            const std::string item = part_stem(parts[j]) + "##" + std::to_string(j);
            if (ImGui::Selectable(item.c_str(), static_cast<int32_t>(j) == choice)) {
                choice  = static_cast<int32_t>(j);
                changed = true;
            }
        }
        ImGui::EndCombo();
    }

    if (ImGui::Checkbox("Show unfinished test parts", &state.gear.show_test_parts)) {
        relist_gear_keeping_choices(state);
        // Set even if every choice was kept, as a chosen test part may have dropped out of the
        // lists.
        changed = true;
    }
    tooltip_when_hovered("Many gear files in the game data are untextured test spheres.\n"
                         "They are hidden unless this is ticked.");

    if (ImGui::Button("Random outfit", ImVec2(140.0f, 0.0f))) pick_random_outfit(state);
    ImGui::SameLine();
    if (ImGui::Button("Clear", ImVec2(140.0f, 0.0f))) {
        for (int32_t& c : state.gear.gear_choices) c = -1;
        // Clearing replaces any edit made above, and the else branch keeps the same frame from
        // rebuilding twice here.
        rebuild_display_model(state);
    } else if (changed) {
        rebuild_display_model(state);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] "Display"
//-----------------------------------------------------------------------------
// Reloads the shown model under the new material setting without moving the camera.
static void reload_keeping_camera(ViewerState& state)
{
    // Part models cached under the previous material setting must go before the reload, or gear
    // could be taken from them again.
    state.gear.part_model_cache.clear();
    // The camera values are copied before select_model and written back after it, so whatever view
    // the selection sets up does not stick.
    const float yaw = state.camera.yaw, pitch = state.camera.pitch, distance = state.camera.distance;
    const Float3 target = state.camera.target;
    select_model(state, state.library.selected_index);
    state.camera.yaw      = yaw;
    state.camera.pitch    = pitch;
    state.camera.distance = distance;
    state.camera.target   = target;
}

// Most boxes are plain flags in state.view. "Pixelated" and "Game materials" need a call as well,
// made only in the frame in which the box is toggled.
static void draw_display_header(ViewerState& state)
{
    if (!ImGui::CollapsingHeader("Display", ImGuiTreeNodeFlags_DefaultOpen)) return;

    ImGui::Checkbox("Textures##show", &state.view.show_textures);  // the "Textures" header has the plain id
    ImGui::SameLine(150.0f);
    // Filtering is stored in the GL texture objects, so changing the flag alone would leave
    // existing textures as they were.
    if (ImGui::Checkbox("Pixelated", &state.view.pixelated)) set_texture_filters(state);
    ImGui::Checkbox("Shading", &state.view.shading);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Wireframe", &state.view.wireframe);
    ImGui::Checkbox("Skeleton", &state.view.show_skeleton);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Bone names", &state.view.show_bone_names);
    ImGui::Checkbox("Attachments", &state.view.show_attachments);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Hit boxes", &state.view.show_hit_boxes);
    ImGui::Checkbox("Grid", &state.view.show_grid);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Bounding box", &state.view.show_bounding_box);
    ImGui::Checkbox("Back-face culling", &state.view.backface_culling);

    // This flag is a global and not part of ViewerState. It affects how a model is loaded, so the
    // shown model has to be loaded again.
    if (ImGui::Checkbox("Game materials (.qvx)", &use_game_materials)) reload_keeping_camera(state);
    tooltip_when_hovered("Apply the game's .qvx materials: their textures and colour sets (as in the game).\n"
                         "Untick to skip them; same-named .dds textures still replace the .mdl's own.");
    // Dear ImGui writes three floats starting at x, so the colour's components must lie next to
    // each other in memory.
    ImGui::ColorEdit3("Background", &state.view.background_colour.x, ImGuiColorEditFlags_NoInputs);
    if (ImGui::Button("Frame model (F)")) frame_model(state);
}

//-----------------------------------------------------------------------------
// [SECTION] "Textures" and "Bones"
//-----------------------------------------------------------------------------
static void draw_textures_header(ViewerState& state)
{
    // Closed by default, unlike the headers above; the list and its previews are built only while
    // it is open.
    if (!ImGui::CollapsingHeader("Textures")) return;
    const std::vector<Texture>& textures = state.display_model.textures;
    for (size_t i = 0; i < textures.size(); ++i) {
        const Texture& t = textures[i];
        ImGui::Text(
            "%s  %dx%d%s%s%s", t.name.c_str(), t.width, t.height, (t.flags & TEXTURE_FLAG_MASKED) ? " masked" : "",
            (t.flags & TEXTURE_FLAG_ADDITIVE) ? " additive" : "", (t.flags & TEXTURE_FLAG_CHROME) ? " chrome" : "");
        // gl_textures runs parallel to the model's textures but may be shorter or hold 0, which is
        // not a texture name in GL. Such a texture gets its text line without a preview.
        if (i < state.gpu.gl_textures.size() && state.gpu.gl_textures[i] != 0) {
            // Previews are 128 wide and keep the proportions: a 256x64 texture is drawn 32 high.
            // The lower limits prevent a division by zero and a negative height.
            const float height =
                static_cast<float>(std::max(t.height, 0)) * 128.0f / static_cast<float>(std::max(t.width, 1));
            ImGui::Image(texture_id_from_gl(state.gpu.gl_textures[i]), ImVec2(128.0f, height), ImVec2(0.0f, 0.0f),
                         ImVec2(1.0f, 1.0f), ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }
}

static void draw_bones_header(ViewerState& state)
{
    if (!ImGui::CollapsingHeader("Bones")) return;
    const StudioModel& model = state.display_model;
    for (size_t i = 0; i < model.bones.size(); ++i) {
        // Two spaces per ancestor. bone_depth stops at 63, so the indent is at most 126 spaces
        // even if the parent links form a loop.
        const std::string indent(static_cast<size_t>(2 * bone_depth(model, i)), ' ');
        ImGui::Text("%3zu %s%s", i, indent.c_str(), model.bones[i].name.c_str());
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Export block
//-----------------------------------------------------------------------------
static void draw_export_block(ViewerState& state)
{
    ImGui::Separator();
    ImGui::TextUnformatted("Export (glTF .glb, into exports\\)");
    if (ImGui::Button("This model", ImVec2(140.0f, 0.0f))) export_current_model(state);
    ImGui::SameLine();
    // OpenPopup only marks the popup as open; BeginPopupModal below draws it in this and later
    // frames. Both must use the same name at the same id level.
    if (ImGui::Button("All models", ImVec2(140.0f, 0.0f))) ImGui::OpenPopup("exportall");

    if (!ImGui::BeginPopupModal("exportall", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Export all %zu models to exports\\all\\ ?\nIt takes a minute or so and about 2 GB.",
                state.library.catalog.size());
    if (ImGui::Button("Export", ImVec2(120.0f, 0.0f))) {
        const std::string folder = (path_from_narrow(get_exports_folder()) / "all").string();
        // Runs inside the current frame, so the window does not redraw until the whole export has
        // returned.
        const int written        = export_all_models(state, folder, false);
        state.status_text        = "Exported " + std::to_string(written) + " models to " + folder;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    // Reached only when BeginPopupModal returned true, as Dear ImGui requires; the early return
    // above covers the closed popup.
    ImGui::EndPopup();
}

//-----------------------------------------------------------------------------
// [SECTION] draw_model_window
//-----------------------------------------------------------------------------
void draw_model_window(ViewerState& state)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Condition 0 applies position and size in every frame, so the panel follows a resized window.
    // A 1400x860 display puts it at x = 1080 with a height of 836, leaving 24 for the status bar.
    ImGui::SetNextWindowPos(ImVec2(display.x - 320.0f, 0.0f), 0, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(320.0f, display.y - 24.0f), 0);
    ImGui::Begin("Model", nullptr, SIDE_WINDOW_FLAGS);

    // Without a selected entry the window stays, but empty.
    if (const CatalogEntry* entry = selected_entry(state)) {
        const StudioModel& model = state.display_model;
        ImGui::TextWrapped("%s", entry->relative_path.c_str());
        if (!state.load_error.empty()) {  // wrapped: an error names a path, often longer than the panel
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", state.load_error.c_str());
            ImGui::PopStyleColor();
        }
        size_t triangles = 0;
        // Counts what the draw batches hold, not what the model file contains, so it follows the
        // chosen body parts. Three vertices make a triangle: a batch of 3000 adds 1000, and a
        // negative count adds nothing.
        for (const DrawBatch& batch : state.scratch.draw_batches)
            triangles += static_cast<size_t>(std::max(batch.vertex_count, 0) / 3);
        ImGui::Text("%zu bones, %zu triangles, %zu textures", model.bones.size(), triangles, model.textures.size());
        ImGui::Separator();

        // Each header reads state.display_model anew, so when one of them rebuilds the model,
        // those below it already list the new one.
        draw_animation_header(state);
        draw_body_and_skin_header(state);
        draw_character_parts_header(state);
        draw_display_header(state);
        draw_textures_header(state);
        draw_bones_header(state);
        draw_export_block(state);
    }
    // Stands outside the test for a selection because each Begin needs its End, whatever was drawn
    // in between.
    ImGui::End();
}
