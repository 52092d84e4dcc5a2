// budget.h - the one memory budget of the studio model library and the
// viewer. Every list that grows from what a file says (the loaded model,
// DDS and material textures, colour sets, merged gear, the export's buffers,
// the renderer's draw lists) asks fits_budget before it grows.
//
// Entry points: MEMORY_BUDGET, fits_budget, studio_model_bytes, whole_mib.
//
// `held` is what the caller already holds for the same work (the model an
// export or merge is built from, the other models in memory at the same
// time); `more` is what the next step will add. Both are byte counts worked
// out from sizes before anything is allocated.
#pragma once

#include <cstdint>

struct StudioModel;

// Every real model, export and draw list needs far less; a crafted file
// (shared lists, counts at their limits) could ask for terabytes. The
// fuzzing build sets a smaller one.
#ifndef MEMORY_BUDGET_BYTES
#define MEMORY_BUDGET_BYTES (static_cast<uint64_t>(1) << 30)
#endif
constexpr uint64_t MEMORY_BUDGET = MEMORY_BUDGET_BYTES;

// True when `held` + `more` bytes stay within MEMORY_BUDGET (no wrap-around).
bool fits_budget(uint64_t held, uint64_t more);

// Bytes that a model's lists hold (sizes, not capacities), records included.
uint64_t studio_model_bytes(const StudioModel& model);

// Bytes in MiB, rounded up, for the messages that name a size.
uint64_t whole_mib(uint64_t bytes);
