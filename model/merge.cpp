// Placeholder: replaced by the part merger.
#include "merge.h"
void merge_part_models(StudioModel& out, const StudioModel& base, const std::vector<const StudioModel*>&) { out = base; }
