// Placeholder: replaced by the DDS decoder.
#include "dds.h"
std::string find_dds_for_texture(const std::string&, const std::string&) { return std::string(); }
bool load_dds_into_texture(const std::string&, Texture&) { return false; }
