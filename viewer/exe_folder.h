// exe_folder.h - the running program's folder.
#pragma once

#include <filesystem>

std::filesystem::path get_exe_folder();
