// Placeholder: replaced by the program-folder query.
#include "exe_folder.h"
std::filesystem::path get_exe_folder() { return std::filesystem::current_path(); }
