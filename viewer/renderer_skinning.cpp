// renderer_skinning.cpp - poses the display model and skins its chosen
// submodels on the CPU into draw vertices and one draw batch per mesh.
//
// Entry points: build_draw_vertices, compute_draw_bounds, viewer_held_bytes.
#include "renderer.h"

#include "model/budget.h"
#include "model/pose.h"
#include "model/studio_reader.h"

#include <cstddef>
#include <vector>

namespace {

// Falls back to bone 0 twice: when bone_of has no entry for i, and when the entry names a bone
// past the end. With 3 bones, an entry of 7 gives bones[0].
const Matrix4& bone_matrix_or_first(const std::vector<Matrix4>& bones, const std::vector<uint8_t>& bone_of, size_t i)
{
    size_t b = i < bone_of.size() ? bone_of[i] : 0;
    return b < bones.size() ? bones[b] : bones[0];  // callers guarantee bones is not empty
}

// The output runs parallel to points, so mesh corner indices work on it unchanged. directions
// selects the transform for normals instead of the one for positions.
void skin_points(std::vector<Float3>& out, const std::vector<Matrix4>& bones, const std::vector<Float3>& points,
                 const std::vector<uint8_t>& bone_of, bool directions)
{
    out.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const Matrix4& m = bone_matrix_or_first(bones, bone_of, i);
        if (directions) transform_direction(out[i], m, points[i]);
        else transform_point(out[i], m, points[i]);
    }
}

void append_draw_vertex(std::vector<float>& out, const Float3& p, const Float3& n, float u, float v)
{
    // The order and length of this record are relied on elsewhere: compute_draw_bounds reads the
    // position from the first three floats, and the budget and batch arithmetic count 8 floats per
    // corner.
    const float record[8] = {p.x, p.y, p.z, n.x, n.y, n.z, u, v};
    out.insert(out.end(), record, record + 8);
}

// Null means the part is not drawn, as for a choice of -1 or one past the last submodel; a part
// without a stored choice uses submodel 0. Counting and drawing both go through here, so they
// visit the same meshes.
const Submodel* chosen_draw_submodel(const ViewerState& state, size_t part)
{
    const BodyPart& body_part = state.display_model.body_parts[part];
    const int32_t choice      = part < state.body_choices.size() ? state.body_choices[part] : 0;
    if (choice < 0 || static_cast<size_t>(choice) >= body_part.submodels.size()) return nullptr;
    return &body_part.submodels[static_cast<size_t>(choice)];
}

// A draw corner in the list and once more in the GL buffer's copy.
const uint64_t DRAW_CORNER_BYTES = 2 * 8 * sizeof(float);

// Corners of the meshes, in drawing order, that fit the budget beside what
// the viewer holds.
uint64_t corners_within_budget(const ViewerState& state, bool& cut)
{
    // The draw vertex list is left out of this sum because its cost is what the loop below
    // measures.
    const uint64_t held = studio_model_bytes(state.base_model) + studio_model_bytes(state.display_model) +
                          state.scratch.line_vertices.capacity() * sizeof(float);
    uint64_t corners = 0;
    cut              = false;
    for (size_t i = 0; i < state.display_model.body_parts.size(); ++i) {
        const Submodel* sub = chosen_draw_submodel(state, i);
        if (!sub) continue;
        for (const Mesh& mesh : sub->meshes) {
            // Tests the total with this mesh included, so a mesh counts whole or not at all. With
            // room for 600 corners and meshes of 300, 900 and 60, the result is 300: counting
            // stops at the second mesh and never tries the third.
            if (!fits_budget(held, (corners + mesh.triangles.size()) * DRAW_CORNER_BYTES)) {
                cut = true;
                return corners;
            }
            corners += mesh.triangles.size();
        }
    }
    return corners;
}

}  // namespace

uint64_t viewer_held_bytes(const ViewerState& state)
{
    // Capacities are summed rather than sizes, since a cleared vector keeps its storage. The float
    // lists count twice for their GL copies, the batches once.
    return studio_model_bytes(state.base_model) + state.scratch.draw_vertices.capacity() * sizeof(float) * 2 +
           state.scratch.line_vertices.capacity() * sizeof(float) * 2 +
           state.scratch.draw_batches.capacity() * sizeof(DrawBatch);
}

void build_draw_vertices(ViewerState& state)
{
    state.scratch.draw_vertices.clear();
    state.scratch.draw_batches.clear();
    const StudioModel& model = state.display_model;
    compute_sequence_pose(model, state.sequence, state.frame, state.in_place, state.scratch.bone_matrices);
    // Skinning falls back to bones[0], so it needs at least one matrix. Both output lists are
    // already cleared, which leaves nothing to draw.
    if (state.scratch.bone_matrices.empty()) return;
    bool cut      = false;
    uint64_t room = corners_within_budget(state, cut);
    if (cut) state.status_text = "Model too large to draw in full";
    state.scratch.draw_vertices.reserve(static_cast<size_t>(room) * 8);  // sized once: no slack from growing

    // The skinned positions and normals of one submodel, in the state's
    // scratch lists: their storage is kept from submodel to submodel and from
    // frame to frame.
    std::vector<Float3>& skinned_positions = state.scratch.skinned_positions;
    std::vector<Float3>& skinned_normals   = state.scratch.skinned_normals;
    const Float3 zero;
    for (size_t i = 0; i < model.body_parts.size(); ++i) {
        const Submodel* chosen = chosen_draw_submodel(state, i);
        if (!chosen) continue;
        const Submodel& sub = *chosen;
        // Corner indices refer to this submodel's own lists, so both must be skinned before its
        // meshes are walked.
        skin_points(skinned_positions, state.scratch.bone_matrices, sub.vertices, sub.vertex_bones, false);
        skin_points(skinned_normals, state.scratch.bone_matrices, sub.normals, sub.normal_bones, true);

        for (const Mesh& mesh : sub.meshes) {
            // Meshes come in the order they were counted, so this stops at the same mesh as
            // corners_within_budget and the reserved storage suffices.
            if (mesh.triangles.size() > room) return;
            room -= mesh.triangles.size();
            int t    = resolve_skin_texture(model, mesh.skin_ref, state.skin);
            float du = 1.0f, dv = 1.0f;
            // Turns texel coordinates into fractions of the texture: s = 64 on a width of 256
            // gives u = 0.25. Otherwise the divisors stay 1 and s and t pass through unscaled.
            if (t >= 0 && static_cast<size_t>(t) < model.textures.size() && model.textures[t].base_width != 0) {
                du = static_cast<float>(model.textures[t].base_width);
                dv = static_cast<float>(model.textures[t].base_height);
            }
            DrawBatch batch;
            batch.texture_index = t;
            // Taken before the corners are appended, in vertices rather than floats: 2400 floats
            // already listed give 300.
            batch.first_vertex  = static_cast<int32_t>(state.scratch.draw_vertices.size() / 8);
            for (const TriVertex& corner : mesh.triangles) {
                // A corner outside the lists keeps its place (at the origin) so batches stay whole triangles.
                size_t vi = static_cast<size_t>(corner.vertex_index);
                size_t ni = static_cast<size_t>(corner.normal_index);
                const Float3& p =
                    corner.vertex_index >= 0 && vi < skinned_positions.size() ? skinned_positions[vi] : zero;
                const Float3& n = corner.normal_index >= 0 && ni < skinned_normals.size() ? skinned_normals[ni] : zero;
                append_draw_vertex(state.scratch.draw_vertices, p, n, corner.s / du, corner.t / dv);
            }
            batch.vertex_count = static_cast<int32_t>(mesh.triangles.size());
            state.scratch.draw_batches.push_back(batch);
        }
    }
}

// Measures the vertices left by the last build_draw_vertices, so the box follows the current pose
// and body choices.
void compute_draw_bounds(const ViewerState& state, Float3& min, Float3& max)
{
    // The box starts inside out so that the first ordinary position replaces both ends.
    min                         = {1e30f, 1e30f, 1e30f};
    max                         = {-1e30f, -1e30f, -1e30f};
    const std::vector<float>& v = state.scratch.draw_vertices;
    for (size_t i = 0; i + 8 <= v.size(); i += 8) {
        if (v[i] < min.x) min.x = v[i];
        if (v[i + 1] < min.y) min.y = v[i + 1];
        if (v[i + 2] < min.z) min.z = v[i + 2];
        if (v[i] > max.x) max.x = v[i];
        if (v[i + 1] > max.y) max.y = v[i + 1];
        if (v[i + 2] > max.z) max.z = v[i + 2];
    }
    // If no position replaced the starting values, min is still above max, and a fixed box
    // standing on z = 0 is returned instead.
    if (v.size() < 8 || min.x > max.x) {
        min = {-16.0f, -16.0f, 0.0f};
        max = {16.0f, 16.0f, 72.0f};
    }
}
