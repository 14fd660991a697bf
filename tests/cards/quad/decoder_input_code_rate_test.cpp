// The four-satellite-input page of the decoder card shows every input's code
// rate as "auto" and stores what it shows when it is left: inputs C and D
// keep theirs in the extended record's input table.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_tc_input.h"
#include "cards/quad/karte_quad_tc_output.h"
#include "cards/quad/karte_quad_tc_sheet.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"

#include <QComboBox>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::ToPage;

const char kDecoderCard[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xC8 hw=1 sw=34\n"
                            "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class DecoderInputCodeRateTest : public testing_support::CardSheetTest<Karte_Quad_TC_Sheet> {
protected:
    DecoderInputCodeRateTest() : CardSheetTest(kDecoderCard, "dialog230") {}
};

TEST_F(DecoderInputCodeRateTest, LeftPageStoresTheCodeRateItShowsForEveryInput) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-Dec C8"));
    ExtendedCardRecord& x = Extended(0, 0);
    Card(0, 0).bytes()[42] = 0x12; // inputs A and B in the card record
    Card(0, 0).bytes()[844] = 0x23;
    ExtInput(x, 3).codeRate = 0x34;
    ExtInput(x, 4).codeRate = 0x78;
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.InputPage());
        for (const int viterbi : {1215, 1217, 1224, 1235})
            EXPECT_EQ(On<QComboBox>(s.InputPage(), viterbi)->currentText(), QStringLiteral("auto"))
                << viterbi;
        ToPage(s, s.OutputPage());
        EXPECT_EQ(Card(0, 0).bytes()[42], 0);
        EXPECT_EQ(Card(0, 0).bytes()[844], 0);
        EXPECT_EQ(ExtInput(x, 3).codeRate, 0) << "input C";
        EXPECT_EQ(ExtInput(x, 4).codeRate, 0) << "input D";
        s.reject();
    });
}

} // namespace
} // namespace unit_test
