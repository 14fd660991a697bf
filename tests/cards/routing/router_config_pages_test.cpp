// The routing-configuration page: SI/PSI rules and repetition rates of each
// output into the record, the checks of the typed values, the card-wide NIT,
// and the routing configuration file through the page's buttons.
#include "tests/cards/routing/router_plan_fixture.h"

#include "cards/routing/karte_router_kxp_config_page.h"
#include "project/gvl_file.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "tests/support/hostile_files.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <cstring>
#include <sys/stat.h>

namespace router_test {
namespace {

using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;
using P = Karte_Router_KXP_Config_Page;

class RouterConfigTest : public RouterPlanTest {
protected:
    uint16_t Si(int o, int word) { return project::Word(ExtBytes() + 328 + 44 * o + 2 * word); }
    uint16_t RateWord(int o, int word) { return project::Word(ExtBytes() + 232 + 24 * o + 2 * word); }
    P* Page(int o) { return Sheet(3).config->ConfigPage(o); }
};

// Buffering and processing of the SI/PSI tables with rates set by hand on
// output A.
TEST_F(RouterConfigTest, ManualRatesAndProcessingReachOutputA) {
    EnableInputs(0xF);
    P* a = Page(0);
    a->siBuffering->setChecked(true);
    a->siProcessing->setChecked(true);
    a->eitBuffering->setChecked(true);
    a->catEnabled->setChecked(true);
    a->mode->setCurrentIndex(1);
    a->rows[P::kPat].rate->setText(QStringLiteral("300"));
    a->rows[P::kPmt].rate->setText(QStringLiteral("25"));
    a->rows[P::kCat].rate->setText(QStringLiteral("500"));
    a->rows[P::kBat].rate->setText(QStringLiteral("10000"));
    a->rows[P::kSdtActual].rate->setText(QStringLiteral("2000"));
    a->rows[P::kSdtOther].rate->setText(QStringLiteral("7000"));
    a->rows[P::kEitActual].rate->setText(QStringLiteral("1500"));
    a->rows[P::kEitActualSch].rate->setText(QStringLiteral("6000"));
    a->rows[P::kEitOther].rate->setText(QStringLiteral("9000"));
    a->rows[P::kEitActual].source->setCurrentIndex(2); // "Input B" among the inputs
    a->rows[P::kTdt].source->setCurrentIndex(3);
    ASSERT_EQ(a->StoreConfig(false), 1);
    EXPECT_EQ(Si(0, 0), 0x0039); // SI/PSI buffering and processing, EIT buffering, CAT
    EXPECT_EQ(Si(0, 1), 0);      // PAT auto with processing
    EXPECT_EQ(Si(0, 13), 3);     // EITactual (pf) index + 1 without EIT processing
    EXPECT_EQ(Si(0, 18), 3);     // EITactual (sch) follows
    EXPECT_EQ(Si(0, 17), 4);     // TDT/TOT input D
    const uint16_t rates[12] = {1, 300, 25, 500, 5000, 10000, 2000, 7000, 1500, 9000, 6000, 6000};
    for (int w = 0; w < 12; ++w)
        EXPECT_EQ(RateWord(0, w), rates[w])
            << "word " << w; // NIT not buffered: its default from the show stays
}

TEST_F(RouterConfigTest, RatesOutsideTheirRangeAreRefused) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"24", false}, {"25", true}, {"500", true}, {"501", false}, {"abc", false}};
    for (const auto& c : cases) {
        P* a = Page(0);
        a->siBuffering->setChecked(true);
        a->mode->setCurrentIndex(1);
        a->SetStandardRates();
        a->rows[P::kPat].rate->setText(QString::fromLatin1(c.text));
        ScriptedMessageBoxes boxes;
        if (!c.accepted)
            boxes.Expect(
                QStringLiteral("Die Wiederholrate der PAT von HF-Ausgang A ist ungültig!\n\nGültiger "
                               "Bereich : 25...500 ms"),
                platform::IDOK, QStringLiteral("Information"));
        EXPECT_EQ(a->StoreConfig(false), c.accepted ? 1 : 0) << c.text;
        boxes.Verify();
    }
}

TEST_F(RouterConfigTest, AStoredZeroRateShowsItsDefault) {
    P* a = Page(0);
    EXPECT_EQ(a->rows[P::kPat].rate->text(), QStringLiteral("200"));
    EXPECT_EQ(a->rows[P::kNit].rate->text(), QStringLiteral("5000"));
    EXPECT_EQ(RateWord(0, 6), 1000); // SDTactual
}

TEST_F(RouterConfigTest, IdentifiersFollowTheNumberBase) {
    P* b = Page(1);
    b->manual->setChecked(true);
    b->tsId->setText(QStringLiteral("0A10"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Characters are not allowed by the decimal input!"));
        EXPECT_EQ(b->StoreConfig(false), 0);
        boxes.Verify();
    }
    // Shown again in hexadecimal, as the dec/hex button does.
    project::idFormatHex = 1;
    b->ShowConfig();
    b->manual->setChecked(true);
    b->tsId->setText(QStringLiteral("0A10"));
    b->onId->setText(QStringLiteral("1"));
    ASSERT_EQ(b->StoreConfig(false), 1);
    EXPECT_EQ(project::Word(ExtBytes() + 44 + 4), 0x0A10); // output B's TS-ID
    EXPECT_EQ(project::Word(ExtBytes() + 44 + 6), 0x0001);
    EXPECT_EQ(ExtBytes()[44], 1); // manual insertion
}

// The NIT is one setting of the card: output A's reaches the outputs that
// exist (here A, B and C).
TEST_F(RouterConfigTest, OutputANitReachesThePresentOutputs) {
    SetHardware(0, 1, 0);
    P* a = Page(0);
    ASSERT_EQ(Sheet(3).config->Outputs()->Count(), 3);
    a->nitBuffering->setChecked(true);
    a->nitProcessing->setChecked(true);
    a->rows[P::kNit].pid->setText(QStringLiteral("100"));
    a->rows[P::kNit].source->setCurrentIndex(1);
    ASSERT_EQ(a->StoreConfig(false), 1);
    for (int o : {0, 1, 2}) {
        EXPECT_EQ(Si(o, 0) & 0x44, 0x44) << o;
        EXPECT_EQ(Si(o, 5), 2) << o;
        EXPECT_EQ(Si(o, 6), 100) << o;
    }
    EXPECT_EQ(Si(3, 0), 0);
    EXPECT_EQ(Si(3, 6), 0);
}

TEST_F(RouterConfigTest, CatSourceInputCCopiesItsCaTables) {
    EnableInputs(0xF);
    routing::CaIdSelectBlock(Ext(), 1, 2) = {0, 2, {0x0100, 0x0500}};
    routing::OpIdListBlock(Ext(), 1, 2).count = 1;
    routing::OpIdListBlock(Ext(), 1, 2).pairs[0][0] = 0x0100;
    P* b = Page(1);
    b->siBuffering->setChecked(true);
    b->rows[P::kCat].source->setCurrentIndex(2); // without processing the list holds the inputs only
    ASSERT_EQ(b->StoreConfig(false), 1);
    EXPECT_EQ(Si(1, 3), 0x000B);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(0, std::memcmp(&routing::CaIdSelectBlock(Ext(), 1, i),
                                 &routing::CaIdSelectBlock(Ext(), 1, 2), 34));
        EXPECT_EQ(routing::OpIdListBlock(Ext(), 1, i).pairs[0][0], 0x0100);
    }
    EXPECT_EQ(routing::CaIdSelectBlock(Ext(), 0, 0).count, 0);
}

// A click on "SI-/PSI-Processing" is served by the page's timer: switched on,
// the sources become "auto"; switched off again, they take the input routed
// whole into the output (here input C, a drop filter).
TEST_F(RouterConfigTest, ProcessingSwitchedOffTakesTheRoutedInput) {
    EnableInputs(0xF);
    routing::ServiceBlock(Ext(), 0, 2).mode = 1;
    project::SetWord(ExtBytes() + 328, 0x0010); // SI/PSI tables buffered
    project::SetWord(ExtBytes() + 328 + 2, 2);  // PAT from input B
    P* a = Page(0);
    auto served = [&](auto done) {
        for (int k = 0; k < 100 && !done(); ++k) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return done();
    };
    a->siProcessing->click();
    ASSERT_TRUE(served([&] { return a->rows[P::kPat].source->currentText() == QStringLiteral("auto"); }));
    EXPECT_EQ(Si(0, 0), 0x0011);
    a->siProcessing->click();
    ASSERT_TRUE(served([&] { return a->rows[P::kPat].source->currentText() == QStringLiteral("Input C"); }));
    EXPECT_EQ(Si(0, 0), 0x0010);
    EXPECT_EQ(Si(0, 1), 3);  // PAT
    EXPECT_EQ(Si(0, 7), 3);  // SDTactual
    EXPECT_EQ(Si(0, 11), 3); // BAT
}

// Save and load through the page's buttons and the file dialog.
class RouterGvlFileTest : public RouterConfigTest {
protected:
    void Answer(ModalDialogs& modals, const QString& path) {
        modals.Expect(QStringLiteral("gvlFileDialog"), [path](QDialog* d) {
            auto* fd = static_cast<QFileDialog*>(d);
            fd->selectFile(path);
            static_cast<QDialog*>(fd)->done(QDialog::Accepted);
        });
    }
};

TEST_F(RouterGvlFileTest, SavedFileLoadsIntoAnotherOutput) {
    EnableInputs(0xF);
    routing::ServiceBlock(Ext(), 1, 1).count = 2; // output B, input B
    routing::ServiceBlock(Ext(), 1, 1).services[1].serviceId = 0x1234;
    PlanSheet& sheet = Sheet(3);
    const QString path = dir_.filePath(QStringLiteral("plan.gvl"));
    {
        ModalDialogs modals;
        Answer(modals, path);
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("GVL-Configuration saved successful!"));
        sheet.config->SaveGvlFile(1);
        boxes.Verify();
        modals.Verify();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), project::BuildGvlFile(Ext(), 1));
    ModalDialogs modals;
    Answer(modals, path);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("GVL-Configuration loaded successful!"));
    sheet.config->LoadGvlFile(0);
    boxes.Verify();
    EXPECT_EQ(routing::ServiceBlock(Ext(), 0, 0).count, 2);
    EXPECT_EQ(routing::ServiceBlock(Ext(), 0, 0).services[1].serviceId, 0x1234);
}

// A file that cannot be written is reported, and the one there stays whole.
TEST_F(RouterGvlFileTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    const QString blocker = dir_.filePath(QStringLiteral("not-a-folder"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    PlanSheet& sheet = Sheet(3);
    ModalDialogs modals;
    Answer(modals, blocker + QStringLiteral("/plan.gvl"));
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The GVL-Configuration could not be saved!"));
    sheet.config->SaveGvlFile(0);
    boxes.Verify();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// Saved as every file of the program is: a FIFO under the chosen name is
// refused with the writer's message, stays a FIFO and no success is
// reported; a link is written through and stays a link.
TEST_F(RouterGvlFileTest, AFifoIsRefusedAndALinkIsWrittenThrough) {
    testing_support::HostileFiles hostile(dir_.path());
    const QString fifo = hostile.Fifo(QStringLiteral("pipe.gvl"));
    PlanSheet& sheet = Sheet(3);
    {
        ModalDialogs modals;
        Answer(modals, fifo);
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file").arg(fifo),
                     platform::IDOK, QStringLiteral("File Error!"));
        hostile.Guarded([&] { sheet.config->SaveGvlFile(0); });
        boxes.Verify();
    }
    struct stat st = {};
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const QString kept = dir_.filePath(QStringLiteral("kept.gvl"));
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString link = dir_.filePath(QStringLiteral("link.gvl"));
    ASSERT_TRUE(QFile::link(kept, link));
    ModalDialogs modals;
    Answer(modals, link);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("GVL-Configuration saved successful!"));
    sheet.config->SaveGvlFile(0);
    boxes.Verify();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), project::BuildGvlFile(Ext(), 0));
}

TEST_F(RouterGvlFileTest, ADamagedFileIsRefusedAndChangesNothing) {
    const QString path = dir_.filePath(QStringLiteral("short.gvl"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(project::BuildGvlFile(Ext(), 0).left(5000));
    f.close();
    PlanSheet& sheet = Sheet(3);
    const auto before = Snapshot(Ext());
    ModalDialogs modals;
    Answer(modals, path);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("No valid GVL-Configuration file!"), platform::IDOK,
                 QStringLiteral("Information"));
    sheet.config->LoadGvlFile(0);
    boxes.Verify();
    EXPECT_TRUE(before == Snapshot(Ext()));
}

} // namespace
} // namespace router_test
