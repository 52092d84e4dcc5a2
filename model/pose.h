// pose.h - matrix and quaternion helpers, bind pose and sequence poses.
//
// All arithmetic is single precision with the order of every sum fixed.
#pragma once

#include "studio_model.h"

#include <vector>

void set_identity(Matrix4& m);
void multiply_matrices(Matrix4& out, const Matrix4& a, const Matrix4& b);
void compose_matrix(Matrix4& out, const Float3& position, const Quaternion& rotation);
void invert_rigid_matrix(Matrix4& out, const Matrix4& m);
void transform_point(Float3& out, const Matrix4& m, const Float3& p);
void transform_direction(Float3& out, const Matrix4& m, const Float3& v);
void slerp_quaternions(Quaternion& out, const Quaternion& a, const Quaternion& b, float t);

// Studio Euler angles (radians, X applied first) to a quaternion: the one
// conversion that the reader, the bind pose, the part merger and the
// exporter share.
void angles_to_quaternion(Quaternion& out, const Float3& angles);

// The bone's parent index, or -1 for a root (a parent that is not an earlier
// bone counts as none, so one pass in index order is always enough).
int32_t bone_parent(const StudioModel& model, size_t bone);

// One model-space matrix per bone, parents before children.
void compute_bind_pose(const StudioModel& model, std::vector<Matrix4>& out);
void compute_sequence_pose(const StudioModel& model, int sequence, float frame, bool in_place,
                           std::vector<Matrix4>& out);
