// budget.cpp - the budget rule (budget.h). Entry point: fits_budget.
#include "budget.h"

bool fits_budget(uint64_t held, uint64_t more)
{
    return held <= MEMORY_BUDGET && more <= MEMORY_BUDGET - held;
}
