// The channel overview on small hand-made projects: what each card type puts
// into the channel and the frequency view, the FM spacing check, scrolling and
// the placement kept in the project file.
#include "tests/unit/unit_fixture.h"

#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/output_segments.h"
#include "project/output_streams.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "unit/q_kanal_prog_tab_dlg.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstring>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(20, 130, 20);
const QColor kBlue(0, 0, 255);

// Packed BCD, low byte first, as the card records keep frequencies.
void SetBcd(uint8_t* low, int value) {
    IntToBcdBytes(value, &low[1], &low[0]);
}
void SetText(void* field, const char* text) {
    std::strcpy(static_cast<char*>(field), text);
}
void SetWord(uint8_t* p, uint16_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
}
uint16_t BcdWord(int value) {
    uint16_t w = 0;
    IntToBcdWord(value, &w);
    return w;
}

CardRecord& PlaceCard(int unit, int slot, uint8_t type) {
    CardRecord& card = Card(unit, slot);
    card.cardType = type;
    return card;
}
void SwitchOff(CardRecord& card, int flagsByte) {
    card.bytes()[flagsByte] |= 0x10;
}
// Channel A on a TV frequency with label and name; channel B off.
CardRecord& TvCard(int unit, int slot, uint8_t type, const char* label, int tenths, const char* name) {
    CardRecord& card = PlaceCard(unit, slot, type);
    SetText(card.outputChannel, label);
    SetBcd(card.bytes() + 36, tenths);
    SetText(card.programNameA, name);
    SwitchOff(card, 835);
    return card;
}
void EnableExtOutput(int unit, int slot, int output) {
    SetWord(Extended(unit, slot).bytes() + ExtOutputFlagsOffset(output), 1);
}

// With TRIMVO_RENDER_DIR set, the window is saved there as a picture.
void Render(QWidget& window, const QString& name) {
    const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (!dir.isEmpty()) window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class ChannelOverviewTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        frame_ = std::make_unique<QWidget>();
        fmSpacingWarnings = 1;
        frequencyCheckPending = 0;
    }
    Q_KanalProgTabDlg& Overview() {
        if (!overview_) overview_ = std::make_unique<Q_KanalProgTabDlg>(frame_.get());
        return *overview_;
    }
    // "x:text" of every painted row line (the headline left out), one per line.
    std::string Painted() {
        QStringList texts;
        const auto lines = Overview().PaintLines();
        for (qsizetype i = 1; i < lines.size(); ++i)
            texts << QStringLiteral("%1:%2").arg(lines[i].x).arg(lines[i].text);
        return texts.join('\n').toStdString();
    }
    QColor ColourOf(const QString& text) {
        for (const auto& line : Overview().PaintLines())
            if (line.text == text) return line.colour;
        ADD_FAILURE() << "not painted: " << text.toStdString();
        return {};
    }

    std::unique_ptr<QWidget> frame_; // stands for the main frame
    std::unique_ptr<Q_KanalProgTabDlg> overview_;
};

// One card of each family the channel view treats on its own, on two units;
// a card on a unit beyond the unit count stays out.
TEST_F(ChannelOverviewTest, ChannelViewListsEveryOutputSortedByFrequency) {
    Header().unitCount = 2;
    CardRecord& qam = TvCard(0, 0, 0x70, "K 21", 4712, "Bouquet 1");
    SetText(qam.bytes() + 46, "Das Erste");
    SetText(qam.bytes() + 46 + 2 * 21, "ZDF"); // an empty name in between takes no line

    // Four analog channels: B unnamed on no channel, C on a channel-table row, D off.
    CardRecord& four = TvCard(0, 1, 0x58, "K 5", 1752, "ARD");
    four.bytes()[835] = 0;
    SetText(four.outputChannelB, "free");
    SetBcd(four.bytes() + 848, 1822);
    const ChannelTableRow& row = channelTable[12];
    four.bytes()[32] = row.visionBcd[1];
    four.bytes()[33] = row.visionBcd[0];
    SetText(four.bytes() + 46, "RTL");
    SwitchOff(four, 836);
    const int cTenths = BcdBytesToInt(row.visionBcd[0], row.visionBcd[1]);

    PlaceCard(0, 2, 0x52); // FM: frequency view only
    CardRecord& converter = TvCard(0, 3, 0xD1, "K 30", 5432, "Sat packet");
    SetText(converter.bytes() + 852, "Das Erste HD");

    // Decoder: output 1 takes input 4, output 3 takes input 2 and has no service name.
    CardRecord& decoder = TvCard(0, 4, 0xC8, "K 40", 6232, "Prog A");
    SetText(decoder.programNameB, "Prog B");
    ExtendedCardRecord& dext = Extended(0, 4);
    SetText(dext.bytes() + ExtInputEntryNameOffset(3), "Input D name");
    Decoder(dext, 0).flags = 4u << kDecInputShift;
    SetText(Decoder(dext, 0).serviceName, "Service 1");
    Decoder(dext, 2).flags = 2u << kDecInputShift;
    EnableExtOutput(0, 4, 2);
    SetText(dext.bytes() + ExtOutputLabelOffset(2), "K 41");
    Modulator(dext, 2).outFrequency = BcdWord(6312);

    TvCard(0, 5, 0x6E, "K 50", 7032, "ignored");

    // Four-input stream card: only its output 3 is on.
    CardRecord& quad = PlaceCard(0, 6, 0x95);
    SwitchOff(quad, 29);
    SwitchOff(quad, 835);
    ExtendedCardRecord& qext = Extended(0, 6);
    EnableExtOutput(0, 6, 2);
    SetText(qext.bytes() + ExtOutputLabelOffset(2), "K 60");
    SetWord(qext.bytes() + kExtOutputTableOffset + 2 * kExtTableEntrySize, BcdWord(7832));
    SetText(qext.bytes() + ExtInputEntryNameOffset(2), "Out three");
    SetText(qext.bytes() + ExtOutputLabelOffset(2) + 5, "Prog X");

    TvCard(1, 0, 0x40, "K 2", 482, "");
    TvCard(2, 0, 0x40, "K 3", 552, "beyond the count");
    // The satellite-to-FM card puts out a radio program (101.80 MHz in the FM
    // form): frequency view only.
    TvCard(1, 1, 0x66, "FM", 180, "Radio packet");

    const QString c = QString::fromLatin1(row.label);
    const QString cMhz = QString::asprintf("(%d,%d MHz)", cTenths / 10, cTenths % 10);
    // x:text of each painted line; %1 and %2 are channel C's label and frequency.
    const char* expected = R"(5:K 2
45:reserved
150:(48,2 MHz)
5:%1
45:RTL
150:%2
5:K 5
45:ARD
150:(175,2 MHz)
5:---
45:reserved
150:(182,2 MHz)
5:K 21
45:Bouquet 1
150:(471,2 MHz)
5:Content:
45:Das Erste
45:ZDF
5:K 30
45:Sat packet
150:(543,2 MHz)
5:Program stream:
90:Das Erste HD
5:K 40
45:Input D name
150:(623,2 MHz)
5:Program stream:
90:Service 1
5:K 41
45:Prog B
150:(631,2 MHz)
5:Program stream:
90:unknown
5:K 50
45:AV QAM (TP AV)
150:(703,2 MHz)
5:K 60
45:Out three
150:(783,2 MHz)
5:Content:
45:Prog X)";
    EXPECT_EQ(Painted(), QString::fromLatin1(expected).arg(c, cMhz).toStdString());
    EXPECT_EQ(ColourOf("ARD"), QColor(Qt::black));
    EXPECT_EQ(ColourOf("Bouquet 1"), kNavy);
    EXPECT_EQ(ColourOf("Das Erste"), kBlue);
    EXPECT_EQ(ColourOf("unknown"), kBlue);

    // Row k lies k line pitches down; the extra lines count as rows.
    const auto lines = Overview().PaintLines();
    const int pitch = Overview().LinePitch();
    EXPECT_EQ(pitch, 13);
    EXPECT_EQ(lines[0].y, 1);
    EXPECT_EQ(lines[1].y, pitch + 5);
    EXPECT_EQ(lines[16].y, 6 * pitch + 5); // "Content:" under the fifth row
    EXPECT_EQ(lines[16].text, QStringLiteral("Content:"));

    Overview().CreateModeless();
    Render(Overview(), QStringLiteral("channel-overview"));
    Overview().ToggleView();
    Render(Overview(), QStringLiteral("frequency-overview"));
}

TEST_F(ChannelOverviewTest, FrequencyViewCoversAllUnitsWithFmAndTvTexts) {
    Header().unitCount = 1;
    CardRecord& fm = PlaceCard(0, 2, 0x52);
    SetBcd(fm.bytes() + 36, 350); // 103.50 MHz
    SetText(fm.programNameA, "Radio A");
    SetBcd(fm.bytes() + 848, 9990);
    SetText(fm.programNameB, "Radio B");

    CardRecord& programs = PlaceCard(0, 7, 0x80);
    for (int k = 0; k < 8; ++k)
        programs.bytes()[286 + 4 * k] = 0x80;
    programs.bytes()[286] = 0;
    SetBcd(programs.bytes() + 288, 8750);
    SetText(programs.bytes() + 46, "P1");
    programs.bytes()[286 + 8] = 0; // program 3, unnamed
    SetBcd(programs.bytes() + 288 + 8, 100);

    TvCard(0, 0, 0x70, "K 38", 6032, "Bouquet");
    TvCard(5, 0, 0x40, "K 21", 4712, "Analog"); // every unit counts here

    CardRecord& allOff = PlaceCard(0, 6, 0x82);
    allOff.bytes()[286] = allOff.bytes()[290] = 0x80;

    Overview().frequencyView = 1;
    EXPECT_EQ(Painted(), R"(5:87.50 MHz
70:P1
5:99.90 MHz
70:Radio B
5:101.00 MHz
70:reserved
5:103.50 MHz
70:Radio A
5:471,2 MHz
70:Analog
5:603,2 MHz
70:Bouquet)");
    EXPECT_EQ(ColourOf("Analog"), QColor(Qt::black));
    EXPECT_EQ(ColourOf("Bouquet"), kNavy);
    EXPECT_EQ(ColourOf("Radio A"), kGreen);
}

// A full head-end has more outputs than the views hold: the rest is left out.
TEST_F(ChannelOverviewTest, FullHeadEndFillsTheViewsAndStops) {
    Header().unitCount = kMaxUnits;
    for (int u = 0; u < kMaxUnits; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& twin = TvCard(u, s, 0x70, "K 21", 4712, "Twin");
            twin.bytes()[835] = 0; // both channels on
        }
    Overview().BuildChannelRows();
    EXPECT_EQ(Overview().channelRowCount, Q_KanalProgTabDlg::kMaxChannelRows);
    EXPECT_EQ(Overview().channelRows[119].unit, 7);
    EXPECT_EQ(Overview().channelRows[119].slot, 3);

    for (int u = 0; u < kMaxUnits; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s)
            PlaceCard(u, s, 0x80); // eight programs each, all on
    Overview().BuildFrequencyRows();
    EXPECT_EQ(Overview().frequencyRowCount, Q_KanalProgTabDlg::kMaxFrequencyRows);
    EXPECT_EQ(Overview().frequencyRows[399].unit, 6);
    EXPECT_EQ(Overview().frequencyRows[399].slot, 1);
}

// Two FM programs close together and a third well apart; with output segments
// only cards that share a segment collide.
TEST_F(ChannelOverviewTest, FmSpacingCheck) {
    enum Segments { kOff, kShared, kSeparate, kOneWithout };
    const struct Case {
        int gap; // 10 kHz
        Segments segments;
        bool conflict;
    } cases[] = {
        {20, kOff, true},       {30, kOff, false},        {0, kOff, true},      {20, kShared, true},
        {20, kSeparate, false}, {20, kOneWithout, false}, {30, kShared, false},
    };
    for (const Case& c : cases) {
        ResetProject();
        cardSetupOptions = c.segments == kOff ? 0 : kSetupOutputSegments;
        for (int slot : {0, 1}) {
            CardRecord& card = PlaceCard(0, slot, 0x52);
            SetBcd(card.bytes() + 36, slot == 0 ? 8750 : 8750 + c.gap);
            SetText(card.programNameA, slot == 0 ? "Near 1" : "Near 2");
            SwitchOff(card, 835);
        }
        CardRecord& far = PlaceCard(1, 0, 0x52);
        SetBcd(far.bytes() + 36, 9500);
        SetText(far.programNameA, "Far");
        SwitchOff(far, 835);
        std::strcpy(g_project.segmentNames.names[0], "North");
        std::strcpy(g_project.segmentNames.names[1], "South");
        const uint8_t first[] = {1, 1};
        const uint8_t second[] = {1, uint8_t(c.segments == kSeparate ? 2 : 1)};
        std::memcpy(SegmentEntry(0, 0), first, 2);
        if (c.segments != kOneWithout) std::memcpy(SegmentEntry(0, 1), second, 2);
        std::memcpy(SegmentEntry(1, 0), first, 2);

        overview_.reset();
        Overview().frequencyView = 1;
        const QColor expected = c.conflict ? kRed : kGreen;
        const std::string name = "gap " + std::to_string(c.gap) + " segments " + std::to_string(c.segments);
        EXPECT_EQ(ColourOf("Near 1"), expected) << name;
        EXPECT_EQ(ColourOf("Near 2"), expected) << name;
        EXPECT_EQ(ColourOf("Far"), kGreen) << name;

        // The timer's check agrees and turns to the frequency view on a conflict.
        Overview().frequencyView = 0;
        frequencyCheckPending = 1;
        fmSpacingWarnings = 0;
        Overview().OnTimer();
        EXPECT_EQ(frequencyCheckPending, 0);
        EXPECT_EQ(Overview().frequencyView, c.conflict ? 1 : 0) << name;
    }
}

// The timer's warnings, until the user declines them; the view still turns.
TEST_F(ChannelOverviewTest, DecliningFurtherSpacingWarnings) {
    for (int slot : {0, 1}) {
        CardRecord& card = PlaceCard(0, slot, 0x52);
        SetBcd(card.bytes() + 36, 10010 + 10 * slot - 10000);
        SwitchOff(card, 835);
    }
    Overview().CreateModeless();
    frequencyCheckPending = 1;
    platform::detail::EnterHoldback(); // a device wait: the tick waits for its end
    Overview().OnTimer();
    platform::detail::LeaveHoldback();
    EXPECT_EQ(frequencyCheckPending, 1);
    EXPECT_EQ(Header().channelOverviewPlacement, 0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The FM channel spacing is invalid!"));
        boxes.Expect(QStringLiteral("Indicate further FM channel spacing errors?"), platform::IDNO);
        frequencyCheckPending = 1;
        Overview().OnTimer();
        boxes.Verify();
        EXPECT_EQ(boxes.Shown()[0].flags & platform::MB_ICONMASK, unsigned(platform::MB_ICONWARNING));
    }
    EXPECT_EQ(fmSpacingWarnings, 0);
    EXPECT_EQ(Overview().windowTitle(), QStringLiteral("Frequency Overview"));
    EXPECT_EQ(Header().channelOverviewPlacement, 0x80); // written before the check

    Overview().ToggleView();
    EXPECT_EQ(Overview().windowTitle(), QStringLiteral("Channel Overview"));
    frequencyCheckPending = 1;
    Overview().OnTimer(); // no box now
    EXPECT_EQ(Overview().frequencyView, 1);
    Overview().OnTimer(); // nothing pending: the view stays as the user leaves it
    Overview().ToggleView();
    Overview().OnTimer();
    EXPECT_EQ(Overview().frequencyView, 0);
}

TEST_F(ChannelOverviewTest, DoubleClickScrollWheelAndEscape) {
    // Empty: only the headline.
    ASSERT_EQ(Overview().PaintLines().size(), 1);
    EXPECT_EQ(Overview().PaintLines()[0].text, QStringLiteral(">> Double click for frequency overview <<"));

    Header().unitCount = 1;
    for (int slot = 0; slot < 3; ++slot)
        TvCard(0, slot, 0x40, "K 5", 1752 + 70 * slot, "Analog");
    Overview().CreateModeless();
    QWidget* view = Overview().findChild<QWidget*>(QStringLiteral("channelOverviewView"));
    ASSERT_TRUE(view);
    const QPointF at(20, 40);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &click);
    EXPECT_EQ(Overview().frequencyView, 1);
    EXPECT_EQ(Overview().windowTitle(), QStringLiteral("Frequency Overview"));
    EXPECT_EQ(Overview().PaintLines()[0].text, QStringLiteral(">> Double click for channel overview <<"));
    QApplication::sendEvent(view, &click);
    EXPECT_EQ(Overview().frequencyView, 0);

    // Steps stay within the rows; dragging the thumb goes where it is put.
    QScrollBar* bar = Overview().ScrollBar();
    EXPECT_EQ(bar->maximum(), 119);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Overview().channelTop, 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Overview().channelTop, 1);
    EXPECT_EQ(bar->value(), 1);
    bar->setSliderPosition(50);
    EXPECT_EQ(Overview().channelTop, 50);
    EXPECT_EQ(Overview().PaintLines().size(), 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Overview().channelTop, 2); // kept within the three rows
    EXPECT_EQ(Overview().frequencyTop, 0);

    auto wheel = [&](int delta) {
        // Sent to the window: only the system's own wheel events travel up from the view.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Overview(), &event);
    };
    wheel(240);
    EXPECT_EQ(Overview().channelTop, 0);
    wheel(-120);
    EXPECT_EQ(Overview().channelTop, 1);
    wheel(-360);
    EXPECT_EQ(Overview().channelTop, 2);

    int closed = 0;
    QObject::connect(&Overview(), &Q_KanalProgTabDlg::closed, [&] { ++closed; });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&Overview(), &escape);
    EXPECT_EQ(closed, 1);

    // Without a frame there is nobody to take the window down.
    Q_KanalProgTabDlg orphan(nullptr);
    int orphanClosed = 0;
    QObject::connect(&orphan, &Q_KanalProgTabDlg::closed, [&] { ++orphanClosed; });
    orphan.CreateModeless();
    orphan.close();
    EXPECT_EQ(orphanClosed, 0);
    EXPECT_TRUE(orphan.isVisible());
}

// The view, its first row and the window rectangle go into the project file
// and come back with it; a rectangle beyond all screens is not used.
TEST_F(ChannelOverviewTest, PlacementRoundTripThroughSavedProject) {
    Overview().CreateModeless();
    EXPECT_EQ(Overview().geometry().x(), 10);
    EXPECT_EQ(Overview().width(), 240);
    const QRect placed(30, 40, 250, 400);
    Overview().setGeometry(placed);
    Overview().ToggleView();
    Overview().frequencyTop = 69; // six bits are kept: 69 & 63 = 5
    Overview().OnTimer();
    EXPECT_EQ(Header().channelOverviewPlacement, 0xC5);

    const QString path = QDir(programDir_.path()).filePath(QStringLiteral("placed.w16"));
    projectPath = path;
    ASSERT_EQ(SaveProjectFile(), 1);
    ResetProject();
    ASSERT_EQ(LoadProjectFile(path), 1);
    EXPECT_EQ(Header().channelOverviewPlacement, 0xC5);

    overview_.reset();
    Overview().CreateModeless();
    EXPECT_EQ(Overview().geometry(), placed);
    EXPECT_EQ(Overview().frequencyView, 1);
    EXPECT_EQ(Overview().windowTitle(), QStringLiteral("Frequency Overview"));
    EXPECT_EQ(Overview().frequencyTop, 5);
    EXPECT_EQ(Overview().channelTop, 5);
    EXPECT_EQ(Overview().ScrollBar()->value(), 5);

    const int screens = int(QGuiApplication::screens().size());
    Header().channelOverviewRect[0] =
        uint16_t(screens * QGuiApplication::primaryScreen()->geometry().width() + 1);
    Header().channelOverviewPlacement = 0x80;
    overview_.reset();
    Overview().CreateModeless();
    EXPECT_EQ(Overview().geometry().x(), 10);
    EXPECT_EQ(Overview().width(), 240);
    EXPECT_EQ(Overview().frequencyView, 0);
}

} // namespace
} // namespace unit_test
