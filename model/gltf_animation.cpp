// gltf_animation.cpp - one glTF animation per sequence: every bone's
// translation and rotation sampled at every stored frame, linear.
//
// Entry points: build_animations, animations_bin_size.
#include "gltf.h"
#include "gltf_builder.h"

#include "pose.h"
#include "studio_reader.h"

// The bind values of every bone, the keys of a sequence that lacks its
// frames (a record that breaks the frame count invariant).
static void bind_values(const StudioModel& model, std::vector<Float3>& positions, std::vector<Quaternion>& rotations)
{
    positions.resize(model.bones.size());
    rotations.resize(model.bones.size());
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        positions[b] = Float3{bone.value[0], bone.value[1], bone.value[2]};
        angles_to_quaternion(rotations[b], Float3{bone.value[3], bone.value[4], bone.value[5]});
    }
}

static void append_channel_pair(std::string& samplers, std::string& channels, size_t b, int32_t time_accessor,
                                int32_t translation_accessor, int32_t rotation_accessor)
{
    append_separator(samplers, b);
    samplers += "{\"input\":";
    append_json_int(samplers, time_accessor);
    samplers += ",\"output\":";
    append_json_int(samplers, translation_accessor);
    samplers += ",\"interpolation\":\"LINEAR\"},{\"input\":";
    append_json_int(samplers, time_accessor);
    samplers += ",\"output\":";
    append_json_int(samplers, rotation_accessor);
    samplers += ",\"interpolation\":\"LINEAR\"}";

    append_separator(channels, b);
    channels += "{\"sampler\":";
    append_json_int(channels, int64_t(2 * b));
    channels += ",\"target\":{\"node\":";
    append_json_int(channels, int64_t(b) + 1);
    channels += ",\"path\":\"translation\"}},{\"sampler\":";
    append_json_int(channels, int64_t(2 * b) + 1);
    channels += ",\"target\":{\"node\":";
    append_json_int(channels, int64_t(b) + 1);
    channels += ",\"path\":\"rotation\"}}";
}

uint64_t animations_bin_size(const StudioModel& model)
{
    uint64_t size = 0;
    for (const Sequence& seq : model.sequences) {
        const uint64_t n = seq.num_frames > 1 ? uint64_t(seq.num_frames) : 1;
        size += 4 * n + uint64_t(model.bones.size()) * (12 + 16) * n;  // times, translations, rotations
    }
    return size;
}

void build_animations(const StudioModel& model, bool in_place, GlbBuilder& builder,
                      std::string& animations_json)
{
    const size_t bone_count = model.bones.size();
    std::vector<float> times, translations, rotations;  // reused for every sequence and bone
    std::vector<Float3> bind_positions;
    std::vector<Quaternion> bind_rotations;
    std::string samplers, channels;
    for (size_t s = 0; s < model.sequences.size(); ++s) {
        const Sequence& seq = model.sequences[s];
        const size_t n = seq.num_frames > 1 ? size_t(seq.num_frames) : 1;
        // Keys f * stride + b; a sequence without all its frames repeats the bind values.
        const Float3* positions = seq.positions.data();
        const Quaternion* rotations_in = seq.rotations.data();
        size_t stride = bone_count;
        if (seq.positions.size() < n * bone_count || seq.rotations.size() < n * bone_count) {
            if (bind_positions.empty()) bind_values(model, bind_positions, bind_rotations);
            positions = bind_positions.data();
            rotations_in = bind_rotations.data();
            stride = 0;
        }

        times.resize(n);
        for (size_t f = 0; f < n; ++f) times[f] = finite_or_zero(float(f) / seq.fps);
        int32_t view = add_buffer_view(builder, times.data(), n * sizeof(float), VIEW_TARGET_NONE);
        std::string time_bounds = ",\"min\":[0],\"max\":[";
        append_json_number(time_bounds, times[n - 1]);
        time_bounds += ']';
        const int32_t time_accessor = add_accessor(builder, view, COMPONENT_FLOAT, n, "SCALAR", time_bounds);

        samplers.clear();
        channels.clear();
        translations.resize(n * 3);
        rotations.resize(n * 4);
        for (size_t b = 0; b < bone_count; ++b) {
            const bool hold = in_place && seq.motion_bone >= 0 && size_t(seq.motion_bone) == b &&
                              bone_parent(model, b) < 0;
            const Float3 start = positions[b];  // frame 0
            Quaternion previous;
            for (size_t f = 0; f < n; ++f) {
                Float3 p = positions[f * stride + b];
                if (hold) {
                    if (seq.motion_type & MOTION_X) p.x = start.x;
                    if (seq.motion_type & MOTION_Y) p.y = start.y;
                    if (seq.motion_type & MOTION_Z) p.z = start.z;
                }
                translations[f * 3 + 0] = finite_or_zero(p.x);
                translations[f * 3 + 1] = finite_or_zero(p.y);
                translations[f * 3 + 2] = finite_or_zero(p.z);

                Quaternion q = finite_rotation(rotations_in[f * stride + b]);
                if (f > 0) {
                    const float d = ((q.x * previous.x + q.y * previous.y) + q.z * previous.z) + q.w * previous.w;
                    if (d < 0.0f) {  // stay in the hemisphere of the previous key
                        q.x = -q.x; q.y = -q.y; q.z = -q.z; q.w = -q.w;
                    }
                }
                rotations[f * 4 + 0] = q.x;
                rotations[f * 4 + 1] = q.y;
                rotations[f * 4 + 2] = q.z;
                rotations[f * 4 + 3] = q.w;
                previous = q;
            }
            view = add_buffer_view(builder, translations.data(), translations.size() * sizeof(float), VIEW_TARGET_NONE);
            const int32_t translation_accessor = add_accessor(builder, view, COMPONENT_FLOAT, n, "VEC3", "");
            view = add_buffer_view(builder, rotations.data(), rotations.size() * sizeof(float), VIEW_TARGET_NONE);
            const int32_t rotation_accessor = add_accessor(builder, view, COMPONENT_FLOAT, n, "VEC4", "");
            append_channel_pair(samplers, channels, b, time_accessor, translation_accessor, rotation_accessor);
        }

        append_separator(animations_json, s);
        animations_json += "{\"name\":";
        animations_json += quote_json_string(seq.name);
        animations_json += ",\"samplers\":[";
        animations_json += samplers;
        animations_json += "],\"channels\":[";
        animations_json += channels;
        animations_json += "]}";
    }
}
