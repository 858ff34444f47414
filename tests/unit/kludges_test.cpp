// The control lines the tracker writes.
#include "common/kludges.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(WrittenControlLines, ExactBytes) {
    common::FidoAddress dest{1, 234, 56, 7}, orig{2, 5020, 999, 0};
    // The INTL line leaves the point out: 1:234/56.7 is written as 1:234/56.
    EXPECT_EQ(common::intlLine(dest, orig), "\x01INTL 1:234/56 2:5020/999\r");
    // Point 0 gives no line at all, not a line with a 0.
    EXPECT_EQ(common::fmptLine(0), "");
    // The control byte is octal here because F is a hex digit: "\x01F" would be read as one longer
    // escape.
    EXPECT_EQ(common::fmptLine(3), "\001FMPT 3\r");
    EXPECT_EQ(common::toptLine(0), "");
    EXPECT_EQ(common::toptLine(65535), "\x01TOPT 65535\r");
    // The point shows only when it is not 0, and the serial is padded to eight lower-case hex
    // digits.
    EXPECT_EQ(common::msgidLine(dest, "@fidonet", 0x00ABCDEF),
              "\x01MSGID: 1:234/56.7@fidonet 00abcdef\r");
    EXPECT_EQ(common::msgidLine(orig, "", 0xFFFFFFFF), "\x01MSGID: 2:5020/999 ffffffff\r");
}

TEST(WrittenControlLines, ViaLineOfLocalTime) {
    std::tm t{};
    t.tm_year = 2001 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 3;
    t.tm_sec = 7;
    // The offset text follows UTC as given; an empty one adds nothing.
    EXPECT_EQ(common::viaLine("2:240/100", t, "+3"),
              "\x01Via 2:240/100 @20010105.090307.UTC+3 Pelorin 3.07/386\r");
    EXPECT_EQ(common::viaLine("1:2/3.4@fidonet", t, ""),
              "\x01Via 1:2/3.4@fidonet @20010105.090307.UTC Pelorin 3.07/386\r");
    t.tm_year = 12345 - 1900;  // past four digits: as printf writes it
    t.tm_sec = 60;             // a leap second
    EXPECT_EQ(common::viaLine("2:240/100", t, ""),
              "\x01Via 2:240/100 @123450105.090360.UTC Pelorin 3.07/386\r");
}

}  // namespace
