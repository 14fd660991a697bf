// Single-step mode's No on a write of the parameter-message and card-document
// dialects: the card never got what the declined telegram carried, so Escape
// drops it and the saved project never holds it; a declined frame of a
// document split over several frames ends that document and the run.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_av_qam_dlg.h"
#include "cards/quad/karte_quad_tc_input.h"
#include "cards/quad/karte_quad_tc_sheet.h"
#include "project/card_record_fields.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/single_step_answers.h"
#include "tools/headend-sim/xml_card.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>

using namespace project;

namespace unit_test::declined_frames {
namespace {

using testing_support::On;
using testing_support::SingleStepAnswers;

// The project saved as a user saves it, byte for byte.
QByteArray SavedProject(const QString& path) {
    projectPath = path;
    EXPECT_EQ(SaveProjectFile(), 1);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Whether any request the simulated head-end received carries `text`.
bool SentAnywhere(headend_sim::PtySimulator& sim, const QByteArray& text) {
    bool found = false;
    sim.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& request : s.bus().Received())
            found = found || request.contains(text);
    });
    return found;
}

const char kEncoderCard[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0x6E hw=1 sw=14\n";

class DeclinedParameterMessageTest : public testing_support::CardSheetTest<Karte_AV_QAM_Dlg> {
protected:
    DeclinedParameterMessageTest() : CardSheetTest(kEncoderCard, "dialog279") {}
    void TearDown() override {
        singleStep = 0;
        CardSheetTest::TearDown();
    }
};

// The service name typed, Program card: Yes to every telegram up to the
// parameter message that carries the name, No to it, Cancel at the next.
TEST_F(DeclinedParameterMessageTest, DeclinedNameIsNeitherKeptNorSaved) {
    const QByteArray name = "Kanal X";
    Choose(Window().RowControls(0).cardType, QStringLiteral("AV-QAM 6E"));
    const EncoderBlock& encoder = Encoder(Extended(0, 0));
    ASSERT_STRNE(encoder.encoderServiceName, name.constData());
    bool declined = false;
    SingleStepAnswers answers([&](const QStringList& b) {
        if (declined) return int(platform::IDCANCEL);
        if (SingleStepAnswers::Command(b) != QStringLiteral("04") || !SingleStepAnswers::Carries(b, name))
            return int(platform::IDYES);
        declined = true;
        return int(platform::IDNO);
    });
    Open(0, [&](Karte_AV_QAM_Dlg& d) {
        d.findChild<QLineEdit*>(QStringLiteral("2316"))->setText(QString::fromLatin1(name));
        singleStep = 1;
        d.findChild<QPushButton*>(QStringLiteral("1126"))->click();
        singleStep = 0;
        ASSERT_STREQ(encoder.encoderServiceName, name.constData()) << "Program card stores the controls";
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(answers.heldBack, 1);
    EXPECT_EQ(answers.cancelled, 1);
    EXPECT_EQ(answers.others, QStringList());
    ASSERT_FALSE(SentAnywhere(sim_, name)) << "no telegram carried the name";
    EXPECT_STRNE(encoder.encoderServiceName, name.constData());
    EXPECT_FALSE(SavedProject(programDir_.filePath(QStringLiteral("Encoder.w16"))).contains(name));
}

const char kDecoderCard[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xC6 hw=1 sw=34\n";

class DeclinedDocumentFrameTest : public testing_support::CardSheetTest<Karte_Quad_TC_Sheet> {
protected:
    DeclinedDocumentFrameTest() : CardSheetTest(kDecoderCard, "dialog230") {}
    void TearDown() override {
        singleStep = 0;
        CardSheetTest::TearDown();
    }
    // The sections the simulated card keeps from the documents it took.
    std::map<QString, QByteArray> Kept() {
        std::map<QString, QByteArray> kept;
        sim_.Edit([&](headend_sim::Simulator& s) { kept = s.bus().UnitAt(1)->cards[0].xml->Sections(); });
        return kept;
    }
};

// Input A's symbol rate 27,50, Program card: Yes to the first frame of the
// first write document (input 1), No to its second, Yes to everything after.
// No later frame of that document goes out, the run stops there without a
// box of its own (the card image never follows), and Escape gives the
// record's symbol rate back: no telegram the card got carried it.
TEST_F(DeclinedDocumentFrameTest, DeclinedFrameEndsTheDocumentAndTheRun) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-Dec C6"));
    uint8_t* rate = Card(0, 0).bytes() + card_field::kInputSymbolRate.a;
    rate[0] = 0x00; // 22,00, low byte first
    rate[1] = 0x22;
    const std::map<QString, QByteArray> keptBefore = Kept();
    int frame = 0; // of the first write document; 0 before it
    SingleStepAnswers answers([&](const QStringList& b) {
        if (SingleStepAnswers::Command(b) != QStringLiteral("05")) return int(platform::IDYES);
        if (frame == 0 && SingleStepAnswers::Carries(b, "<write"))
            frame = 1;
        else if (frame > 0)
            ++frame;
        return int(frame == 2 ? platform::IDNO : platform::IDYES);
    });
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        testing_support::ToPage(s, s.InputPage());
        On<QLineEdit>(s.InputPage(), 1214)->setText(QStringLiteral("27,50"));
        singleStep = 1;
        s.ProgramButton()->click();
        singleStep = 0;
        ASSERT_EQ(rate[1], 0x27) << "Program card stores the pages";
        QTest::keyClick(&s, Qt::Key_Escape);
        EXPECT_FALSE(s.isVisible());
    });
    ASSERT_GE(frame, 2) << "the first write document reached its second frame";
    EXPECT_EQ(answers.heldBack, 1);
    EXPECT_EQ(answers.others, QStringList()) << "the run stops without a box of its own";
    // Nothing of the document, and no document or card image, after the decline.
    int declinedAt = -1;
    for (int i = 0; i < answers.asked.size() && declinedAt < 0; ++i)
        if (SingleStepAnswers::Command(answers.asked[i]) == QStringLiteral("05") &&
            SingleStepAnswers::Carries(answers.asked[i], "<write"))
            declinedAt = i + 1;
    ASSERT_GT(declinedAt, 0);
    for (int i = declinedAt + 1; i < answers.asked.size(); ++i) {
        const QString command = SingleStepAnswers::Command(answers.asked[i]);
        EXPECT_NE(command, QStringLiteral("05")) << "telegram " << i;
        EXPECT_NE(command, QStringLiteral("03")) << "telegram " << i;
    }
    EXPECT_TRUE(Kept() == keptBefore) << "the card took no document with a hole";
    EXPECT_EQ(rate[0], 0x00);
    EXPECT_EQ(rate[1], 0x22);
    EXPECT_FALSE(SavedProject(programDir_.filePath(QStringLiteral("Decoder.w16"))).contains("27500"));
}

} // namespace
} // namespace unit_test::declined_frames
