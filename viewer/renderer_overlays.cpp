// renderer_overlays.cpp - the line overlays of the 3D view: grid with axis
// mark, bounding box, hit boxes, attachment crosses, skeleton with joints.
//
// Entry points: build_line_overlays (appends in that order), add_box_lines.
#include "renderer.h"

#include "model/pose.h"

#include <cmath>
#include <cstddef>

namespace {

// Corner pairs of a box outline; corner bits: 1 = x at max, 2 = y at max, 4 = z at max.
const int BOX_EDGES[12][2] = {
    {0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

const Float3 GRID_AXIS_COLOUR{0.45f, 0.45f, 0.5f};
const Float3 GRID_COLOUR{0.3f, 0.32f, 0.36f};
const Float3 AXIS_MARK_COLOUR{1.0f, 0.3f, 0.3f};
const Float3 BOUNDS_COLOUR{1.0f, 0.85f, 0.2f};
const Float3 HIT_BOX_COLOUR{1.0f, 0.4f, 0.1f};
const Float3 ATTACHMENT_COLOUR{0.2f, 0.9f, 1.0f};
const Float3 BONE_COLOUR{1.0f, 1.0f, 0.3f};
const Float3 JOINT_COLOUR{1.0f, 0.5f, 0.2f};

// Appends two vertices of position then colour, 12 floats in all, in the layout the line vertex
// array reads. The colour c is repeated for both ends.
void add_segment(ViewerState& state, const Float3& a, const Float3& b, const Float3& c)
{
    const float record[12] = {a.x, a.y, a.z, c.x, c.y, c.z, b.x, b.y, b.z, c.x, c.y, c.z};
    state.scratch.line_vertices.insert(state.scratch.line_vertices.end(), record, record + 12);
}

void add_grid(ViewerState& state)
{
    float step = 8.0f, extent = 128.0f;
    // Step and extent double together, so the grid keeps 33 lines each way at any ordinary zoom.
    // At distance 200 the extent must reach 300, so it goes 128, 256, 512 and the step becomes 32.
    while (1.5f * state.camera.distance > extent) {  // ends: extent reaches infinity at worst
        step *= 2.0f;
        extent *= 2.0f;
    }
    // The small allowance keeps the last line from being lost to rounding. One loop serves both
    // directions, with x used as the y coordinate in the second segment.
    for (float x = -extent; x <= extent + 0.01f; x += step) {
        const Float3& colour = std::fabs(x) < 0.01f ? GRID_AXIS_COLOUR : GRID_COLOUR;
        add_segment(state, {x, -extent, 0.0f}, {x, extent, 0.0f}, colour);
        add_segment(state, {-extent, x, 0.0f}, {extent, x, 0.0f}, colour);
    }
    // Two cells along positive x, added after the grid so that it is drawn over the centre line.
    add_segment(state, {0.0f, 0.0f, 0.0f}, {2.0f * step, 0.0f, 0.0f}, AXIS_MARK_COLOUR);
}

// The size h is half an arm's length, and the arms follow the axes of the space p is in, not those
// of a bone.
void add_cross(ViewerState& state, const Float3& p, float h, bool with_z, const Float3& colour)
{
    add_segment(state, {p.x - h, p.y, p.z}, {p.x + h, p.y, p.z}, colour);
    add_segment(state, {p.x, p.y - h, p.z}, {p.x, p.y + h, p.z}, colour);
    if (with_z) add_segment(state, {p.x, p.y, p.z - h}, {p.x, p.y, p.z + h}, colour);
}

Float3 translation_of(const Matrix4& m) { return {m[12], m[13], m[14]}; }

// Bone matrix b, or none for an index outside the pose (a model without bones has none).
const Matrix4* find_bone_matrix(const ViewerState& state, int32_t b)
{
    // The sign is tested before the cast, which would turn -1 into a huge index. Callers rely on
    // the null result to skip a box or cross, or the link from a bone without a parent.
    if (b < 0 || static_cast<size_t>(b) >= state.scratch.bone_matrices.size()) return nullptr;
    return &state.scratch.bone_matrices[static_cast<size_t>(b)];
}

}  // namespace

void add_box_lines(ViewerState& state, const Matrix4& m, const Float3& min, const Float3& max, const Float3& colour)
{
    Float3 corners[8];
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 is 4 + 1, so x and z are at max and y at min.
        // Edges in BOX_EDGES join corners that differ in one bit.
        Float3 corner{k & 1 ? max.x : min.x, k & 2 ? max.y : min.y, k & 4 ? max.z : min.z};
        // Corners are transformed before they are joined, so a box on a rotated bone is drawn
        // tilted with it rather than as a larger upright box.
        transform_point(corners[k], m, corner);
    }
    for (const auto& edge : BOX_EDGES) add_segment(state, corners[edge[0]], corners[edge[1]], colour);
}

// Appends without clearing, so the caller empties line_vertices first. The order here is the
// drawing order, and later lines cover earlier ones where they coincide.
void build_line_overlays(ViewerState& state)
{
    const StudioModel& model = state.display_model;
    if (state.view.show_grid) add_grid(state);
    if (state.view.show_bounding_box) {
        Float3 min, max;
        compute_draw_bounds(state, min, max);
        Matrix4 identity;
        set_identity(identity);
        add_box_lines(state, identity, min, max, BOUNDS_COLOUR);
    }
    if (state.view.show_hit_boxes) {
        // Box limits are in the space of their bone, so one whose bone has no matrix cannot be
        // placed and is skipped.
        for (const HitBox& box : model.hit_boxes)
            if (const Matrix4* m = find_bone_matrix(state, box.bone))
                add_box_lines(state, *m, box.min, box.max, HIT_BOX_COLOUR);
    }
    if (state.view.show_attachments) {
        for (const Attachment& attachment : model.attachments) {
            const Matrix4* m = find_bone_matrix(state, attachment.bone);
            if (m == nullptr)  // no pose for its bone (a model without bones): no cross
                continue;
            Float3 p;
            transform_point(p, *m, attachment.origin);
            // Scaling by the camera distance keeps the crosses about the same size on screen while
            // zooming: at distance 120 each arm is 2 units.
            add_cross(state, p, state.camera.distance / 60.0f, true, ATTACHMENT_COLOUR);
        }
    }
    if (state.view.show_skeleton && !model.bones.empty()) {
        const std::vector<Matrix4>& matrices = state.scratch.bone_matrices;
        // The bone list and the pose can differ in length; taking the smaller keeps both indexed
        // lookups in range.
        size_t count = model.bones.size() < matrices.size() ? model.bones.size() : matrices.size();
        for (size_t i = 0; i < count; ++i) {
            const Matrix4* parent = find_bone_matrix(state, model.bones[i].parent);
            // A bone without a valid parent gets no link but still gets its joint cross.
            if (parent != nullptr)
                add_segment(state, translation_of(*parent), translation_of(matrices[i]), BONE_COLOUR);
            add_cross(state, translation_of(matrices[i]), state.camera.distance / 150.0f, false, JOINT_COLOUR);
        }
    }
}
