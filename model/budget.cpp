// budget.cpp - the budget rule (budget.h). Entry points: fits_budget, whole_mib.
#include "budget.h"

bool fits_budget(uint64_t held, uint64_t more) { return held <= MEMORY_BUDGET && more <= MEMORY_BUDGET - held; }

uint64_t whole_mib(uint64_t bytes)
{
    return bytes / (static_cast<uint64_t>(1) << 20) + (bytes % (static_cast<uint64_t>(1) << 20) != 0 ? 1 : 0);
}
