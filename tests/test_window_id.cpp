// Window ids as users type them, from what xwininfo and xdotool print.
#include "x11/window_id.h"

#include <gtest/gtest.h>

TEST(WindowId, DecimalAndHexadecimalAreReadAndTheRestRefused)
{
    const struct
    {
        const char* text;
        std::optional<uint32_t> id;
    } cases[] = {
        {"56623107", 56623107u},        // xdotool
        {"0x3600003", 0x3600003u},      // xwininfo
        {"0X3600003", 0x3600003u},
        {"0x3a0000F", 0x3a0000fu},
        {"4294967295", 4294967295u},    // 32 bits at most
        {"0xffffffff", 0xffffffffu},
        {"4294967296", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0", std::nullopt},            // no window
        {"0x0", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12abc", std::nullopt},        // hexadecimal needs its 0x
        {"0x12g", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWindowId(c.text), c.id);
    }
    EXPECT_EQ(WindowIdText(0x3600003), "0x3600003");
    EXPECT_EQ(ParseWindowId(WindowIdText(0xffffffffu)), 0xffffffffu);
}
