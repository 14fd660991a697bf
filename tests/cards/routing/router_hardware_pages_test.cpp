// The hardware, input and output pages: what a user sets in their controls
// lands in the record bytes of the card and of its extended record.
#include "tests/cards/routing/router_plan_fixture.h"

#include "cards/routing/karte_servfilter_pages.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>

namespace router_test {
namespace {

using testing_support::ScriptedMessageBoxes;

class RouterHardwareTest : public RouterPlanTest {};

TEST_F(RouterHardwareTest, HardwareChoicesReachTheConfigurationBytes) {
    const struct {
        const char* what;
        int tuner;
        bool picked; // the user picked the tuner entry
        int global, mode, portC, portD;
        uint8_t want[6]; // bytes 72-77
        bool inputDStays;
    } cases[] = {
        {"ASI tuners, bypasses", 1, false, 0, 0, 2, 4, {0x34, 0x34, 0, 0, 2, 4}, true},
        {"DVB-S2 picked, global, one ASI output", 0, true, 1, 0, 1, 0, {0x30, 0x30, 1, 0, 1, 0}, false},
        // The list has no entry for the multi-standard tuner: left alone, it stays.
        {"tuner untouched, global, two ASI inputs", 0, false, 1, 1, 0, 0, {0x35, 0x35, 1, 1, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SetHardware(0x35, 0, 0); // the high nibble of a multi-standard tuner is kept
        EnableInputs(0xF);
        PlanSheet& sheet = Sheet(0);
        Karte_Router_Hardware_Page* p = sheet.hardware;
        p->tunerA->setCurrentIndex(c.tuner);
        if (c.picked) Q_EMIT p->tunerA->activated(c.tuner);
        p->globalOther->setChecked(c.global);
        p->mode->setCurrentIndex(c.mode);
        // The port lists lose "Input D" with one ASI output under global processing.
        p->OnKillActive();
        p->OnSetActive();
        p->portC->setCurrentIndex(c.portC);
        p->portD->setCurrentIndex(c.portD);
        ASSERT_EQ(p->OnKillActive(), 1);
        EXPECT_EQ(0, std::memcmp(ExtBytes() + 72, c.want, 6)) << c.what;
        EXPECT_EQ(ExtBytes()[84] & 1, c.inputDStays ? 1 : 0) << c.what;
        sheet_.reset();
    }
}

TEST_F(RouterHardwareTest, GlobalProcessingHidesThePortsAndOutputsItRemoves) {
    const struct {
        uint8_t global, mode;
        bool portC, portD;
        int ports; // entries of the port lists
        bool outC, outD, inD;
    } cases[] = {
        {0, 0, true, true, 5, true, true, true},
        {1, 0, true, false, 4, true, false, false},
        {1, 1, false, false, 5, false, false, true},
    };
    for (const auto& c : cases) {
        SetHardware(0, c.global, c.mode, 3, 3);
        EnableInputs(0xF);
        PlanSheet& sheet = Sheet(0);
        EXPECT_EQ(sheet.hardware->portC->isVisibleTo(sheet.hardware), c.portC);
        EXPECT_EQ(sheet.hardware->portD->isVisibleTo(sheet.hardware), c.portD);
        EXPECT_EQ(sheet.hardware->portC->count(), c.ports);
        sheet.SetActivePage(2);
        EXPECT_EQ(sheet.output->asi[0].group->isVisibleTo(sheet.output), c.outC);
        EXPECT_EQ(sheet.output->asi[1].group->isVisibleTo(sheet.output), c.outD);
        sheet.SetActivePage(1);
        EXPECT_EQ(sheet.input->inputs[3].group->isVisibleTo(sheet.input), c.inD);
        sheet.SetActivePage(3);
        EXPECT_EQ(sheet.config->Outputs()->Count(), 2 + c.outC + c.outD);
        sheet_.reset();
    }
}

TEST_F(RouterHardwareTest, ATunerChoiceAsksForARebuildAndNoneWarns) {
    PlanSheet& sheet = Sheet(0);
    Karte_Router_Hardware_Page* p = sheet.hardware;
    p->tunerA->setCurrentIndex(1);
    Q_EMIT p->tunerA->activated(1);
    EXPECT_TRUE(p->Take(Karte_Router_Hardware_Page::kRebuild));
    EXPECT_EQ(ExtBytes()[72], 4);
    EXPECT_EQ(p->tunerB->currentIndex(), 1);

    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Please check the SID/PID-Parameter of output D!"), platform::IDOK,
                 QStringLiteral("Information!"));
    p->portD->setCurrentIndex(0);
    Q_EMIT p->portD->activated(0);
    boxes.Verify();
}

// The picture of the card's ports stands beside the labels of the two ports.
TEST_F(RouterHardwareTest, PortPictureBesideItsLabels) {
    PlanSheet& sheet = Sheet(0);
    QCoreApplication::processEvents();
    auto* picture = sheet.hardware->findChild<QLabel*>(QStringLiteral("245"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(picture->pixmap().isNull());
    const QRect shown = picture->geometry();
    for (const char* label : {"1916", "1917"}) {
        SCOPED_TRACE(label);
        auto* port = sheet.hardware->findChild<QLabel*>(QString::fromLatin1(label));
        ASSERT_EQ(port->parentWidget(), picture->parentWidget());
        EXPECT_LT(shown.right(), port->geometry().left());
        EXPECT_TRUE(shown.top() <= port->geometry().center().y() &&
                    port->geometry().center().y() <= shown.bottom());
    }
}

TEST_F(RouterHardwareTest, InputsStoreTunerAsiAndIdentifiers) {
    SetHardware(0, 0, 0);
    EnableInputs(0);
    ExtBytes()[83] = 0x80; // a stray bit of input C's word
    ExtBytes()[84] = 0x0D; // input D: on, with search-mode bits an ASI input has not
    PlanSheet& sheet = Sheet(1);
    Karte_Router_Page* p = sheet.input;
    auto& a = p->inputs[0];
    a.active->setChecked(true);
    a.frequency->setText(QStringLiteral("1234"));
    a.symbolRate->setText(QStringLiteral("27,5"));
    a.searchMode->setCurrentIndex(2);
    a.tsId->setText(QStringLiteral("1025"));
    a.onId->setText(QStringLiteral("1"));
    auto& c = p->inputs[2];
    c.active->setChecked(true);
    c.lock->setChecked(true);
    c.packetEdit->setText(QStringLiteral("Packet C"));
    c.tsId->setText(QStringLiteral("300"));
    ASSERT_EQ(p->OnKillActive(), 1);
    EXPECT_EQ(CardBytes()[27], 0x34); // 1234 MHz, low pair first
    EXPECT_EQ(CardBytes()[28], 0x12);
    EXPECT_EQ(CardBytes()[40], 0x50); // 27,50 MS/s
    EXPECT_EQ(CardBytes()[41], 0x27);
    EXPECT_EQ(CardBytes()[42], 0);   // Viterbi auto
    EXPECT_EQ(ExtBytes()[78], 0x09); // search mode DVB-S2, active
    EXPECT_EQ(CardBytes()[244] | CardBytes()[245] << 8, 1025);
    EXPECT_EQ(CardBytes()[246], 1);
    EXPECT_EQ(ExtBytes()[82], 0x03); // input C active and locked
    EXPECT_EQ(ExtBytes()[83], 0x00);
    EXPECT_EQ(ExtBytes()[84], 0x01); // input D: on, as shown
    EXPECT_STREQ(reinterpret_cast<const char*>(ExtBytes() + 142), "Packet C");
    EXPECT_EQ(ExtBytes()[166] | ExtBytes()[167] << 8, 300);

    // ASI tuners: the program packet is typed; the word is rewritten.
    sheet_.reset();
    SetHardware(4, 0, 0);
    PlanSheet& asi = Sheet(1);
    EXPECT_FALSE(asi.input->inputs[1].frequency->isVisibleTo(asi.input));
    asi.input->inputs[1].packetEdit->setText(QStringLiteral("Packet B"));
    asi.input->inputs[1].active->setChecked(true);
    asi.input->OnKillActive();
    EXPECT_STREQ(CardRec().programNameB, "Packet B");
    EXPECT_EQ(ExtBytes()[80], 0x01);
}

TEST_F(RouterHardwareTest, NumberBaseToggleKeepsTheTypedValues) {
    EnableInputs(0xF);
    PlanSheet& sheet = Sheet(1);
    Karte_Router_Page* p = sheet.input;
    p->inputs[0].tsId->setText(QStringLiteral("2576"));
    p->inputs[3].onId->setText(QStringLiteral("17"));
    p->inputs[0].idFormat->click();
    EXPECT_EQ(project::idFormatHex, 1);
    EXPECT_EQ(p->inputs[0].tsId->text(), QStringLiteral("0A10"));
    EXPECT_EQ(p->inputs[3].onId->text(), QStringLiteral("0011"));
    EXPECT_EQ(p->inputs[2].idFormat->text(), QStringLiteral("hex.\n\nhex."));
}

TEST_F(RouterHardwareTest, SwitchingAnInputOffAsksBeforeItsRoutingGoes) {
    EnableInputs(0xF);
    routing::ServiceBlock(Ext(), 1, 2).count = 3;
    routing::PidRemapBlock(Ext(), 3, 2).count = 1;
    routing::ServiceBlock(Ext(), 1, 2).mode = 1;
    PlanSheet& sheet = Sheet(1);
    QCheckBox* active = sheet.input->inputs[2].active;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("All PID-Filter for Input C will be deleted!"), platform::IDCANCEL);
        active->click();
        boxes.Verify();
        EXPECT_TRUE(active->isChecked());
        EXPECT_EQ(routing::ServiceBlock(Ext(), 1, 2).count, 3);
    }
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("All PID-Filter for Input C will be deleted!"), platform::IDOK);
    active->click();
    boxes.Verify();
    EXPECT_FALSE(active->isChecked());
    EXPECT_EQ(routing::ServiceBlock(Ext(), 1, 2).count, 0);
    EXPECT_EQ(routing::ServiceBlock(Ext(), 1, 2).mode, 0);
    EXPECT_EQ(routing::PidRemapBlock(Ext(), 3, 2).count, 0);
    EXPECT_EQ(ExtBytes()[82] & 1, 0);
}

TEST_F(RouterHardwareTest, OutputControlsReachTheCardRecord) {
    SetHardware(0, 0, 0);
    PlanSheet& sheet = Sheet(2);
    Karte_Router_Output* p = sheet.output;
    auto& b = p->rf[1];
    b.channel->setCurrentIndex(b.channel->count() - 1); // "free "
    b.frequency->setText(QStringLiteral("475,5"));      // between two channels
    b.modulation->setCurrentIndex(2);
    b.symbolRate->setCurrentText(QStringLiteral("6,900"));
    b.rfFilter->setCurrentIndex(0); // "No"
    b.inverted->setChecked(true);
    b.active->setChecked(false);
    CardRec().channelFlagsA = 0;
    CardBytes()[835] = 0x03; // input bits stay
    auto& c = p->asi[0];
    c.rate->setText(QStringLiteral("38,5"));
    c.packet->setChecked(true);
    c.length204->setChecked(true);
    ASSERT_EQ(p->OnKillActive(), 1);
    EXPECT_EQ(CardBytes()[848], 0x55); // 475,5 MHz
    EXPECT_EQ(CardBytes()[849], 0x47);
    EXPECT_STREQ(CardRec().outputChannelB, "free");
    EXPECT_EQ(CardBytes()[845], 0x20);
    EXPECT_EQ(CardBytes()[846], 0x00); // 6,900 MS/s
    EXPECT_EQ(CardBytes()[847], 0x69);
    EXPECT_EQ(CardBytes()[835], 0x73);
    EXPECT_EQ(ExtBytes()[216], 0x07);
    int32_t rate;
    std::memcpy(&rate, ExtBytes() + 220, 4);
    EXPECT_EQ(rate, 38500);
}

// A refused symbol rate keeps the user on the page, so that Program card does
// not go on with the old rate; a refused ASI rate does the same.
TEST_F(RouterHardwareTest, RefusedRatesKeepThePage) {
    std::strcpy(CardRec().programNameA, "Das Erste"); // a named output takes 1,000 to 7,500 MS/s
    PlanSheet& sheet = Sheet(2);
    sheet.output->rf[0].symbolRate->setCurrentText(QStringLiteral("9,000"));
    sheet.output->rf[0].active->setChecked(false);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The entered output symbol rate is invalid!"));
        EXPECT_FALSE(sheet.SetActivePage(3));
        boxes.Verify();
    }
    EXPECT_EQ(sheet.ActivePage(), 2);
    EXPECT_EQ(CardBytes()[29] & 0x10, 0); // nothing after the rate was stored
    sheet.output->rf[0].symbolRate->setCurrentText(QStringLiteral("6,900"));
    sheet.output->asi[1].rate->setText(QStringLiteral("150"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The entered output data rate is invalid!"));
        EXPECT_EQ(sheet.StorePages(), 0);
        boxes.Verify();
    }
    int32_t rate;
    std::memcpy(&rate, ExtBytes() + 228, 4);
    EXPECT_EQ(rate, 0);
}

// Under global processing with one ASI output input D does not exist:
// opening shows it off, and the record loses its bit when the page stores;
// its lock stays as stored.
TEST_F(RouterHardwareTest, InputDThatCannotExistIsShownOffAndStoredOff) {
    SetHardware(0, 1, 0);
    EnableInputs(0xF);
    ExtBytes()[84] = 0x03;
    PlanSheet& sheet = Sheet(0);
    EXPECT_FALSE(sheet.input->inputs[3].active->isChecked());
    EXPECT_EQ(ExtBytes()[84] & 1, 1) << "opening stores nothing";
    ASSERT_EQ(sheet.input->OnKillActive(), 1);
    EXPECT_EQ(ExtBytes()[84], 0x02);
}

TEST_F(RouterHardwareTest, AStoredRateAboveTheLimitIsShownAtTheLimit) {
    const int32_t big = 150000;
    std::memcpy(ExtBytes() + 220, &big, 4);
    ExtBytes()[77] = 2; // output D passes input B
    PlanSheet& sheet = Sheet(2);
    EXPECT_EQ(sheet.output->asi[0].rate->text(), QStringLiteral("100,000"));
    int32_t rate;
    std::memcpy(&rate, ExtBytes() + 220, 4);
    EXPECT_EQ(rate, big) << "shown only";
    ASSERT_EQ(sheet.output->OnKillActive(), 1);
    std::memcpy(&rate, ExtBytes() + 220, 4);
    EXPECT_EQ(rate, 100000) << "stored with the page";
    EXPECT_EQ(sheet.output->asi[1].rate->text(), QStringLiteral("auto"));
    EXPECT_FALSE(sheet.output->asi[1].rate->isEnabled());
}

// Leaving an output page untouched rebuilds the flags it owns from what it
// showed: stray bits go, bits of other owners stay.
TEST_F(RouterHardwareTest, UntouchedOutputPagesRebuildTheirFlags) {
    const auto word = [this](std::size_t at) { return ExtBytes()[at] | ExtBytes()[at + 1] << 8; };
    const int32_t rate = 38500;
    CardBytes()[29] = 0xFF;  // filter "No", off, inverted, input bits and bit 7
    CardBytes()[835] = 0x03; // filter "Yes", on, normal
    CardBytes()[43] = 0x2A;  // modulation 2 and a stray low half
    ExtBytes()[216] = 0x0E;  // packet, 204 bytes, bit 3; bit 0 clear
    ExtBytes()[217] = 0x80;
    std::memcpy(ExtBytes() + 220, &rate, 4);
    ExtBytes()[77] = 2; // output D passes input B: its rate is not stored
    PlanSheet& sheet = Sheet(2);
    ASSERT_EQ(sheet.output->OnKillActive(), 1);
    EXPECT_EQ(CardBytes()[29], 0x7F);
    EXPECT_EQ(CardBytes()[835], 0x03);
    EXPECT_EQ(CardBytes()[43], 0x20);
    EXPECT_EQ(word(216), 0x0007);
    EXPECT_EQ(word(224), 0x0001);
    int32_t stored;
    std::memcpy(&stored, ExtBytes() + 220, 4);
    EXPECT_EQ(stored, rate);

    // The service filter's four ASI outputs: streams A and B with their own
    // format bits, outputs C and D with the stream choice and "active" only.
    const struct {
        int output;
        uint16_t before, after;
        int32_t rateBefore, rateAfter;
    } asi[] = {
        {0, 0xC00E, 0x4006, 150000, 100000},
        {1, 0x0001, 0x0001, 1000, 1000},
        {2, 0x4007, 0x4001, 5000, 0},
        {3, 0x0000, 0x0000, 0, 0},
    };
    for (const auto& c : asi) {
        routing::SetHeaderWord(Ext(), routing::OutputSettings(c.output), c.before);
        routing::SetOutputRate(Ext(), c.output, c.rateBefore);
    }
    Karte_ServFilter_ASI_Output page;
    page.OnSetActive();
    ASSERT_EQ(page.OnKillActive(), 1);
    for (const auto& c : asi) {
        EXPECT_EQ(word(routing::OutputSettings(c.output)), c.after) << "output " << c.output;
        EXPECT_EQ(routing::OutputRate(Ext(), c.output), c.rateAfter) << "output " << c.output;
    }
}

// The service filter's RF outputs, QAM and COFDM, left untouched: values the
// lists cannot show are stored as the entries shown for them.
TEST_F(RouterHardwareTest, UntouchedServiceFilterRfOutputsStoreWhatTheyShow) {
    const struct {
        uint8_t type;
        uint8_t flags, modulation, cofdm;                // bytes 29, 43 and 45 before
        uint8_t flagsAfter, modulationAfter, cofdmAfter; // and after
    } cases[] = {
        // No RF-filter choice: always "No"; off and inverted kept, bit 7 goes.
        {0xF9, 0xBF, 0x2A, 0x69, 0x7F, 0x20, 0x69}, // 6,900 MS/s
        // Constellation 3 shows 16 QAM, bandwidth 15 shows 8 MHz, guard 5
        // shows 1/4, FEC 7 shows 2/3; no spectrum bit.
        {0xFB, 0xFF, 0xFB, 0x5F, 0x5F, 0x01, 0x31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        CardRec().cardType = c.type;
        CardBytes()[29] = c.flags;
        CardBytes()[43] = c.modulation;
        CardBytes()[45] = c.cofdm;
        Karte_ServFilter_Output page;
        page.OnInitPage();
        page.OnSetActive();
        ASSERT_EQ(page.OnKillActive(), 1);
        EXPECT_EQ(CardBytes()[29], c.flagsAfter);
        EXPECT_EQ(CardBytes()[43], c.modulationAfter);
        EXPECT_EQ(CardBytes()[45], c.cofdmAfter);
    }
}

} // namespace
} // namespace router_test
