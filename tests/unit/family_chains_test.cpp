// Program unit and the spare-card switch send each card what the card's own
// dialog sends with Program card: the same sub-command frames, in the same
// order, and the same record.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"
#include "unit/ersatzkartenschaltung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <cstring>
#include <map>

using namespace project;

namespace unit_test {
namespace {

// A card of every family with a chain of its own, and in unit 2 a spare for
// some of them.
const char kFamilies[] = "unit 1 model=0x6005\n"
                         "  card 1 type=0x70 hw=1 sw=30\n"
                         "  card 2 type=0xD1 hw=1 sw=30\n"
                         "  card 3 type=0x69 hw=1 sw=30\n"
                         "  card 4 type=0x50 hw=1 sw=30\n"
                         "  card 5 type=0x75 hw=1 sw=30\n"
                         "  card 6 type=0x6E hw=1 sw=30\n"
                         "  card 7 type=0x51 hw=1 sw=30\n"
                         "  card 8 type=0x68 hw=1 sw=30\n"
                         "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n"
                         "unit 2 model=0x6005\n"
                         "  card 1 type=0x70 hw=1 sw=30\n"
                         "  card 2 type=0xD1 hw=1 sw=30\n"
                         "  card 3 type=0x69 hw=1 sw=30\n"
                         "  card 4 type=0x50 hw=1 sw=30\n";
constexpr uint8_t kTypes[] = {0x70, 0xD1, 0x69, 0x50, 0x75, 0x6E, 0x51, 0x68};

using Frames = QList<QByteArray>;

class FamilyChainsTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kFamilies));
        PlanUnits(2, kUnitTypeQ8);
        for (int s = 0; s < int(std::size(kTypes)); ++s)
            Plan(0, s, kTypes[s]);
        for (int s = 0; s < 4; ++s)
            Plan(1, s, kTypes[s]);
    }
    static void Plan(int unit, int slot, uint8_t type) {
        CardRecord& card = Card(unit, slot);
        card.cardType = type;
        card.deviceParamsStored = 1;
        const QByteArray channel = "K " + QByteArray::number(21 + 2 * slot);
        std::memcpy(card.outputChannel, channel.constData(), size_t(channel.size()) + 1);
        if (type == 0x50 || type == 0x51) // sound carriers 5,500 and 5,742 MHz on both channels
            for (int at : {30, 836}) {
                const uint8_t carriers[4] = {0x00, 0x55, 0x42, 0x57};
                std::memcpy(card.bytes() + at, carriers, 4);
            }
    }
    void ClearReceived() {
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
    }
    // What the card at `address` / `slot` (from 0) was sent, up to and with
    // its record: sub-command frames and the record, each as the command
    // byte and the data after the slot byte. The information block, which
    // the unit runs send for every card, and the CI-expansion query of the
    // stream-use check, which Program card and Program unit make and the
    // spare switch does not, are left out.
    Frames SentTo(int address, int slot) {
        Frames out;
        sim_.Edit([&](headend_sim::Simulator& s) {
            EXPECT_LT(s.bus().Received().size(), headend_sim::Bus::kKeptRequests) << "requests were dropped";
            for (const QByteArray& raw : s.bus().Received()) {
                const QByteArray data = raw.mid(6, uint8_t(raw[2]) - 4);
                const uint8_t command = uint8_t(raw[4]);
                if (uint8_t(raw[3]) != address || data.isEmpty() || uint8_t(data[0]) != slot + 1) continue;
                if (command != 0xE7 && command != 0x03) continue;
                if (command == 0xE7 && data.size() > 2 &&
                    (uint8_t(data[2]) == 0xA4 || uint8_t(data[2]) == 0xA5 || uint8_t(data[2]) == 0x28))
                    continue;
                out << QByteArray(1, char(command)) + data.mid(1);
                if (command == 0x03) break;
            }
        });
        return out;
    }
    // Program card of the card's own dialog, twice: the first run stores the
    // dialog's controls into the record, the second is the one recorded.
    // `before` gets the record the second run started from.
    Frames ProgramCardTwice(int unit, int slot, CardRecord& before) {
        Frames sent;
        const CardDialogClass* dialogClass = FindCardDialogClass(Card(unit, slot).cardType);
        EXPECT_NE(dialogClass, nullptr);
        if (!dialogClass) return sent;
        currentUnit = unit;
        currentSlot = slot;
        // The satellite-to-PAL card has no program chosen yet: it advises a
        // search once.
        testing_support::ScriptedMessageBoxes boxes;
        if (Card(unit, slot).cardType == 0x68)
            boxes.Expect(QStringLiteral("Please start the channel search to select a program stream!"));
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog%1").arg(dialogClass->templateId), [&](QDialog* d) {
            auto* dialog = dynamic_cast<CardDialogBase*>(d);
            ASSERT_NE(dialog, nullptr);
            dialog->ProgramButton()->click();
            before = Card(unit, slot);
            ClearReceived();
            dialog->ProgramButton()->click();
            sent = SentTo(unit + 1, slot);
            d->reject();
        });
        RunCardDialog(*dialogClass, unit, slot);
        EXPECT_TRUE(modals.Done());
        boxes.Verify();
        return sent;
    }
    static std::string Trace(const Frames& frames) {
        QStringList out;
        for (const QByteArray& f : frames)
            out << QString::fromLatin1(f.toHex(' '));
        return out.join(QStringLiteral(" | ")).toStdString();
    }
};

TEST_F(FamilyChainsTest, ProgramUnitAndSystemSendWhatEachProgramCardSends) {
    std::map<int, Frames> byDialog;
    std::map<int, CardRecord> records;
    for (int s = 0; s < int(std::size(kTypes)); ++s) {
        CardRecord before{};
        byDialog[s] = ProgramCardTwice(0, s, before);
        records[s] = before;
    }
    const auto compare = [&](const char* run) {
        for (int s = 0; s < int(std::size(kTypes)); ++s) {
            SCOPED_TRACE(QStringLiteral("%1, type %2").arg(run).arg(kTypes[s], 2, 16).toStdString());
            const Frames byRun = SentTo(1, s);
            ASSERT_FALSE(byDialog[s].isEmpty());
            EXPECT_EQ(byRun, byDialog[s]) << "run:    " << Trace(byRun) << "\ndialog: " << Trace(byDialog[s]);
        }
    };
    const auto restore = [&] {
        for (const auto& [s, record] : records)
            Card(0, s) = record;
        ClearReceived();
    };
    currentUnit = 0;
    Window().ShowUnit();
    restore();
    Window().ProgramUnit();
    compare("Program unit");

    restore();
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); }); // the whole head-end
    EXPECT_EQ(Window().ProgramSystem(255), 1);
    EXPECT_TRUE(modals.Done());
    compare("Program System");
}

TEST_F(FamilyChainsTest, SpareCardGetsWhatProgramCardSends) {
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(QStringLiteral("type %1").arg(kTypes[s], 2, 16).toStdString());
        // The failed card runs with what its dialog programmed.
        CardRecord before{};
        const Frames byDialog = ProgramCardTwice(0, s, before);
        Card(0, s) = before;
        ClearReceived();

        Ersatzkartenschaltung dialog;
        auto* failedUnit = dialog.findChild<QComboBox*>(QStringLiteral("1272"));
        auto* spareUnit = dialog.findChild<QComboBox*>(QStringLiteral("1274"));
        failedUnit->setCurrentIndex(0);
        Q_EMIT failedUnit->activated(0);
        spareUnit->setCurrentIndex(1);
        Q_EMIT spareUnit->activated(1);
        dialog.findChild<QComboBox*>(QStringLiteral("1273"))->setCurrentIndex(s + 1);
        dialog.findChild<QComboBox*>(QStringLiteral("1275"))->setCurrentIndex(s + 1);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The spare card was successful activated!"));
        dialog.OnActivateSpareCard();
        boxes.Verify();
        const Frames bySpare = SentTo(2, s);
        EXPECT_EQ(bySpare, byDialog) << "spare:  " << Trace(bySpare) << "\ndialog: " << Trace(byDialog);
    }
}

} // namespace
} // namespace unit_test
