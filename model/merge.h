// merge.h - merging gear part models into a character model.
#pragma once

#include "studio_model.h"

#include <cstdint>
#include <vector>

// out becomes base merged with the parts (null entries passed over). False,
// with out left as it was, when the merged model would not fit the memory
// budget on top of `held` bytes that the caller keeps meanwhile.
bool merge_part_models(StudioModel& out, const StudioModel& base, const std::vector<const StudioModel*>& parts,
                       uint64_t held = 0);

// Bytes that merge_part_models(base, parts) will hold (an upper bound:
// shared part textures count once per part), worked out before merging.
uint64_t merged_model_bytes(const StudioModel& base, const std::vector<const StudioModel*>& parts);
