// panels.cpp - the viewer's user interface, built with Dear ImGui once per
// interactive frame after the 3D scene: the "Models" list, the labels in the
// 3D view and the "status" bar. The "Model" window is in panels_model.cpp.
//
// Entry point: draw_ui. Every value shown or edited is a field of the one
// ViewerState; the panels keep nothing of their own beyond what Dear ImGui
// remembers (open nodes, scroll positions, the open popup).
//
// Index:
//   [SECTION] Helpers
//   [SECTION] "Models" window
//   [SECTION] Labels in the 3D view
//   [SECTION] "status" window
//   [SECTION] draw_ui
#include "panels.h"

#include "catalog.h"
#include "selection.h"

#include "model/pose.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------
const char* const GEAR_SLOT_LABELS[6] = {"Head", "Shoulders", "Body", "Arms", "Waist", "Legs"};

static const ImU32 BONE_LABEL_COLOUR       = IM_COL32(255, 230, 120, 255);
static const ImU32 ATTACHMENT_LABEL_COLOUR = IM_COL32(80, 230, 255, 255);

std::string model_row_text(const CatalogEntry& entry)
{
    static const char MARKER[] = "/models/";
    const size_t at            = entry.relative_path.find(MARKER);
    if (at != std::string::npos) return entry.relative_path.substr(at + sizeof(MARKER) - 1);
    if (!entry.relative_path.empty()) return entry.relative_path;
    return entry.stem;
}

int bone_depth(const StudioModel& model, size_t bone)
{
    int depth = 0;
    if (bone >= model.bones.size()) return 0;
    int32_t parent = model.bones[bone].parent;
    while (parent >= 0 && static_cast<size_t>(parent) < model.bones.size() && depth < 63) {
        ++depth;
        parent = model.bones[static_cast<size_t>(parent)].parent;
    }
    return depth;
}

bool project_to_viewport(const Matrix4& m, int viewport_width, int viewport_height, const Float3& p, float& sx,
                         float& sy)
{
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (!(w > 0.001f)) return false;
    const float nx = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
    const float ny = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
    sx             = static_cast<float>(viewport_width) * (nx * 0.5f + 0.5f);
    sy             = static_cast<float>(viewport_height) * (1.0f - (ny * 0.5f + 0.5f));
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] "Models" window
//-----------------------------------------------------------------------------
static const ImGuiWindowFlags SIDE_WINDOW_FLAGS =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;

// One category group: its rows, when the node is open.
static void draw_category_group(ViewerState& state, CatalogCategory category, const std::vector<size_t>& rows,
                                bool searching)
{
    const CatalogEntry* selected = selected_entry(state);
    const bool holds_selection   = selected != nullptr && selected->category == category;
    if (searching || (state.library.reveal_selected_row && holds_selection))
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);
    else ImGui::SetNextItemOpen(holds_selection, ImGuiCond_Appearing);

    char label[96];
    std::snprintf(label, sizeof(label), "%s (%zu)", category_label(category), rows.size());
    if (!ImGui::TreeNode(label)) return;

    const CatalogState& library = state.library;
    for (size_t i : rows) {
        const std::string row = model_row_text(library.catalog[i]) + "##" + std::to_string(i);
        if (ImGui::Selectable(row.c_str(), static_cast<int32_t>(i) == library.selected_index))
            select_model(state, static_cast<int>(i));
        if (static_cast<int32_t>(i) == library.selected_index &&
            (ImGui::IsWindowAppearing() || library.reveal_selected_row))
            ImGui::SetScrollHereY(0.5f);  // first frame, whenever the panels come back, and after Up/Down
    }
    ImGui::TreePop();
}

void draw_models_window(ViewerState& state)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), 0, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, display.y - 24.0f), 0);
    ImGui::Begin("Models", nullptr, SIDE_WINDOW_FLAGS);

    ImGui::SetNextItemWidth(-1.0f);
    char* search_text        = state.library.search_text;
    const size_t search_size = sizeof(state.library.search_text);
    ImGui::InputTextWithHint("##search", "Search models...", search_text, search_size, 0);
    const std::string key = lower_copy(std::string(search_text, strnlen(search_text, search_size)));

    ImGui::BeginChild("list", ImVec2(0.0f, 0.0f));
    std::vector<size_t> rows;
    for (int32_t c = 0; c < 8; ++c) {
        if (state.library.catalog.empty()) break;
        const CatalogCategory category = static_cast<CatalogCategory>(c);
        rows.clear();
        for (size_t i = 0; i < state.library.catalog.size(); ++i) {
            const CatalogEntry& entry = state.library.catalog[i];
            if (entry.category != category) continue;
            if (!key.empty() && lower_copy(entry.relative_path).find(key) == std::string::npos) continue;
            rows.push_back(i);
        }
        if (!rows.empty()) draw_category_group(state, category, rows, !key.empty());
    }
    state.library.reveal_selected_row = false;  // done once per key press
    ImGui::EndChild();
    ImGui::End();
}

//-----------------------------------------------------------------------------
// [SECTION] Labels in the 3D view
//-----------------------------------------------------------------------------
void draw_3d_labels(ViewerState& state)
{
    if (!state.view.show_bone_names && !state.view.show_attachments) return;
    ImDrawList* draw_list                = ImGui::GetBackgroundDrawList();
    const StudioModel& model             = state.display_model;
    const FrameScratch& drawn            = state.scratch;  // what the last frame drew
    const std::vector<Matrix4>& matrices = drawn.bone_matrices;

    // The view is drawn in pixels; Dear ImGui places text in window units.
    const ImVec2 scale  = ImGui::GetIO().DisplayFramebufferScale;
    const float to_ui_x = scale.x > 0.0f ? 1.0f / scale.x : 1.0f;
    const float to_ui_y = scale.y > 0.0f ? 1.0f / scale.y : 1.0f;

    float sx = 0.0f, sy = 0.0f;
    if (state.view.show_bone_names) {
        for (size_t i = 0; i < model.bones.size() && i < matrices.size(); ++i) {
            const Float3 p{matrices[i][12], matrices[i][13], matrices[i][14]};
            if (!project_to_viewport(drawn.view_projection, drawn.viewport_width, drawn.viewport_height, p, sx, sy))
                continue;
            draw_list->AddText(ImVec2(sx * to_ui_x + 3.0f, sy * to_ui_y - 7.0f), BONE_LABEL_COLOUR,
                               model.bones[i].name.c_str());
        }
    }
    if (state.view.show_attachments) {
        for (const Attachment& attachment : model.attachments) {
            // An attachment whose bone has no matrix (e.g. a model without bones) has no place.
            if (attachment.bone < 0 || static_cast<size_t>(attachment.bone) >= matrices.size()) continue;
            Float3 p;
            transform_point(p, matrices[static_cast<size_t>(attachment.bone)], attachment.origin);
            if (!project_to_viewport(drawn.view_projection, drawn.viewport_width, drawn.viewport_height, p, sx, sy))
                continue;
            const char* text = attachment.name.empty() ? "attachment" : attachment.name.c_str();
            draw_list->AddText(ImVec2(sx * to_ui_x + 4.0f, sy * to_ui_y), ATTACHMENT_LABEL_COLOUR, text);
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] "status" window
//-----------------------------------------------------------------------------
// The key hints of the status bar, in the order they are shown.
static const char* const STATUS_KEY_HINTS[] = {
    "drag: orbit", "right-drag: pan", "wheel: zoom",      "Up/Down: model",  "Left/Right: sequence",
    "Space: play", "F: frame",        "Tab: hide panels", "F12: screenshot",
};

// The status text, then as many whole key hints as fit in `width`: at narrow
// widths the hints give way rather than the line being cut mid-word.
static std::string status_bar_line(const std::string& status_text, float width)
{
    std::string line      = status_text;
    const char* separator = "    |  ";  // before the first hint; two spaces between the others
    for (const char* hint : STATUS_KEY_HINTS) {
        const std::string longer = line + separator + hint;
        if (ImGui::CalcTextSize(longer.c_str()).x > width) break;  // this hint and the rest give way
        line      = longer;
        separator = "  ";
    }
    return line;
}

void draw_status_window(ViewerState& state)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, display.y - 24.0f), 0, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(display.x, 24.0f), 0);
    ImGui::Begin("status", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    const std::string line = status_bar_line(state.status_text, ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(line.c_str());
    ImGui::End();
}

//-----------------------------------------------------------------------------
// [SECTION] draw_ui
//-----------------------------------------------------------------------------
void draw_ui(ViewerState& state)
{
    if (state.view.hide_panels) return;
    draw_models_window(state);
    draw_model_window(state);
    draw_3d_labels(state);
    draw_status_window(state);
}
