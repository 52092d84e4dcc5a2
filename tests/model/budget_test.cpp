// Tests of the memory budget rule (model/budget.h).
#include "model/budget.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    uint64_t held;
    uint64_t more;
    bool fits;
};

TEST(Budget, FitsBudgetTable)
{
    const uint64_t B      = MEMORY_BUDGET;
    const uint64_t MAX    = ~static_cast<uint64_t>(0);
    const FitCase cases[] = {
        {0, 0, true},         {0, B, true},  // exactly the budget
        {0, B + 1, false},    {B, 0, true},
        {B, 1, false},        {B - 1, 1, true},
        {B + 1, 0, false},  // already past it
        {B / 2, B / 2, true}, {B / 2 + 1, B / 2, false},
        {1, MAX, false},  // a sum that would wrap around
        {MAX, 1, false},      {MAX, MAX, false},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(fits_budget(c.held, c.more), c.fits) << "held " << c.held << " more " << c.more;
}

TEST(Budget, IsOneGibibyteInReleaseBuilds) { EXPECT_EQ(MEMORY_BUDGET, static_cast<uint64_t>(1) << 30); }

}  // namespace
