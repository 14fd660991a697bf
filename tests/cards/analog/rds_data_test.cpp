// The RDS codec: PI code and RDS word from the dialog's entries and back,
// and where the program service name lands in the card record.
#include "cards/analog/rds_infomationen_dlg.h"
#include "project/project_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RdsDataTest, PiCodeFromCountryRangeAndReference) {
    const struct {
        int country, range, reference;
        uint16_t pi;
    } cases[] = {
        {0, 0, 1, 0x1001},     // (1) Deutschland, Lokal
        {12, 1, 243, 0xD1F3},  // (13) Deutschland, International
        {14, 15, 255, 0xFFFF}, // (15) Frankreich, Regional (12)
        {1, 2, 17, 0x2211},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rds::ComposePi({c.country, c.range, c.reference}), c.pi) << c.pi;
        const rds::PiParts back = rds::SplitPi(c.pi);
        EXPECT_EQ(back.country, c.country) << c.pi;
        EXPECT_EQ(back.range, c.range) << c.pi;
        EXPECT_EQ(back.reference, c.reference) << c.pi;
    }
    // Below 0x2000 the first country; a reference of 0 shows as 1.
    const rds::PiParts low = rds::SplitPi(0x0300);
    EXPECT_EQ(low.country, 0);
    EXPECT_EQ(low.range, 3);
    EXPECT_EQ(low.reference, 1);
}

TEST(RdsDataTest, RdsWordKeepsAlarmAndMusicSpeech) {
    EXPECT_EQ(rds::ComposeWord(true, rds::kAlarmEntry, 1, false), 0x07E0) << "Alarm is PTY 31, no M/S bit";
    EXPECT_EQ(rds::ComposeWord(false, 10, 1, true), 0x0150);
    EXPECT_EQ(rds::PtyEntry(0x07E0), rds::kAlarmEntry);
    EXPECT_EQ(rds::PtyEntry(0x0540), 10);
}

// Channel layout: an empty PS stays empty, "ABC" gets five blanks. Outputs
// of the multi-output cards: eight PS characters, the extension in bytes
// 8-15 and the next output's name untouched.
TEST(RdsDataTest, ServiceNameFieldsStayInsideTheirOutput) {
    project::CardRecord card{};
    const rds::Places a = rds::PlacesOf(0x51, 0, 0);
    EXPECT_EQ(a.ps, 915);
    rds::StorePs(card, a, false, QString(), false, QString());
    EXPECT_EQ(card.bytes()[915], 0);
    rds::StorePs(card, a, false, QStringLiteral("ABC"), false, QString());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes() + 915), 9), QByteArray("ABC     \0", 9));
    EXPECT_EQ(rds::PlacesOf(0xDA, 1, 0).ps, 1020);

    const rds::Places out7 = rds::PlacesOf(0x80, 0, 6);
    EXPECT_EQ(out7.ps, 852 + 6 * 21);
    EXPECT_EQ(out7.sources, 786 + 12);
    std::memcpy(card.bytes() + 852 + 7 * 21, "NEXT", 4);
    const struct {
        const char* ps;
        const char* extension;
        const char* field; // 21 bytes
    } cases[] = {
        {"ABCDEFGHIJKL", "XYZ", "ABCDEFGHXYZ     \0\0\0\0\0"},
        {"", "", "               \0\0\0\0\0\0"}, // an empty extension gives seven blanks
        {"RADIO", "12345678", "RADIO   12345678\0\0\0\0\0"},
    };
    for (const auto& c : cases) {
        rds::StorePs(card, out7, true, QString::fromLatin1(c.ps), true, QString::fromLatin1(c.extension));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes() + out7.ps), 21),
                  QByteArray(c.field, 21))
            << c.ps;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes() + 852 + 7 * 21), 4), "NEXT");
    }
}

} // namespace
