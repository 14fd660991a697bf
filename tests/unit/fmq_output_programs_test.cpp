// The four-channel FM converter card puts out four programs: the bytes where
// other FM program cards keep programs 5-8 are no programs of it, whatever
// they hold. Seen in the output segments' card texts and the frequency view.
#include "tests/unit/unit_fixture.h"

#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_settings.h"
#include "project/project_state.h"
#include "unit/bereichszuordnung_dlg.h"
#include "unit/q_kanal_prog_tab_dlg.h"

#include <QLabel>
#include <cstring>
#include <memory>

using namespace project;
namespace field = project::card_field;

namespace unit_test {
namespace {

class FmqOutputProgramsTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        Header().unitCount = 1;
        cardSetupOptions = kSetupOutputSegments;
        std::strcpy(g_project.segmentNames.names[0], "Default");
    }
    // Programs 1-4 off; programs 5-8 on, with a frequency and a name.
    static void PlaceFmq(int slot) {
        CardRecord& card = Card(0, slot);
        card.cardType = 0xA2;
        for (int k = 0; k < 8; ++k) {
            uint8_t* program = card.area(field::kFmProgram, Channel::A, k);
            program[0] = k < 4 ? 0x80 : 0x01;
            IntToBcdBytes(100 + 40 * k, &program[3], &program[2]); // 101.00, 101.40, ... MHz
            std::strcpy(reinterpret_cast<char*>(card.text(field::kServiceNames, Channel::A, k)),
                        QStringLiteral("Program %1").arg(k + 1).toLatin1().constData());
        }
    }
};

TEST_F(FmqOutputProgramsTest, ProgramsBeyondTheFourthAreNoOutputs) {
    PlaceFmq(0);
    // The same card with its first program on.
    PlaceFmq(1);
    Card(0, 1).area(field::kFmProgram, Channel::A, 0)[0] = 0x01;

    {
        BereichszuordnungDlg segments;
        segments.show();
        EXPECT_EQ(segments.ChannelLabel(0)->text(), QStringLiteral("no HF"));
        EXPECT_EQ(segments.ChannelLabel(1)->text(), QStringLiteral("FM"));
    }

    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.frequencyView = 1;
    QStringList texts;
    const auto lines = overview.PaintLines();
    for (qsizetype i = 1; i < lines.size(); ++i)
        texts << lines[i].text;
    EXPECT_EQ(texts.join(u'|').toStdString(), "101.00 MHz|Program 1");
}

} // namespace
} // namespace unit_test
