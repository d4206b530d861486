// The Random shape's minimum spread of LFO pairs, four rows in lanes against the scalar form.

#include <gtest/gtest.h>

#include "processor/RandomSpreadLanes.h"

#include <cmath>
#include <vector>

namespace
{
// enforceMinimumSpread on both pairs of each of n rows of phase outputs (0 and 1 with `front` and
// `direction`, 2 and 3 with `back` and -`direction`), four rows at a time in lanes.
void spreadPhaseRows (float (*rows)[numLfoPhases], int n, float front, float back, float direction) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        FloatLanes4 q[numLfoPhases];
        for (int j = 0; j < 4; ++j)
            q[j] = FloatLanes4::load_unaligned (rows[k + j]);
        transposeLanes (q[0], q[1], q[2], q[3]);
        enforceMinimumSpreadInLanes (q[0], q[1], front, direction);
        enforceMinimumSpreadInLanes (q[2], q[3], back, -direction);
        transposeLanes (q[0], q[1], q[2], q[3]);
        for (int j = 0; j < 4; ++j)
            q[j].store_unaligned (rows[k + j]);
    }
    for (; k < n; ++k)
    {
        enforceMinimumSpread (rows[k][0], rows[k][1], front, direction);
        enforceMinimumSpread (rows[k][2], rows[k][3], back, -direction);
    }
}

struct SpreadCase
{
    const char* name;
    float front, back, direction;
    std::vector<std::array<float, 4>> rows;
};

// Rows mixing pairs far apart, coincident, just inside and just outside the minimum, pushed past
// +-1, and one row count that leaves a tail of single rows.
const SpreadCase spreadCases[] {
    { "all_apart", 0.22f, 0.15f, 1.0f,
      { { -0.8f, 0.6f, 0.5f, -0.4f }, { 0.9f, -0.9f, -0.1f, 0.3f }, { 0.3f, 0.0f, 0.6f, 0.2f }, { -0.5f, 0.5f, 0.0f, 0.9f } } },
    { "coincident_both_directions", 0.22f, 0.15f, -1.0f,
      { { 0.1f, 0.1f, -0.3f, -0.3f }, { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.5f, 0.50005f, -0.2f, -0.20005f }, { -0.7f, -0.7f, 0.7f, 0.7f } } },
    { "just_inside_and_outside", 0.22f, 0.15f, 1.0f,
      { { 0.0f, 0.22f, 0.0f, 0.15f }, { 0.0f, 0.2199f, 0.0f, 0.1499f }, { 0.3f, 0.1f, -0.3f, -0.2f }, { -0.11f, 0.11f, 0.075f, -0.075f } } },
    { "pushed_past_the_edges", 0.22f, 0.15f, 1.0f,
      { { 0.99f, 0.95f, -0.98f, -0.97f }, { -1.0f, -0.9f, 1.0f, 1.0f }, { 0.95f, 1.0f, -1.0f, -0.95f }, { 1.0f, 1.0f, -1.0f, -1.0f } } },
    { "mixed_with_tail", 0.22f, 0.15f, -1.0f,
      { { 0.2f, 0.21f, 0.4f, -0.4f }, { 0.6f, -0.6f, 0.31f, 0.3f }, { -0.95f, -0.99f, 0.0f, 0.05f }, { 0.4f, 0.4f, 0.9f, 0.8f },
        { 0.05f, -0.05f, 0.5f, 0.52f }, { 0.7f, 0.7f, 0.0f, 0.0f }, { -0.3f, 0.3f, 0.99f, 0.98f } } },
};

TEST (RandomSpreadLanes, RowsInLanesMatchTheScalarSpreadRowByRow)
{
#if defined(__FMA__)
    constexpr float bound = 1.0e-6f; // fused multiply-adds round the moved pair differently
#else
    constexpr float bound = 0.0f;
#endif
    for (const auto& c : spreadCases)
    {
        SCOPED_TRACE (c.name);
        const int n = (int) c.rows.size();
        float lanes[8][4];
        std::vector<std::array<float, 4>> scalar = c.rows;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 4; ++i)
                lanes[k][i] = c.rows[(size_t) k][(size_t) i];
        spreadPhaseRows (lanes, n, c.front, c.back, c.direction);
        for (auto& row : scalar)
        {
            enforceMinimumSpread (row[0], row[1], c.front, c.direction);
            enforceMinimumSpread (row[2], row[3], c.back, -c.direction);
        }
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (lanes[k][i], scalar[(size_t) k][(size_t) i], bound) << "row " << k << " phase " << i;
    }
}

TEST (RandomSpreadLanes, SpreadRowsKeepTheirMinimumDistanceInsideTheRange)
{
    float rows[4][4] { { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, -1.0f, -1.0f }, { 0.3f, 0.31f, -0.5f, -0.49f },
                       { -0.99f, -1.0f, 0.98f, 1.0f } };
    spreadPhaseRows (rows, 4, 0.22f, 0.15f, 1.0f);
    for (const auto& row : rows)
    {
        EXPECT_GE (std::abs (row[0] - row[1]), 0.22f - 1.0e-6f);
        EXPECT_GE (std::abs (row[2] - row[3]), 0.15f - 1.0e-6f);
        for (float v : row)
        {
            EXPECT_LE (v, 1.0f);
            EXPECT_GE (v, -1.0f);
        }
    }
}
} // namespace
