// Placeholder: replaced by the studio model reader.
#include "studio_reader.h"
bool use_game_materials = true;
bool load_studio_model(StudioModel& model, const std::string& path, bool) { model.path = path; model.error = "cannot read " + path; return false; }
bool read_whole_file(const std::string&, std::vector<uint8_t>&) { return false; }
std::string strip_extension(const std::string& path) { return path; }
int resolve_skin_texture(const StudioModel&, int, int) { return -1; }
bool looks_like_sphere(const StudioModel&) { return false; }
void angles_to_quaternion(Quaternion& out, const Float3&) { out = Quaternion(); }
