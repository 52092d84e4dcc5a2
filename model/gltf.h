// gltf.h - glTF 2.0 binary (.glb) export of a studio model.
#pragma once

#include "studio_model.h"

#include <string>
#include <vector>

// The choices of one export. The defaults export a whole model plainly: no
// body choices listed (the first submodel of every body part), skin family 0,
// root motion held in place.
struct ExportOptions {
    std::vector<int32_t> body_choices;  // chosen submodel per body part; past the list 0, negative: left out
    int32_t skin  = 0;                  // skin family row through which the meshes find their textures
    bool in_place = true;               // false: the animations keep the root motion
    uint64_t held = 0;                  // bytes the caller keeps meanwhile, counted against the memory budget
};

// The GLB container's length fields are 32-bit: no file may be longer.
constexpr uint64_t GLB_MAX_FILE_BYTES = 0xFFFFFFFFull;

// True when the whole file was written; on failure *error (when given) says
// why. The export's own lists count against the memory budget on top of the
// model and `held` bytes that the caller keeps meanwhile.
bool export_glb(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                const std::string& path, std::string* error, bool in_place, uint64_t held = 0);
// The same with the choices in one record. A file that would pass
// GLB_MAX_FILE_BYTES fails with the "cannot write" text like any other
// write; *detail (when given) then receives the real cause.
bool export_glb(const StudioModel& model, const ExportOptions& options, const std::string& path, std::string* error,
                std::string* detail = nullptr);

// The cause behind "cannot write" when a file of `file_bytes` passes the GLB
// size limit; empty when it fits.
std::string glb_size_limit_detail(uint64_t file_bytes);

// JSON string literal of a stored name.
std::string quote_json_string(const std::string& text);
