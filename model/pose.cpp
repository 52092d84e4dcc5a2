// Placeholder: replaced by the pose maths.
#include "pose.h"
void set_identity(Matrix4& m) { m = Matrix4(); m[0] = m[5] = m[10] = m[15] = 1.0f; }
void multiply_matrices(Matrix4& out, const Matrix4&, const Matrix4&) { set_identity(out); }
void compose_matrix(Matrix4& out, const Float3&, const Quaternion&) { set_identity(out); }
void invert_rigid_matrix(Matrix4& out, const Matrix4&) { set_identity(out); }
void transform_point(Float3& out, const Matrix4&, const Float3& p) { out = p; }
void transform_direction(Float3& out, const Matrix4&, const Float3& v) { out = v; }
void slerp_quaternions(Quaternion& out, const Quaternion& a, const Quaternion&, float) { out = a; }
void compute_bind_pose(const StudioModel& model, std::vector<Matrix4>& out) { out.assign(model.bones.size(), Matrix4()); }
void compute_sequence_pose(const StudioModel& model, int, float, bool, std::vector<Matrix4>& out) { compute_bind_pose(model, out); }
