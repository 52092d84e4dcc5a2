// camera_reference.h - the orbit camera worked out independently in double
// precision (gluLookAt with up (0, 0, 1), gluPerspective with 50 degrees),
// and the pixel a model-space point lands on. Oracle for the renderer tests.
#pragma once

#include <algorithm>
#include <cmath>

// Works out where a model-space point should land in the window, using nothing but double
// arithmetic. reference_view_projection turns the angles, distance and target into an eye
// position, builds a view and a projection from it and multiplies them. reference_pixel applies
// that matrix to a point, divides by w and scales to pixels. The distance must not be 0, because
// the view direction is divided by its length.
struct ReferenceCamera {
    double yaw = 30, pitch = 15, distance = 100;  // degrees, model units
    double target[3] = {0, 0, 0};
};

// Column-major projection x view.
inline void reference_view_projection(double out[16], const ReferenceCamera& c, int width, int height)
{
    const double pi = 3.14159265358979323846;
    double yaw = c.yaw * pi / 180.0, pitch = c.pitch * pi / 180.0, d = c.distance;
    const double* t = c.target;
    // The eye sits on a sphere around the target; the defaults put it near (83.7, 48.3, 25.9).
    double eye[3]   = {t[0] + d * std::cos(pitch) * std::cos(yaw), t[1] + d * std::cos(pitch) * std::sin(yaw),
                       t[2] + d * std::sin(pitch)};
    double f[3]     = {t[0] - eye[0], t[1] - eye[1], t[2] - eye[2]};
    double fl       = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    double s[3] = {f[1], -f[0], 0.0};  // f x (0, 0, 1)
    // Close to a pitch of 90 or -90 degrees this length shrinks towards 0 and the sideways axis
    // loses its direction.
    double sl   = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    for (double& v : s) v /= sl;
    double u[3]     = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    double view[16] = {s[0],
                       u[0],
                       -f[0],
                       0,
                       s[1],
                       u[1],
                       -f[1],
                       0,
                       s[2],
                       u[2],
                       -f[2],
                       0,
                       -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]),
                       -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
                       f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2],
                       1};
    double focal    = 1.0 / std::tan(25.0 * pi / 180.0);
    double aspect   = static_cast<double>(width) / static_cast<double>(height < 1 ? 1 : height);
    // Both planes follow the distance: 100 gives 0.5 and 7000, while 10 would give a near plane of
    // 0.05 and is held at 0.1.
    double n = std::max(d / 200.0, 0.1), fr = 50.0 * d + 2000.0;
    double proj[16] = {focal / aspect,        0, 0, 0, 0, focal, 0, 0, 0, 0, (fr + n) / (n - fr), -1, 0, 0,
                       2 * fr * n / (n - fr), 0};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += proj[4 * k + row] * view[4 * col + k];
            out[4 * col + row] = sum;
        }
}

// Pixel (column from the left, row from the top) of a model-space point.
inline void reference_pixel(const ReferenceCamera& c, int width, int height, double x, double y, double z,
                            double& column, double& row)
{
    double m[16];
    reference_view_projection(m, c, width, height);
    // w is the depth in front of the eye, 100 for the default target. Nothing is clipped, so a
    // point behind the eye still yields a pixel.
    double w  = m[3] * x + m[7] * y + m[11] * z + m[15];
    double nx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
    double ny = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    column    = (nx * 0.5 + 0.5) * width;
    // ny grows upwards while rows count downwards, hence the flip.
    row       = (1.0 - (ny * 0.5 + 0.5)) * height;
}
