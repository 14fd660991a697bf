// Status, temperature and log-book answers, worked out by hand from the
// telegram layouts (55 AA LEN ADDR CMD HCHK [data DCHK] in, AA 55 LEN ADDR CMD
// STATUS [data] CHK out) and the description below.
#include "tests/tools/headend-sim/pty_fixture.h"

#include "tools/headend-sim/description.h"

namespace {

const char* kHeadEnd = R"(
unit 1 model=0x6005 temperature=30,45 fault=0x02
  card 1 type=0x81 status=2,0
  log 0xCF0D8A6F 1
  log 0xD6D81234 0x43 1 2 3
  card 2 type=0x70 notready=1
  card 3 type=0x70 status=0,0x11
splitter 31 temperature=40,60 status=5 currents=0,0,30
)";

using StatusAnswersTest = PtyFixture;

TEST_F(StatusAnswersTest, StatusAndTemperatures) {
    Start(kHeadEnd);
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        // Two bytes per slot (slot 2 empty, slot 3 0x00 0x11), then the fault byte 2.
        {"55 AA 03 01 F2 0A", "AA 55 15 01 F2 00 02 00 00 00 00 11 00 00 00 00 00 00 00 00 00 00 02 E3"},
        {"55 AA 03 01 F4 08", "AA 55 07 01 F4 00 1E 00 2D B9"},
        {"55 AA 03 1F F2 EC", "AA 55 05 1F F2 00 05 E5"},
        // Temperatures at 0 and 2 beside the currents at 5, 8 and 10.
        {"55 AA 03 1F F4 EA", "AA 55 0F 1F F4 00 28 00 3C 00 00 00 00 00 00 00 1E 5C"},
    };
    for (const auto& c : cases) {
        const QByteArray answer = Bytes(c.answer);
        EXPECT_EQ(Exchange(Bytes(c.request), int(answer.size())), answer) << c.request;
    }
}

TEST_F(StatusAnswersTest, LogBookTwoEntriesPerIndexThenErased) {
    Start(kHeadEnd);
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        // Index 0: both entries, stamps high byte first.
        {"55 AA 09 01 E7 0F 01 03 70 00 00 8C",
         "AA 55 19 01 E7 00 01 12 70 00 00 CF 0D 8A 6F 01 00 00 00 D6 D8 12 34 43 01 02 03 69"},
        // Index 1 is past the end: zero entries.
        {"55 AA 09 01 E7 0F 01 03 70 00 01 8B",
         "AA 55 19 01 E7 00 01 12 70 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7B"},
        // Slot 2 has no data ready once: the index and a single 0.
        {"55 AA 09 01 E7 0F 02 03 70 00 00 8B", "AA 55 0A 01 E7 00 02 03 70 00 00 00 99"},
        // Index 0x8000 erases; afterwards index 0 holds nothing.
        {"55 AA 09 01 E7 0F 01 03 70 80 00 0C", "AA 55 09 01 E7 00 01 02 70 80 00 1C"},
        {"55 AA 09 01 E7 0F 01 03 70 00 00 8C",
         "AA 55 19 01 E7 00 01 12 70 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7C"},
    };
    for (const auto& c : cases) {
        const QByteArray answer = Bytes(c.answer);
        EXPECT_EQ(Exchange(Bytes(c.request), int(answer.size())), answer) << c.request;
    }
}

TEST(StatusDescriptionTest, LogLinesNeedACardAndAStamp) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"unit 1 model=0x6005\nlog 5 1\n", "line 2: a log line belongs below a card line"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nlog 5\n", "line 3: log takes STAMP EVENT [P1 [P2 [P3]]]"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nlog 0x1FFFFFFFF 1\n",
         "line 3: the time stamp is a 32-bit number"},
        {"splitter 31 temperature=40\n", "line 1: temperature= takes two bytes, as in 21,0x40"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(headend_sim::ParseDescription(QString::fromLatin1(c.text), &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

} // namespace
