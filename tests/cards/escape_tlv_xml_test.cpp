// Escape after an exchange in the parameter-message dialect keeps what the
// card told or took, byte for byte, whatever the record held before: a read
// that wrote the value already there, a value that changed in part, and the
// items a Program card that stopped had sent.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/tlv_card.h"

#include <QComboBox>
#include <QTest>
#include <array>

using namespace project;

namespace unit_test::escape_tlv {
namespace {

using testing_support::On;
using testing_support::Pick;

// A four-input service filter with cable/terrestrial tuners: it reports both
// tuners in DVB-C (configuration bytes 0x05) and locks input 1 on 0x048B.
const char kCableFilter[] = "unit 1 model=0x6005%1\n"
                            "  card 1 type=0x9A hw=1 sw=0x30 tlvstatus=0,0,0,0 cable=474.0,482.0 "
                            "tsids=048B,0488 locks=048B:0001,0488:0001\n";

constexpr int kConfiguration = int(ext::kConfiguration);

class CableFilterEscapeTest : public testing_support::CardSheetTest<Karte_Quad_SF_Sheet> {
protected:
    CableFilterEscapeTest() : CardSheetTest(kCableFilter, "dialog230") {}
    QString HeadEnd() const override { return QString::fromLatin1(kCableFilter).arg(UnitFaults()); }
    virtual QString UnitFaults() const { return QString(); }
    void PlanCard() {
        Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-SF 9A"));
        e_ = Extended(0, 0).bytes();
    }
    static void Escape(QWidget* sheet) {
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible()) << "Escape did not leave";
    }
    uint8_t* e_ = nullptr;
};

// The project says DVB-T (0x15) while the card holds DVB-C (0x05). The user
// picks the card's mode, which stores 0x05 unsent; Read card writes 0x05
// again, which the card told: Escape keeps it.
TEST_F(CableFilterEscapeTest, ReadThatWroteTheValueAlreadyThereIsKept) {
    PlanCard();
    e_[kConfiguration] = 0x15;
    Open(0, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentWidget(s.CableInputPage());
        Pick(On<QComboBox>(s.CableInputPage(), 2392), QStringLiteral("DVB-C"));
        ASSERT_EQ(e_[kConfiguration], 0x05) << "the choice is stored";
        s.ReadButton()->click();
        ASSERT_EQ(e_[kConfiguration], 0x05);
        Escape(&s);
    });
    EXPECT_EQ(e_[kConfiguration], 0x05) << "what the card told";
}

// The lock TS-ID of input 1 was 0x0470; the card tells 0x048B, which differs
// from it in some bits only. The whole value the card told stays.
TEST_F(CableFilterEscapeTest, ValueTheReadChangedInPartIsKeptWhole) {
    PlanCard();
    uint8_t* tsId = Card(0, 0).bytes() + card_field::kLockTsId.At(Channel::A);
    SetWord(tsId, 0x0470);
    Open(0, [&](Karte_Quad_SF_Sheet& s) {
        s.ReadButton()->click();
        ASSERT_EQ(Word(tsId), 0x048B);
        Escape(&s);
    });
    EXPECT_EQ(Word(tsId), 0x048B);
}

// The unit refuses the card image (telegram 0x03) that follows the parameter
// messages: the configuration item the card took carried the modes chosen.
class RefusedImageEscapeTest : public CableFilterEscapeTest {
protected:
    QString UnitFaults() const override { return QStringLiteral(" refuse=224:0x03"); }
};

TEST_F(RefusedImageEscapeTest, ItemsTakenBeforeTheRefusalAreKept) {
    PlanCard();
    e_[kConfiguration] = 0x05;
    e_[kConfiguration + 1] = 0x05;
    std::array<uint8_t, 28> image{};
    sim_.Edit([&](headend_sim::Simulator& s) { image = s.bus().UnitAt(1)->cards[0].parameters; });
    Open(0, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentWidget(s.CableInputPage());
        Pick(On<QComboBox>(s.CableInputPage(), 2392), QStringLiteral("DVB-T"));
        Pick(On<QComboBox>(s.CableInputPage(), 2405), QStringLiteral("DVB-T2"));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The card refused the command 0x03!\n\nError code: 0xE0", platform::IDOK,
                     "1. Base-unit - 1. Plug-In Card");
        s.ProgramButton()->click();
        boxes.Verify();
        Escape(&s);
    });
    QByteArray item;
    bool imageTaken = false;
    sim_.Edit([&](headend_sim::Simulator& s) {
        const headend_sim::Card& card = s.bus().UnitAt(1)->cards[0];
        item = card.tlv->items.value(QByteArray(1, char(4)));
        imageTaken = card.parameters != image;
    });
    ASSERT_EQ(item.left(2).toHex(), QByteArray("1525")) << "the card took the item";
    ASSERT_FALSE(imageTaken) << "the unit refused the image";
    EXPECT_EQ(e_[kConfiguration], 0x15);
    EXPECT_EQ(e_[kConfiguration + 1], 0x25);
}

} // namespace
} // namespace unit_test::escape_tlv
