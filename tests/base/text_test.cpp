// text_test.cpp - the UTF-8 check and lower-casing.
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Text, Utf8Check)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9", true},       // two bytes
        {"\xE2\x82\xAC", true},      // three bytes
        {"\xF0\x9F\x8E\xB5", true},  // four bytes
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\x80", false},             // stray continuation
        {"\xC3", false},             // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},  // overlong
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five-byte form
        {"ok\xC3(", false},               // bad continuation
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Text, LowerCopyTouchesAsciiLettersOnly)
{
    EXPECT_EQ(lower_copy("Models/Gear/Helmet2.MDL"), "models/gear/helmet2.mdl");
    EXPECT_EQ(lower_copy(""), "");
    const std::string high = "\xC3\x89\xFF";  // bytes above 0x7F pass through
    EXPECT_EQ(lower_copy(high), high);
    const std::string with_nul("A\0B", 3);
    EXPECT_EQ(lower_copy(with_nul), std::string("a\0b", 3));
}
