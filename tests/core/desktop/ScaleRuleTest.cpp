/*
 * Checks how a screen's dpi becomes a scale factor, how that factor is applied to a design size,
 * and that SetScaleValues stores the result in shared variables.
 */
#include "ScaleRule.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::scale;

namespace {

struct ScaleCase {
    const char* name;
    int dpi;
    ScaleFactor factor;
};

class ScaleRule : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleRule, GivesTheFactor)
{
    EXPECT_EQ(scaleFactorFor(GetParam().dpi), GetParam().factor);
}

// At 96 dpi, and when the dpi is 0, the factor is 1/1; the others keep 96 as denominator,
// unreduced even for 72/96.
INSTANTIATE_TEST_SUITE_P(Screens, ScaleRule, ::testing::Values(
    ScaleCase{"dpi_72",  72,  {72, 96}},
    ScaleCase{"dpi_96",  96,  {1, 1}},
    ScaleCase{"dpi_120", 120, {119, 96}},
    ScaleCase{"dpi_132", 132, {134, 96}},    // 1.5 rounds to 2
    ScaleCase{"dpi_144", 144, {148, 96}},
    ScaleCase{"dpi_156", 156, {162, 96}},    // 6.5 rounds to 6
    ScaleCase{"dpi_192", 192, {206, 96}},
    ScaleCase{"dpi_none", 0,  {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// For example, 204 * 119 / 96 = 252.875, cut to 252, plus 1 = 253.
TEST(ScaleRule, DesignSizeIsTruncatedPlusOne)
{
    EXPECT_EQ(scaleDesignSize(434, 204, scaleFactorFor(120)), (ScaledSize{538, 253}));
    EXPECT_EQ(scaleDesignSize(434, 204, scaleFactorFor(72)), (ScaledSize{326, 154}));
}

TEST(ScaleRule, ValuesFollowTheScreen)
{
    SetScaleValues(144);
    EXPECT_EQ(ScreenPixelsPerInch, 144);
    EXPECT_EQ(ScaleNum, 148);
    EXPECT_EQ(ScaleDen, 96);
    // The second call shows that nothing of the 148/96 set before remains.
    SetScaleValues(96);
    EXPECT_EQ(ScaleNum, 1);
    EXPECT_EQ(ScaleDen, 1);
}

} // namespace
