// Placeholder: replaced by the glTF exporter.
#include "gltf.h"
bool export_glb(const StudioModel&, const std::vector<int32_t>&, int32_t, const std::string& path, std::string* error, bool) { if (error) *error = "cannot write " + path; return false; }
std::string quote_json_string(const std::string& text) { return "\"" + text + "\""; }
