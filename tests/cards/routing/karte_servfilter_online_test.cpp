// The online routing of the service-filter cards against simulated cards.
#include "tests/cards/routing/karte_servfilter_online_fixture.h"

#include "project/card_record_fields.h"
#include "tests/support/message_boxes.h"
#include "widgets/clabel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

// Read, tick on both outputs of a 0xF9, Program card: the service-filter
// items of the parameter message, worked out by hand (numbers big-endian),
// and the service names of both channels.
TEST_F(ServFilterOnlineTest, TicksOfBothOutputsBecomeTheServiceFilterItems) {
    Open(0, [&](cards::CardSheet& s) {
        Karte_ServFilter_Online* online = ReadStreams(s);
        EXPECT_EQ(online->Outputs()->Tabs()->tabText(0), QStringLiteral("Output A"));
        Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
        EXPECT_EQ(a->ServiceGroup()->title(), QStringLiteral("Service selection (Pass-Filter-Mode)"));
        Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), true);
        // On this type a stream of a passed service can be dropped.
        Tick(a, ItemWithText(a->PassList(), QStringLiteral("(0x0103)")), false);

        Karte_ServFilter_Online_Routing* b = ShowOutput(online, 1);
        ASSERT_EQ(b->PassList()->topLevelItemCount(), 1);
        QTreeWidgetItem* root = b->PassList()->topLevelItem(0);
        EXPECT_EQ(root->text(0), QStringLiteral("TS-ID:0x0402   ON-ID:0x0001")) << "input B only";
        EXPECT_EQ(root->childCount(), 1);
        Tick(b, root, true); // drop-filter mode: everything passes
        EXPECT_NE(ItemWithText(b->OutputTree(), QStringLiteral("0x2B66 - Radio")), nullptr);
        Render(&s, QStringLiteral("servfilter_online_output_b"));
        ShowOutput(online, 0);
        Render(&s, QStringLiteral("servfilter_online_output_a"));
        s.ProgramButton()->click();
        // The names are the sheet's own: no telegram carries them.
        EXPECT_STREQ(reinterpret_cast<const char*>(Card(0, 0).bytes() + 46), "Das Erste");
        EXPECT_STREQ(reinterpret_cast<const char*>(Card(0, 0).bytes() + 852), "Radio");
        s.reject();
    });
    const QByteArray message = Simulated(0).lastParameterMessage;
    // Pass mode, Das Erste with its PCR (bit 7), video (2, 0) and German audio (4, 0).
    EXPECT_EQ(MessageItem(message, 129, 1, 1).toHex(' '),
              QByteArray("01 01 00 04 01 00 01 01 6d ca 82 02 00 04 00"));
    EXPECT_EQ(MessageItem(message, 129, 1, 2).toHex(' '), QByteArray("01 02 00 00 00 00 00 00"));
    EXPECT_EQ(MessageItem(message, 129, 2, 2).toHex(' '), QByteArray("02 02 01 04 02 00 01 00"));
    EXPECT_EQ(MessageItem(message, 129, 2, 1).toHex(' '), QByteArray("02 01 00 00 00 00 00 00"));
}

// Only types that filter parts of services let a stream of a passed service
// go; the others refuse and put the tick back.
TEST_F(ServFilterOnlineTest, DroppingOneStreamByType) {
    struct Case {
        int slot;
        bool refused;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.slot);
        testing_support::ScriptedMessageBoxes boxes;
        if (c.refused)
            boxes.Expect(QStringLiteral("This card type cannot drop or pass parts of services!"),
                         platform::IDOK, QStringLiteral("Information"));
        Open(c.slot, [&](cards::CardSheet& s) {
            Karte_ServFilter_Online* online = ReadStreams(s);
            Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), true);
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("(0x0102)")), false);
            EXPECT_EQ(ItemWithText(a->PassList(), QStringLiteral("(0x0102)"))->checkState(0),
                      c.refused ? Qt::Checked : Qt::Unchecked);
            EXPECT_EQ(ItemWithText(a->OutputTree(), QStringLiteral("(0x0102)")) != nullptr, c.refused);
            s.reject();
        });
        boxes.Verify();
    }
}

// Unticking a service with a remapped PID asks whether the PID remaps go: yes
// ends them in the TS PID list, no keeps them. A SID remap ends either way and
// leaves the service's text.
TEST_F(ServFilterOnlineTest, UntickingAServiceAsksAboutItsPidRemaps) {
    PidRemapTable& remaps = PidRemap(Extended(0, 0), 1, 1);
    remaps.count = 1;
    remaps.pairs[0][0] = 0x0102;
    remaps.pairs[0][1] = 0x0902;
    for (const int answer : {platform::IDYES, platform::IDNO}) {
        SCOPED_TRACE(answer == platform::IDYES ? "yes" : "no");
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Delete PID-Remappings set for this service?"), answer,
                     QStringLiteral("PID-Remapping"));
        Open(0, [&](cards::CardSheet& s) {
            Karte_ServFilter_Online* online = ReadStreams(s);
            Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
            routing::OnlineServiceEntry& e = routing::g_streamInfo[0][0].services[0];
            ASSERT_EQ(e.pids[3].pid, 0x0102);
            EXPECT_EQ(e.pids[3].remapped, 1u) << "from the PID remap table";
            e.sidRemapped = 1;
            e.newSid = 0x0010;
            // A remap of the PID in the TS PID list (this card reports none).
            routing::OnlineTsPidList& ts = routing::g_tsPids[0][0];
            ASSERT_LT(ts.count, uint32_t(routing::kTsPids));
            routing::OnlinePidEntry* audio = &ts.entries[ts.count++];
            audio->pid = 0x0102;
            audio->remapped = 1;
            audio->newPid = 0x0902;

            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), true);
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA ==> 0x0010 - Das Erste")), false);
            EXPECT_EQ(e.sidRemapped, 0u);
            EXPECT_NE(ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), nullptr);
            EXPECT_EQ(audio->remapped, answer == platform::IDNO ? 1u : 0u);
            s.reject();
        });
        boxes.Verify();
    }
}

// An input whose frontend is off is not read, unless the TS splitter takes
// both inputs from one frontend; tabs of a 0xC4 name transport streams.
TEST_F(ServFilterOnlineTest, InputsReadByFrontendAndSplitter) {
    for (const bool splitter : {false, true}) {
        SCOPED_TRACE(splitter);
        SetWord(Extended(0, 2).bytes() + 80, 0); // input B off
        SetHardwareOptions(2, splitter ? 0x10 : 0x00);
        Open(2, [&](cards::CardSheet& s) {
            Karte_ServFilter_Online* online = ReadStreams(s);
            EXPECT_EQ(online->Outputs()->Tabs()->tabText(1), QStringLiteral("Transport stream B"));
            EXPECT_FALSE(online->OutputPage(0)->MeasurementCheck()->isVisibleTo(online));
            EXPECT_EQ(bool(routing::g_streamInfo[1][1].valid), splitter);
            s.reject();
        });
    }
}

// A card that reports more services than the table holds is read until the
// time is up; the inputs are offered for a retry, and "No" keeps what came.
TEST_F(ServFilterOnlineTest, OverfullServiceListsAreOfferedForRetry) {
    Simulated(0).faults.hostile = true;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        QStringLiteral("Reading of the service information\nof the following input channels failed:\n\n"
                       "Input channel A\nInput channel B\n\nRetry?"),
        platform::IDNO, QStringLiteral("Information"));
    Open(0, [&](cards::CardSheet& s) {
        Karte_ServFilter_Online* online = ReadStreams(s);
        EXPECT_EQ(routing::g_streamInfo[0][0].serviceCount, 129u);
        EXPECT_EQ(online->OutputPage(0)->PassList()->topLevelItem(0)->childCount(), 128);
        s.reject();
    });
    boxes.Verify();
}

// Leaving the page without stream information keeps the tables as they are.
TEST_F(ServFilterOnlineTest, StoringWithoutStreamInformationKeepsTheTables) {
    ServiceFilterTable& sf = ServiceFilter(Extended(0, 0), 1, 1);
    sf.mode = 0x03;
    sf.count = 1;
    sf.services[0].serviceId = 0x1234;
    ServiceFilter(Extended(0, 0), 1, 2).count = 1;
    std::vector<uint8_t> before(Extended(0, 0).bytes(), Extended(0, 0).bytes() + sizeof(ExtendedCardRecord));
    Open(0, [&](cards::CardSheet& s) {
        s.Tabs()->setCurrentIndex(kOnlinePage);
        s.Tabs()->setCurrentIndex(0);
        Close(s);
    });
    EXPECT_TRUE(std::equal(before.begin() + kExtServiceFiltersOffset,
                           before.begin() + kExtServiceFiltersOffset + 16 * sizeof(ServiceFilterTable),
                           Extended(0, 0).bytes() + kExtServiceFiltersOffset));
}

// Measured rates against the output's capacity: a 64-QAM output of 6900 kBd
// carries 38.153 Mbit/s; output A's stream (Das Erste and the SI PIDs of
// input A) measures 3.604 Mbit/s. A COFDM output whose stored constellation
// has no entry in the rate table shows no maximum.
TEST_F(ServFilterOnlineTest, MeasuredRatesAgainstTheOutputsCapacity) {
    struct Case {
        int slot;
        uint8_t modulation, byte44, byte45;
        const char* allowed; // nullptr: the labels stay hidden
        const char* reserve;
    };
    const Case cases[] = {
        {0, 0x30, 0x00, 0x69, "Max. valid data rate:\n38.153 Mbps", "Null packet rate:\n34.549 Mbps"},
        {1, 0x03, 0x00, 0x00, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Open(c.slot, [&](cards::CardSheet& s) {
            Karte_ServFilter_Online* online = ReadStreams(s);
            uint8_t* r = Card(0, c.slot).bytes();
            r[43] = c.modulation;
            r[44] = c.byte44;
            r[45] = c.byte45;
            Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), true);
            a->MeasurementCheck()->click();
            ASSERT_TRUE(WaitFor([&] { return online->ratesValid; }));
            EXPECT_EQ(a->OutputTree()->topLevelItem(0)->text(0),
                      QStringLiteral("TS-ID:0x0401   ON-ID:0x0001 - 3.604 Mbps"));
            EXPECT_EQ(a->AllowedLabel()->isVisibleTo(a), c.allowed != nullptr);
            EXPECT_EQ(a->ReserveLabel()->isVisibleTo(a), c.allowed != nullptr);
            EXPECT_FALSE(a->OverflowLabel()->isVisibleTo(a));
            if (c.allowed) {
                EXPECT_EQ(a->AllowedLabel()->text(), QString::fromLatin1(c.allowed));
                EXPECT_EQ(a->ReserveLabel()->text(), QString::fromLatin1(c.reserve));
            }
            if (c.slot == 0) Render(&s, QStringLiteral("servfilter_online_rates"));
            s.reject();
        });
    }
}

// The card reports new stream information: the poll shows the label; a
// re-read underlines the stream the service gained.
TEST_F(ServFilterOnlineTest, NewStreamInformationIsReportedAndMarked) {
    Open(0, [&](cards::CardSheet& s) {
        Karte_ServFilter_Online* online = ReadStreams(s);
        EXPECT_TRUE(online->pollArmed);
        online->PollNewStreamInformation();
        EXPECT_TRUE(online->NewInformationLabel()->isHidden());
        EXPECT_TRUE(online->pollArmed);

        // Das Erste gains a stream at the next status query.
        headend_sim::RouterInput::Gain& gain = Simulated(0).router->inputs[1].gain;
        gain.afterQueries = 0;
        gain.service = 0x6DCA;
        gain.component = {0x06, 0x0104, "fra", false};
        online->PollNewStreamInformation();
        EXPECT_FALSE(online->NewInformationLabel()->isHidden());
        EXPECT_FALSE(online->pollArmed);

        online->ReadButton()->click();
        EXPECT_TRUE(online->NewInformationLabel()->isHidden());
        Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
        QTreeWidgetItem* gained = ItemWithText(a->PassList(), QStringLiteral("(0x0104)"));
        ASSERT_NE(gained, nullptr);
        const auto underlined = [&](QTreeWidgetItem* item) {
            return item && item->data(0, CTreeCtrlColor::kFontRole).value<QFont>().underline();
        };
        EXPECT_TRUE(underlined(gained));
        EXPECT_TRUE(underlined(ItemWithText(a->PassList(), QStringLiteral("0x6DCA"))));
        EXPECT_FALSE(underlined(ItemWithText(a->PassList(), QStringLiteral("(0x0102)"))));
        s.reject();
    });
}

// The most an output carries, by symbol rate and constellation (QAM) or by
// the useful bit rate of the channel (COFDM); codes out of the table give none.
TEST_F(ServFilterOnlineTest, MaximumDataRateByOutputParameters) {
    struct Case {
        uint8_t type;
        int output;
        uint8_t modulation, byte44, byte45;
        bool known;
        double kbps;
    };
    const Case cases[] = {
        {0xF9, 0, 0x30, 0x00, 0x69, true, 6900.0 * 188.0 / 204.0 * 6.0}, // 64-QAM, 6900 kBd
        {0xF9, 1, 0x00, 0x00, 0x69, true, 6900.0 * 188.0 / 204.0 * 2.0}, // QPSK on output B
        {0xFB, 0, 0x02, 0x00, 0x04, true, 31668.0},                      // 64-QAM, 7/8, 1/32, 8 MHz
        {0xFB, 0, 0x00, 0x00, 0x30, true, 4976.0},                       // QPSK, 1/2, 1/4
        {0xFC, 1, 0x12, 0x00, 0x21, true, 22118.0 * 7.0 / 8.0},          // 7 MHz, 64-QAM, 2/3, 1/8
        {0xFB, 0, 0x03, 0x00, 0x00, false, 0},                           // constellation 3
        {0xFB, 0, 0x02, 0x00, 0x05, false, 0},                           // code rate 5
        {0xFB, 0, 0x42, 0x00, 0x00, false, 0},                           // bandwidth 4
    };
    currentUnit = 0;
    currentSlot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << " " << int(c.modulation));
        uint8_t* r = Card(0, 0).bytes();
        r[offsetof(CardRecord, cardType)] = c.type;
        const int base = c.output == 0 ? 43 : 845;
        r[base] = c.modulation;
        r[base + 1] = c.byte44;
        r[base + 2] = c.byte45;
        double kbps = -1;
        EXPECT_EQ(servfilter::MaximumDataRate(c.output, kbps), c.known);
        if (c.known) {
            EXPECT_NEAR(kbps, c.kbps, 1e-6);
        }
    }
}

} // namespace
} // namespace unit_test
