// catalog_tree.h - a large synthetic models tree for the catalog walk: main
// models with texture and sequence-group files, lone companion names,
// upper-case extensions, files that are not models, folders nested three
// deep, spread over the three game folders. The files hold one zero byte
// (no model loads); the walk only looks at names and kinds.
//
// Entry point: write_catalog_tree.
#pragma once

#include <string>

// Writes about `files` files below root/<game folder>/models (root must
// exist); returns the number written, or -1 when a file or folder cannot
// be made.
int write_catalog_tree(const std::string& root, int files);
