// merge.h - merging gear part models into a character model.
#pragma once

#include "studio_model.h"

#include <vector>

// out becomes base merged with the parts (null entries passed over).
void merge_part_models(StudioModel& out, const StudioModel& base,
                       const std::vector<const StudioModel*>& parts);
