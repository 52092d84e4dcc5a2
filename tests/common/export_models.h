// export_models.h - synthetic studio models made to exercise every path of
// the glTF export: many sequences of odd lengths and rates, in-place and
// root-motion cases, rotations that repeat and cross hemispheres, textures
// of odd sizes with every material flag (one without pixels, one unused),
// several body parts and submodels, a skin table with three families.
//
// Entry points: make_varied_model_desc, VARIED_EXPORT_CASES.
#pragma once

#include "tests/common/studio_writer.h"

#include <cstdint>
#include <vector>

// About 3k triangles, 24 bones (two roots), 14 sequences (1 to 300 frames,
// some in group files), 8 textures from 1 x 1 to 257 x 129 texels.
StudioDesc make_varied_model_desc();

// The export choices that together reach every submodel, skin family and
// in-place setting of the varied model.
struct ExportChoice {
    const char* name;
    std::vector<int32_t> body_choices;
    int32_t skin;
    bool in_place;
};
extern const std::vector<ExportChoice> VARIED_EXPORT_CASES;
