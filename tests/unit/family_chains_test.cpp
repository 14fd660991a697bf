// The card dialogs of a card that stands in for another (a web-interface
// replacement) keep the replaced card's record in step when they close.
// (The spare-card switch itself: spare_card_steps_test.cpp.)
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"
#include "unit/ersatzkartenschaltung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <cstring>

using namespace project;
namespace field = project::card_field;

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
                         "  card 4 type=0x50 hw=1 sw=30\n"
                         "  card 5 type=0x76 hw=1 sw=30\n"
                         "  card 6 type=0x95 hw=1 sw=30\n"
                         "unit 3 model=0x6005\n"
                         "  card 1 type=0x80 hw=1 sw=30\n"
                         "  card 2 type=0xA2 hw=1 sw=30\n"
                         "  card 3 type=0xF9 hw=1 sw=30\n"
                         "unit 4 model=0x6005\n"
                         "  card 1 type=0x80 hw=1 sw=30\n"
                         "  card 2 type=0xA2 hw=1 sw=30\n"
                         "  card 3 type=0xF9 hw=1 sw=30\n";
struct Planned {
    int unit, slot;
    uint8_t type;
};
constexpr Planned kCards[] = {{0, 0, 0x70}, {0, 1, 0xD1}, {0, 2, 0x69}, {0, 3, 0x50}, {0, 4, 0x75},
                              {0, 5, 0x6E}, {0, 6, 0x51}, {0, 7, 0x68}, {1, 4, 0x76}, {1, 5, 0x95},
                              {2, 0, 0x80}, {2, 1, 0xA2}, {2, 2, 0xF9}};
constexpr int kUnits = 4;
// The cards of kCards that have a partner in the same slot of the next unit.
constexpr int kWithSpare[] = {0, 1, 2, 3, 10, 11, 12};

class FamilyChainsTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kFamilies));
        PlanUnits(kUnits, kUnitTypeQ8);
        for (const Planned& c : kCards)
            Plan(c.unit, c.slot, c.type);
        for (int i : kWithSpare)
            Plan(kCards[i].unit + 1, kCards[i].slot, kCards[i].type);
    }
    static void Plan(int unit, int slot, uint8_t type) {
        CardRecord& card = Card(unit, slot);
        card.cardType = type;
        card.deviceParamsStored = 1;
        const QByteArray channel = "K " + QByteArray::number(21 + 2 * slot);
        std::memcpy(card.outputChannel, channel.constData(), size_t(channel.size()) + 1);
        if (type == 0x76) { // PID 0x0010 dropped from the main channel and passed to the barker
            field::SetWord(card, field::kPidDropList.count, 1);
            field::SetWord(card, field::kPidDropList.values, 0x0010);
            field::SetWord(card, field::kPidPassList.count, 1);
            field::SetWord(card, field::kPidPassList.values, 0x0010);
            field::SetWord(card, field::kLockTsIdB, 0x0441);
            field::SetWord(card, field::kLockOnIdB, 0x0001);
        }
        if (type == 0x50 || type == 0x51) // sound carriers 5,500 and 5,742 MHz on both channels
            for (int at : {30, 836}) {
                const uint8_t carriers[4] = {0x00, 0x55, 0x42, 0x57};
                std::memcpy(card.bytes() + at, carriers, 4);
            }
    }
};

// Close of the dialogs that keep a replaced card in step offers the spare's
// record to the card it stands in for; the others pass nothing on.
TEST_F(FamilyChainsTest, CloseOffersTheRecordToTheReplacedCard) {
    cards::SetReplacedCardTransmitter(&::TransmitToReplacedCard);
    webReplacementsActive = 1;
    struct Case {
        int index; // into kCards: the spare, standing in for the same slot of the next unit
        bool offers;
    };
    for (const Case c : {Case{1, true}, Case{10, true}, Case{11, false}}) {
        const Planned& spare = kCards[c.index];
        SCOPED_TRACE(QStringLiteral("type %1").arg(spare.type, 2, 16).toStdString());
        auto& mine = unit_status::Replacement(spare.unit, spare.slot);
        mine.replacingPartner = 1;
        mine.partnerUnit = uint8_t(spare.unit + 1);
        mine.partnerSlot = uint8_t(spare.slot);
        std::strcpy(Card(spare.unit, spare.slot).programNameA, "Arte");
        CardRecord& replaced = Card(spare.unit + 1, spare.slot);
        const CardRecord replacedBefore = replaced;
        currentUnit = spare.unit;
        currentSlot = spare.slot;
        const CardDialogClass* dialogClass = FindCardDialogClass(spare.type);
        ASSERT_NE(dialogClass, nullptr);
        testing_support::ScriptedMessageBoxes boxes;
        if (c.offers)
            boxes.Expect(QStringLiteral("Transmit parameters to the replaced card?"), platform::IDYES);
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog%1").arg(dialogClass->templateId),
                      [](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("1"))->click(); });
        RunCardDialog(*dialogClass, spare.unit, spare.slot);
        EXPECT_TRUE(modals.Done());
        boxes.Verify();
        if (c.offers) {
            EXPECT_STREQ(replaced.programNameA, "Arte");
            EXPECT_TRUE(replaced.byte(field::kChannelFlags) & 0x10); // its RF output stays off
        } else {
            EXPECT_EQ(std::memcmp(replaced.bytes(), replacedBefore.bytes(), sizeof(CardRecord)), 0);
        }
        mine = {};
    }
    webReplacementsActive = 0;
    cards::SetReplacedCardTransmitter(nullptr);
}

} // namespace
} // namespace unit_test
