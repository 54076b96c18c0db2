// Values as text in their units and typed text back, as CLAP and VST3 hosts show and edit them.
#include "ParameterText.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace zk::plugin::test {
namespace {

std::string text(uint32_t id, double value) {
    char out[32];
    formatValue(id, value, out, sizeof out);
    return out;
}

TEST(ParameterText, KnobsInPlainNumbersAndTheMeterInDecibels) {
    EXPECT_EQ(text(0, 2.5), "2.50");
    EXPECT_EQ(text(3, 8), "8.00");
    EXPECT_EQ(text(4, -12.34), "-12.3 dB");
    char tiny[4];
    EXPECT_EQ(formatValue(4, -12.34, tiny, sizeof tiny), 3u); // cut, still terminated
    EXPECT_EQ(std::string(tiny), "-12");
    EXPECT_EQ(formatValue(99, 1, tiny, sizeof tiny), 0u);
}

TEST(ParameterText, TypedTextReadsBackClampedOrNotAtAll) {
    const struct {
        uint32_t id;
        const char* typed;
        std::optional<double> value;
    } cases[] = {
        {0, "2.5", 2.5},
        {0, " 3 ", 3},
        {0, "+1.25", 1.25},
        {0, "99", 6},
        {2, "-1", 0},
        {4, "-6 dB", -6},
        {4, "-6dB", -6},
        {4, "-6 DB", -6},
        {4, "-99", -20},
        {0, "", std::nullopt},
        {0, "abc", std::nullopt},
        {0, "1e3", std::nullopt},
        {0, "0x10", std::nullopt},
        {0, "2 dB", std::nullopt},
        {0, "nan", std::nullopt},
        {7, "1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseValue(c.id, c.typed), c.value) << c.id << " '" << c.typed << "'";
}

TEST(ParameterText, WhatIsShownReadsBack) {
    for (uint32_t id = 0; id < kParamCount; ++id)
        for (const double v : {0.0, 1.5, 2.25, 5.0}) {
            const double shown = kParams[id].isMeter() ? -v : v;
            const auto back = parseValue(id, text(id, shown));
            ASSERT_TRUE(back) << id;
            EXPECT_NEAR(*back, shown, 0.05) << id;
        }
}

} // namespace
} // namespace zk::plugin::test
