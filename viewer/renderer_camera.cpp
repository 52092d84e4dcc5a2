// renderer_camera.cpp - the orbit camera's view-projection matrix and the
// framing of the display model.
//
// Entry points: compute_view_projection, frame_model.
#include "renderer.h"

#include "catalog.h"

#include "model/pose.h"

#include <cmath>

namespace {

constexpr float PI    = 3.1415927f;
constexpr float FOCAL = 2.144507f;  // 1 / tan(25 degrees): vertical field of view 50 degrees

Float3 sub3(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot3(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 cross3(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Float3 normalise3(const Float3& a)
{
    float length = std::sqrt(dot3(a, a));
    // Written as a negated comparison so that a NaN length is caught along with zero; the vector
    // then comes back unchanged instead of being divided.
    if (!(length > 0.0f)) return a;
    return {a.x / length, a.y / length, a.z / length};
}

// Builds a view matrix stored by column: side, up and reversed forward fill its rows, so the
// camera looks down negative z. The last column holds minus the eye's position along each of those
// axes, which moves the eye to the origin.
void look_at(Matrix4& out, const Float3& eye, const Float3& target, float yaw_radians)
{
    const Float3 up{0.0f, 0.0f, 1.0f};
    Float3 f    = normalise3(sub3(target, eye));
    Float3 side = cross3(f, up);
    // There the forward direction is parallel to up and the cross product vanishes. The substitute
    // agrees with the normal case: at yaw 0 both give (0, 1, 0), so the picture does not spin on
    // reaching the pole.
    if (!(dot3(side, side) > 1e-12f))  // looking straight up or down: take the side from the yaw
        side = {-std::sin(yaw_radians), std::cos(yaw_radians), 0.0f};
    Float3 s = normalise3(side);
    Float3 u = cross3(s, f);
    out      = Matrix4();
    out[0]   = s.x;
    out[4]   = s.y;
    out[8]   = s.z;
    out[12]  = -dot3(s, eye);
    out[1]   = u.x;
    out[5]   = u.y;
    out[9]   = u.z;
    out[13]  = -dot3(u, eye);
    out[2]   = -f.x;
    out[6]   = -f.y;
    out[10]  = -f.z;
    out[14]  = dot3(f, eye);
    out[15]  = 1.0f;
}

void perspective(Matrix4& out, int width, int height, float distance)
{
    float aspect     = static_cast<float>(width) / static_cast<float>(height < 1 ? 1 : height);
    // Both planes scale with the distance to spare depth precision: at distance 100 they are 0.5
    // and 7000. Below distance 20 the near plane stays at 0.1.
    float near_plane = distance / 200.0f > 0.1f ? distance / 200.0f : 0.1f;
    float far_plane  = 50.0f * distance + 2000.0f;
    out              = Matrix4();
    out[0]           = FOCAL / aspect;
    out[5]           = FOCAL;
    out[10]          = (far_plane + near_plane) / (near_plane - far_plane);
    // Copies minus the view-space z into w, which makes the later division shrink distant things.
    out[11]          = -1.0f;
    out[14]          = 2.0f * far_plane * near_plane / (near_plane - far_plane);
}

}  // namespace

void compute_view_projection(Matrix4& out, const ViewerState& state, int width, int height)
{
    float yaw   = state.camera.yaw * PI / 180.0f;
    float pitch = state.camera.pitch * PI / 180.0f;
    float d     = state.camera.distance;
    // Places the eye on a sphere of radius d around the target, with z up. Yaw 0 and pitch 0 put
    // it at d along positive x.
    Float3 eye{state.camera.target.x + d * (std::cos(pitch) * std::cos(yaw)),
               state.camera.target.y + d * (std::cos(pitch) * std::sin(yaw)),
               state.camera.target.z + d * std::sin(pitch)};
    Matrix4 view, projection;
    look_at(view, eye, state.camera.target, yaw);
    perspective(projection, width, height, d);
    multiply_matrices(out, projection, view);
}

void frame_model(ViewerState& state)
{
    build_draw_vertices(state);
    Float3 min, max;
    compute_draw_bounds(state, min, max);
    Float3 diagonal       = sub3(max, min);
    // This is 2.4 times the radius of the sphere around the box. A 50 degree view needs 1 / sin(25
    // degrees), about 2.37 radii, to hold that sphere vertically, so a little margin remains. A 3
    // x 4 x 12 box has diagonal 13 and gives 15.6.
    float distance        = 0.5f * 2.4f * std::sqrt(dot3(diagonal, diagonal));
    // The minimum keeps the eye off the target for tiny or flat models, and a NaN distance also
    // ends up as 4.
    state.camera.distance = distance > 4.0f ? distance : 4.0f;
    state.camera.target   = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};

    const CatalogEntry* entry = selected_entry(state);
    // Having no selected entry counts as not first person and gets the ordinary three-quarter
    // view.
    const bool first_person   = entry != nullptr && entry->category == CatalogCategory::FirstPersonWeapons;
    state.camera.yaw          = first_person ? 330.0f : 30.0f;
    state.camera.pitch        = first_person ? 10.0f : 15.0f;
}
