// gltf.h - glTF 2.0 binary (.glb) export of a studio model.
#pragma once

#include "studio_model.h"

#include <string>
#include <vector>

// True when the whole file was written; on failure *error (when given) says
// why. The export's own lists count against the memory budget on top of the
// model and `held` bytes that the caller keeps meanwhile.
bool export_glb(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                const std::string& path, std::string* error, bool in_place, uint64_t held = 0);

// JSON string literal of a stored name.
std::string quote_json_string(const std::string& text);
