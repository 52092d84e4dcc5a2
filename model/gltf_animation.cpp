// gltf_animation.cpp - one glTF animation per sequence: every bone's
// translation and rotation sampled at every stored frame, linear.
//
// Entry points: plan_animations, put_animations.
#include "gltf.h"
#include "gltf_builder.h"

#include "pose.h"
#include "studio_reader.h"

#include <algorithm>
#include <cstring>

// The bind values of every bone, the keys of a sequence that lacks its
// frames (a record that breaks the frame count invariant).
static void bind_values(const StudioModel& model, std::vector<Float3>& positions, std::vector<Quaternion>& rotations)
{
    positions.resize(model.bones.size());
    rotations.resize(model.bones.size());
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        positions[b]     = Float3{bone.value[0], bone.value[1], bone.value[2]};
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
    append_json_int(channels, static_cast<int64_t>(2 * b));
    channels += ",\"target\":{\"node\":";
    append_json_int(channels, static_cast<int64_t>(b) + 1);
    channels += ",\"path\":\"translation\"}},{\"sampler\":";
    append_json_int(channels, static_cast<int64_t>(2 * b) + 1);
    channels += ",\"target\":{\"node\":";
    append_json_int(channels, static_cast<int64_t>(b) + 1);
    channels += ",\"path\":\"rotation\"}}";
}

static size_t frame_count(const Sequence& seq) { return seq.num_frames > 1 ? static_cast<size_t>(seq.num_frames) : 1; }

static float key_time(const Sequence& seq, size_t f) { return finite_or_zero(static_cast<float>(f) / seq.fps); }

void plan_animations(const StudioModel& model, GlbBuilder& builder, std::string& animations_json)
{
    const size_t bone_count = model.bones.size();
    std::string samplers, channels;
    for (size_t s = 0; s < model.sequences.size(); ++s) {
        const Sequence& seq     = model.sequences[s];
        const size_t n          = frame_count(seq);
        int32_t view            = add_buffer_view(builder, static_cast<uint64_t>(n) * 4, VIEW_TARGET_NONE);
        std::string time_bounds = ",\"min\":[0],\"max\":[";
        append_json_number(time_bounds, key_time(seq, n - 1));
        time_bounds += ']';
        const int32_t time_accessor = add_accessor(builder, view, COMPONENT_FLOAT, n, "SCALAR", time_bounds);

        samplers.clear();
        channels.clear();
        for (size_t b = 0; b < bone_count; ++b) {
            view = add_buffer_view(builder, static_cast<uint64_t>(n) * 12, VIEW_TARGET_NONE);
            const int32_t translation_accessor = add_accessor(builder, view, COMPONENT_FLOAT, n, "VEC3", "");
            view                            = add_buffer_view(builder, static_cast<uint64_t>(n) * 16, VIEW_TARGET_NONE);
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

// The stored keys of one sequence, read as the file writes them.
struct SequenceKeys {
    const Sequence* seq;
    const Float3* positions;  // f * stride + b
    const Quaternion* rotations;
    size_t stride;  // the bone count, or 0: every frame holds the bind values
    size_t frames;
    int32_t held_bone;  // the root motion bone held in place, or -1
};

static void put_translation(uint8_t* out, const SequenceKeys& keys, size_t f, size_t b)
{
    Float3 p = keys.positions[f * keys.stride + b];
    if (static_cast<int64_t>(b) == keys.held_bone) {
        const Float3& start = keys.positions[b];  // frame 0
        if (keys.seq->motion_type & MOTION_X) p.x = start.x;
        if (keys.seq->motion_type & MOTION_Y) p.y = start.y;
        if (keys.seq->motion_type & MOTION_Z) p.z = start.z;
    }
    const float v[3] = {finite_or_zero(p.x), finite_or_zero(p.y), finite_or_zero(p.z)};
    std::memcpy(out, v, 12);
}

// The rotation key of frame f, kept in the hemisphere of the previous key
// of its bone (`previous`, updated).
static void put_rotation(uint8_t* out, const SequenceKeys& keys, size_t f, size_t b, Quaternion& previous)
{
    Quaternion q = finite_rotation(keys.rotations[f * keys.stride + b]);
    if (f > 0) {
        const float d = ((q.x * previous.x + q.y * previous.y) + q.z * previous.z) + q.w * previous.w;
        if (d < 0.0f) {
            q.x = -q.x;
            q.y = -q.y;
            q.z = -q.z;
            q.w = -q.w;
        }
    }
    previous         = q;
    const float v[4] = {q.x, q.y, q.z, q.w};
    std::memcpy(out, v, 16);
}

// Every bone's translation view, then its rotation view. When the whole
// sequence fits one room of the sink, the keys are read frame by frame (the
// order in which they are stored) and scattered to their places; otherwise
// bone by bone, a room of frames at a time. Both orders give the same bytes;
// every view is a multiple of 4 long, so none is padded.
static void put_bone_keys(ByteSink& sink, const SequenceKeys& keys, size_t bone_count,
                          std::vector<Quaternion>& previous)
{
    const size_t n          = keys.frames;
    const uint64_t per_bone = static_cast<uint64_t>(n) * 28;
    previous.assign(bone_count, Quaternion());
    if (!sink.file || per_bone * bone_count <= sink.capacity) {
        uint8_t* room = sink_room(sink, static_cast<size_t>(per_bone * bone_count));
        for (size_t f = 0; f < n; ++f)
            for (size_t b = 0; b < bone_count; ++b) {
                uint8_t* bone_out = room + b * per_bone;
                put_translation(bone_out + f * 12, keys, f, b);
                put_rotation(bone_out + n * 12 + f * 16, keys, f, b, previous[b]);
            }
        return;
    }
    const size_t batch = sink.capacity / 16 / 2;
    for (size_t b = 0; b < bone_count; ++b) {
        for (size_t first = 0; first < n; first += batch) {
            const size_t count = std::min(batch, n - first);
            uint8_t* out       = sink_room(sink, count * 12);
            for (size_t i = 0; i < count; ++i) put_translation(out + i * 12, keys, first + i, b);
        }
        for (size_t first = 0; first < n; first += batch) {
            const size_t count = std::min(batch, n - first);
            uint8_t* out       = sink_room(sink, count * 16);
            for (size_t i = 0; i < count; ++i) put_rotation(out + i * 16, keys, first + i, b, previous[b]);
        }
    }
}

void put_animations(const StudioModel& model, bool in_place, ByteSink& sink)
{
    const size_t bone_count = model.bones.size();
    std::vector<Float3> bind_positions;
    std::vector<Quaternion> bind_rotations, previous;
    std::vector<float> times;
    for (const Sequence& seq : model.sequences) {
        SequenceKeys keys{&seq, seq.positions.data(), seq.rotations.data(), bone_count, frame_count(seq), -1};
        if (seq.positions.size() < keys.frames * bone_count || seq.rotations.size() < keys.frames * bone_count) {
            if (bind_positions.empty()) bind_values(model, bind_positions, bind_rotations);
            keys.positions = bind_positions.data();  // a sequence without all its frames repeats the bind values
            keys.rotations = bind_rotations.data();
            keys.stride    = 0;
        }
        if (in_place && seq.motion_bone >= 0 && static_cast<size_t>(seq.motion_bone) < bone_count &&
            bone_parent(model, static_cast<size_t>(seq.motion_bone)) < 0)
            keys.held_bone = seq.motion_bone;

        times.resize(keys.frames);
        for (size_t f = 0; f < keys.frames; ++f) times[f] = key_time(seq, f);
        begin_view_data(sink);
        put_floats(sink, times.data(), times.size());
        put_bone_keys(sink, keys, bone_count, previous);
    }
}
