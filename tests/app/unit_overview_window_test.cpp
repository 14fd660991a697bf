// The unit overview driven with the keyboard and the mouse: the device-type
// combo as a user opens and picks from it, Escape, the Details buttons.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialogs.h"
#include "link/bus_trace.h"
#include "project/card_catalogue.h"
#include "project/card_record_fields.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "unit/card_type_combo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

// Opens the combo's list, moves to the entry and takes it with Return.
void PickFromList(QComboBox* combo, const QString& text) {
    const int target = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible()) << "the list did not open";
    while (view->currentIndex().row() < target)
        QTest::keyClick(view, Qt::Key_Down);
    while (view->currentIndex().row() > target)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
}

QComboBox* DeviceType(Q_SystemDlg& window) {
    return window.findChild<QComboBox*>(QStringLiteral("1061"));
}

// The eight card records and extended records of a unit.
struct UnitCards {
    std::vector<CardRecord> cards;
    std::vector<std::unique_ptr<ExtendedCardRecord>> extended;

    static UnitCards Of(int unit) {
        UnitCards image;
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            image.cards.push_back(Card(unit, s));
            image.extended.push_back(std::make_unique<ExtendedCardRecord>(Extended(unit, s)));
        }
        return image;
    }
    // The first difference, or an empty text.
    std::string Difference(const UnitCards& other) const {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const uint8_t* a = cards[size_t(s)].bytes();
            const uint8_t* b = other.cards[size_t(s)].bytes();
            for (size_t i = 0; i < sizeof(CardRecord); ++i)
                if (a[i] != b[i])
                    return "card " + std::to_string(s + 1) + " byte " + std::to_string(i) + ": " +
                           std::to_string(a[i]) + " -> " + std::to_string(b[i]);
            if (std::memcmp(extended[size_t(s)].get(), other.extended[size_t(s)].get(),
                            sizeof(ExtendedCardRecord)) != 0)
                return "extended record of card " + std::to_string(s + 1);
        }
        return {};
    }
};

// The project file's image without its date line.
QByteArray ProjectImage() {
    QByteArray image;
    EXPECT_TRUE(BuildProjectImage(image, 0x1234));
    const qsizetype date = image.lastIndexOf("\r\nDate: ");
    if (date >= 0) image.truncate(date);
    return image;
}

constexpr int kDemoUnit = 6; // eight cards of several families

// The device types that keep every card, chosen on the demo's eight-card
// unit in any order: no byte of its cards changes, and the project saves as
// before once the unit is a "Q-8" again.
TEST_F(DemoHeadEndTest, DeviceTypesThatKeepCardsChangeNoCard) {
    CopyDemoSatellites();
    ASSERT_EQ(LoadProjectFile(kDemoProjectFile), 1);
    ASSERT_EQ(Unit(kDemoUnit).unitType, kUnitTypeQ8);
    currentUnit = kDemoUnit;
    Q_SystemDlg& window = Window();
    const UnitCards shown = UnitCards::Of(kDemoUnit);
    const QByteArray saved = ProjectImage();
    int present = 0;
    for (const CardRecord& card : shown.cards)
        present += card.cardType != 0;
    ASSERT_EQ(present, 8);

    struct Step {
        const char* device;
        uint8_t unitType;
    } steps[] = {{"External", kUnitTypeExternal},
                 {"Q-8", kUnitTypeQ8},
                 {"W 16", kUnitTypeW16},
                 {"External", kUnitTypeExternal},
                 {"W 16", kUnitTypeW16},
                 {"Q-8", kUnitTypeQ8},
                 {"External", kUnitTypeExternal},
                 {"External", kUnitTypeExternal},
                 {"Q-8", kUnitTypeQ8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.device);
        PickFromList(DeviceType(window), QString::fromLatin1(step.device));
        EXPECT_EQ(Unit(kDemoUnit).unitType, step.unitType);
        EXPECT_EQ(identifiedSlotCount, 8);
        EXPECT_EQ(shown.Difference(UnitCards::Of(kDemoUnit)), "");
    }
    EXPECT_EQ(ProjectImage(), saved);
    // Back on "Q-8" the rows show the cards' types again.
    for (int r = 0; r < kSlotsPerUnit; ++r)
        EXPECT_EQ(cardCatalogue[size_t(GetSelectedCardTypeIndex(window.RowControls(r).cardType))].typeCode,
                  Card(kDemoUnit, r).cardType)
            << "row " << r + 1;
}

// A project whose unit is stored as "External" is shown without a card of
// it changing, and saves as it was loaded.
TEST_F(DemoHeadEndTest, ShowingAnExternalUnitChangesNoCard) {
    CopyDemoSatellites();
    ASSERT_EQ(LoadProjectFile(kDemoProjectFile), 1);
    Unit(kDemoUnit).unitType = kUnitTypeExternal;
    QByteArray image;
    ASSERT_TRUE(BuildProjectImage(image, 0x1234));
    ResetProject();
    ASSERT_EQ(LoadProjectImage(image, kDemoProjectFile), 1);
    const UnitCards loaded = UnitCards::Of(kDemoUnit);
    const QByteArray before = ProjectImage();

    currentUnit = kDemoUnit;
    Q_SystemDlg& window = Window();
    EXPECT_EQ(DeviceType(window)->currentText(), "External");
    EXPECT_EQ(loaded.Difference(UnitCards::Of(kDemoUnit)), "");
    window.ShowUnit();
    window.SelectUnit(0);
    window.ShowUnit();
    window.SelectUnit(kDemoUnit);
    window.ShowUnit();
    EXPECT_EQ(loaded.Difference(UnitCards::Of(kDemoUnit)), "");
    EXPECT_EQ(ProjectImage(), before);
}

// Escape, typed into the window or one of its combos, leaves it open; Close
// and the window's close box still close it.
TEST_F(UnitOverviewTest, EscapeDoesNothing) {
    PlanUnits(1, kUnitTypeQ8);
    Q_SystemDlg& window = Window();
    int closed = 0;
    QObject::connect(&window, &Q_SystemDlg::windowClosed, [&closed] { ++closed; });
    for (QWidget* target :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.RowControls(0).cardType),
          static_cast<QWidget*>(DeviceType(window))}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible()) << target->objectName().toStdString();
    }
    EXPECT_EQ(closed, 0);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("1330")), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed, 1);
    window.CreateModeless();
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed, 2);
}

// The rows shown lie one below the other, inside the window and above the
// controls under them; the rows past `shown` are hidden.
void ExpectRowsUsable(Q_SystemDlg& window, int shown) {
    const auto box = [&window](const QWidget* w) {
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    };
    int below = 0;
    for (int r = 0; r < kSlotsPerUnit; ++r) {
        const Q_SystemDlg::Row& row = window.RowControls(r);
        SCOPED_TRACE("row " + std::to_string(r + 1));
        if (r >= shown) {
            EXPECT_FALSE(row.cardType->isVisible());
            continue;
        }
        for (const QWidget* w :
             {static_cast<const QWidget*>(row.cardType), static_cast<const QWidget*>(row.rfA),
              static_cast<const QWidget*>(row.details)}) {
            EXPECT_TRUE(w->isVisible());
            EXPECT_GE(box(w).top(), below);
        }
        below = box(row.cardType).bottom() + 1;
    }
    EXPECT_LE(below, box(DeviceType(window)).top());
    EXPECT_LE(box(window.ProgressBar()).bottom(), window.height());
}

// The five-slot layout shrinks the window to 5/6 of its height once, any
// other layout gives the height back (6/5, rounded down each way); the
// single-slot and two-slot units keep the full height. The window opens at
// its full height again.
TEST_F(UnitOverviewTest, FiveSlotLayoutTakesFiveSixthsOfTheHeight) {
    PlanUnits(4, kUnitTypeQ8);
    Unit(1).unitType = kUnitTypeP1;
    Unit(2).unitType = kUnitTypeQ2Twin;
    Unit(3).unitType = kUnitTypeQ5;
    Q_SystemDlg& window = Window();
    const int full = window.height();
    ExpectRowsUsable(window, 8);
    bool compact = false;
    // The height after a layout of `rows`, from the height before it.
    const auto expectHeight = [&](int rows, int before) {
        const bool nowCompact = rows == 5;
        int expected = nowCompact == compact ? before : nowCompact ? before * 5 / 6 : before * 6 / 5;
        expected = std::max(expected, window.minimumHeight()); // the rows shown still fit
        compact = nowCompact;
        EXPECT_NEAR(window.height(), expected, 1) << "from " << before;
        ExpectRowsUsable(window, rows);
    };

    const struct {
        const char* device;
        int rows;
    } steps[] = {{"Q-5 Serie", 5}, {"Q-5 Serie", 5}, {"Q-8", 8},      {"P1", 1},   {"Q-5 Serie", 5},
                 {"Q-2 twin", 2},  {"Q-5 Serie", 5}, {"External", 8}, {"W 16", 8}, {"P1", 1}};
    for (const auto& [device, rows] : steps) {
        SCOPED_TRACE(device);
        const int before = window.height();
        PickFromList(DeviceType(window), QString::fromLatin1(device));
        expectHeight(rows, before);
    }
    EXPECT_NEAR(window.height(), full, 3) << "three rounded round trips";

    // Showing a unit of each type.
    Unit(0).unitType = kUnitTypeW16;
    const auto rowsOf = [](int unit) {
        const uint8_t type = Unit(unit).unitType;
        return type == kUnitTypeQ5 ? 5 : type == kUnitTypeP1 ? 1 : type == kUnitTypeQ2Twin ? 2 : 8;
    };
    for (const int unit : {1, 3, 2, 3, 3, 0, 3}) {
        SCOPED_TRACE("unit " + std::to_string(unit + 1));
        const int before = window.height();
        window.SelectUnit(unit);
        window.ShowUnit();
        expectHeight(rowsOf(unit), before);
    }

    // Closed while compact and opened again.
    for (const int unit : {3, 1, 3, 2}) {
        SCOPED_TRACE("opened on unit " + std::to_string(unit + 1));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("1330")), Qt::LeftButton);
        ASSERT_FALSE(window.isVisible());
        window.SelectUnit(unit);
        window.CreateModeless();
        compact = false;
        expectHeight(rowsOf(unit), full);
    }
}

const char kOneTwin[] = "unit 1 model=0x6005 firmware=1,0x23\n"
                        "  card 1 type=0x70 hw=1 sw=30\n"
                        "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

// The wire commands of the requests traced while `run` runs.
std::vector<int> CommandsSent(const std::function<void()>& run) {
    std::vector<int> commands;
    traceEnabled = 1;
    const auto connection = QObject::connect(&bus::BusTrace::Instance(), &bus::BusTrace::changed, [&] {
        const QStringList fields = bus::BusTrace::Instance().Requests().last().mid(3).split(u'-');
        if (fields.size() > 4) commands.push_back(fields[4].toInt(nullptr, 16));
    });
    run();
    QObject::disconnect(connection);
    traceEnabled = 0;
    return commands;
}

// Details on a slot planned as unknown: Yes reads the card's type and opens
// its dialog; the read is the only card command before the dialog opens.
TEST_F(UnitOverviewTest, UnknownCardIsReadWithoutFurtherCommands) {
    StartHeadEnd(QString::fromLatin1(kOneTwin));
    PlanUnits(1, kUnitTypeQ8);
    Q_SystemDlg& window = Window();
    std::vector<int> beforeDialog;
    const std::vector<int> sent = CommandsSent([&] {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Should be read out the card type?"), platform::IDYES,
                     QStringLiteral("Unknown card type!"));
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog163"), [&](QDialog* d) { d->reject(); });
        QTest::mouseClick(window.RowControls(0).details, Qt::LeftButton);
        modals.Verify();
        boxes.Verify();
    });
    EXPECT_EQ(Card(0, 0).cardType, 0x70);
    std::vector<int> cardCommands;
    for (int c : sent)
        if (c != 0x40 && c != 0x42) cardCommands.push_back(c); // the unit's identification
    ASSERT_FALSE(cardCommands.empty());
    EXPECT_EQ(cardCommands.front(), 0x00);
    for (int c : cardCommands)
        EXPECT_NE(c, 0xE6) << "the card's identification was asked for";
}

// Details derives a missing output frequency from the row's output channel
// before the dialog opens; Cancel in the dialog keeps it.
TEST_F(UnitOverviewTest, DetailsDerivesTheOutputFrequencyBeforeTheDialog) {
    PlanUnits(1, kUnitTypeQ8);
    Q_SystemDlg& window = Window();
    PlanRowWith(0, QStringLiteral("D-Twin 70"), QStringLiteral("Das Erste"), QStringLiteral("K 21"));
    CardRecord& card = Card(0, 0);
    ASSERT_STREQ(card.outputChannel, "K 21");
    const uint8_t derived[2] = {card.outputFrequencyA[0], card.outputFrequencyA[1]};
    ASSERT_NE(derived[1], 0);
    card.outputFrequencyA[0] = card.outputFrequencyA[1] = 0;

    testing_support::ModalDialogs modals;
    uint8_t shownFrequency = 0;
    modals.Expect(QStringLiteral("dialog163"), [&](QDialog* d) {
        shownFrequency = Card(0, 0).outputFrequencyA[1];
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(window.RowControls(0).details, Qt::LeftButton);
    modals.Verify();
    EXPECT_EQ(shownFrequency, derived[1]) << "derived before the dialog opened";
    EXPECT_EQ(card.outputFrequencyA[0], derived[0]);
    EXPECT_EQ(card.outputFrequencyA[1], derived[1]);
}

// However the card dialog ends, the rows are refreshed the same way; Cancel
// first gives the card back what it had, then the programs' stream names
// come from the satellite database as after Close.
TEST_F(UnitOverviewTest, CancelInTheCardDialogRefreshesTheRowsAsCloseDoes) {
    PlanUnits(1, kUnitTypeQ8);
    Q_SystemDlg& window = Window();
    PlanRowWith(0, QStringLiteral("D-Twin 70"), QStringLiteral("Das Erste"), QStringLiteral("K 21"));
    const auto streamName = [](int i) {
        return std::string(Card(0, 0).text(card_field::kServiceNames, Channel::A, i));
    };
    const struct {
        const char* way;
        std::function<void(QDialog*)> leave;
    } ways[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"Close",
         [](QDialog* d) {
             QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
         }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        std::strcpy(Card(0, 0).text(card_field::kServiceNames, Channel::A, 0), "Old name");
        std::memset(Card(0, 0).text(card_field::kServiceNames, Channel::A, 1), 0, 21);
        testing_support::ScriptedMessageBoxes boxes; // none expected
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog163"), leave);
        QTest::mouseClick(window.RowControls(0).details, Qt::LeftButton);
        modals.Verify();
        boxes.Verify();
        EXPECT_EQ(streamName(0), "Das Erste");
        EXPECT_EQ(streamName(1), "BR");
        EXPECT_EQ(streamName(2), "hr");
        EXPECT_STREQ(Card(0, 0).programNameA, "Das Erste");
        EXPECT_STREQ(Card(0, 0).outputChannel, "K 21");
    }
}

} // namespace
} // namespace unit_test
