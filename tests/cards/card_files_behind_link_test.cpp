// Files the card sheets write where the user names them (the router's GVL
// file, the KXP filter file, the stream information of the four-input
// filter): one chosen below BC_Import while BC_Import is a link to a folder
// elsewhere is refused with the box that names the link, and nothing is
// written anywhere; one chosen elsewhere is written as before.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_d_twin4_sheet.h"
#include "cards/digital/karte_d_twin4_tree.h"
#include "cards/quad/karte_quad_sf_online.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "cards/routing/karte_router_sheet.h"
#include "link/card_sequences.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "widgets/tree_ctrl_color.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace card_files_behind_link_test {

using namespace project;
using testing_support::FolderIdentities;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;
using testing_support::WaitFor;

// A router, a filter twin and a four-input filter whose input 1 carries a service.
const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n"
                      "  card 2 type=0x76 hw=1 sw=24\n"
                      "  card 3 type=0xC0 hw=1 sw=30\n"
                      "  service 1 0x0101 name=\"Das Erste\"\n"
                      "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class CardFilesBehindLink : public testing_support::CardSheetTest<QDialog> {
protected:
    CardFilesBehindLink() : CardSheetTest(kCards, "") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        ASSERT_TRUE(QFile::link(outside_, link_));
        QFile project(outside_ + "/Demo.w16");
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write("the outside folder's project");
        PlanRowApart(0, QStringLiteral("TS-Router F8"));
        PlanRowApart(1, QStringLiteral("D-Twin4 76"));
        PlanRowApart(2, QStringLiteral("Quad-SF C0"));
        Extended(0, 0).bytes()[78] = 0x01; // router input A in use
        Extended(0, 2).bytes()[78] = 0x01; // four-input filter input 1 active
    }
    void TearDown() override {
        // Escape leaves a card in configuration mode, one program-wide state.
        for (int slot = 0; slot < 3; ++slot)
            bus::SetCardConfigMode(0, slot, false, true);
        Karte_D_Twin4_Page_Tree::chooseFile = {};
        CardSheetTest::TearDown();
    }
    // Opens the sheet `dialogName` of `row`; `inside` writes to the target.
    void OpenSheet(int row, const char* dialogName,
                   const std::function<void(QDialog&, ModalDialogs&)>& inside) {
        dialogName_ = QString::fromLatin1(dialogName);
        Open(row, [&](QDialog& d, ModalDialogs& modals) {
            inside(d, modals);
            d.reject();
        });
    }
    static QPushButton* VisibleButton(QWidget* in, const char* number) {
        for (auto* b : in->findChildren<QPushButton*>(QLatin1String(number)))
            if (b->isVisible()) return b;
        return nullptr;
    }

    QTemporaryDir outsideDir_;
    const QString outside_ = outsideDir_.path();
    const QString link_ = programDir_.filePath("BC_Import");
};

TEST_F(CardFilesBehindLink, ARefusedTargetWritesNothingAndAnotherIsWritten) {
    QString target;
    const struct {
        const char* what;
        const char* name;
        const char* written; // the box after a written file
        // Chooses `target` in the sheet's file dialog and writes there; the
        // boxes are those the write shows.
        std::function<void(ScriptedMessageBoxes&)> write;
    } writers[] = {
        {"router Save GVL-File", "plan.gvl", "GVL-Configuration saved successful!",
         [&](ScriptedMessageBoxes& boxes) {
             OpenSheet(0, "dialog230", [&](QDialog& d, ModalDialogs& modals) {
                 auto& sheet = static_cast<Karte_Router_Sheet&>(d);
                 sheet.Tabs()->setCurrentIndex(Karte_Router_Sheet::kConfig);
                 modals.Expect(QStringLiteral("gvlFileDialog"), [&](QDialog* fd) {
                     static_cast<QFileDialog*>(fd)->selectFile(target);
                     fd->done(QDialog::Accepted);
                 });
                 QPushButton* save = VisibleButton(&d, "1948");
                 ASSERT_NE(save, nullptr);
                 save->click();
                 EXPECT_TRUE(WaitFor([&] { return modals.Done() && !boxes.Shown().empty(); }));
             });
         }},
        {"filter twin Save KXP-Configuration", "filter.kxp", "KXP-Konfiguration saved successful!",
         [&](ScriptedMessageBoxes& boxes) {
             Karte_D_Twin4_Page_Tree::chooseFile = [&](bool, const QString&) { return target; };
             OpenSheet(1, "dialog189", [&](QDialog& d, ModalDialogs& modals) {
                 auto& sheet = static_cast<Karte_D_Twin4_Sheet&>(d);
                 sheet.Tabs()->setCurrentIndex(0);
                 EXPECT_TRUE(WaitFor([&] { return sheet.leftChannelPages == 1; }));
                 // The KXP page asks for the stream information first.
                 modals.Expect(QStringLiteral("dialog207"), [](QDialog* si) { si->reject(); });
                 sheet.Tabs()->setCurrentIndex(2);
                 EXPECT_TRUE(WaitFor([&] { return modals.Done() && sheet.Tree()->acknowledged == 0; }));
                 QPushButton* save = VisibleButton(sheet.Tree(), "1422");
                 ASSERT_NE(save, nullptr);
                 save->click();
             });
         }},
        {"four-input filter stream information export", "streams.txt", nullptr,
         [&](ScriptedMessageBoxes& boxes) {
             OpenSheet(2, "dialog230", [&](QDialog& d, ModalDialogs&) {
                 auto& sheet = static_cast<Karte_Quad_SF_Sheet&>(d);
                 sheet.Tabs()->setCurrentIndex(3);
                 Karte_Quad_SF_Online* online = sheet.OnlinePage();
                 VisibleButton(online, "1783")->click();
                 ASSERT_TRUE(online->streamInfoRead);
                 online->chooseExportFile = [&](const QString&) { return target; };
                 // Alt+E on the output's page, served by the page's timer.
                 Karte_Quad_SF_Online_Routing* page = online->Routing(0);
                 d.activateWindow();
                 page->serviceTree->setFocus();
                 QTest::keyClick(page->serviceTree, Qt::Key_E, Qt::AltModifier);
                 EXPECT_TRUE(WaitFor([&] { return !boxes.Shown().empty() || QFile::exists(target); }));
             });
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        target = link_ + "/" + QLatin1String(w.name);
        const std::string outsideBefore = FolderIdentities(outside_);
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link_),
                         platform::IDOK, QStringLiteral("File Error!"));
            w.write(boxes);
            boxes.Verify();
        }
        EXPECT_EQ(FolderIdentities(outside_), outsideBefore);
        target = programDir_.filePath(QLatin1String(w.name));
        EXPECT_FALSE(QFileInfo::exists(target));
        {
            ScriptedMessageBoxes boxes;
            if (w.written) boxes.Expect(QString::fromLatin1(w.written));
            w.write(boxes);
            boxes.Verify();
        }
        EXPECT_GT(QFileInfo(target).size(), 0);
    }
}

} // namespace card_files_behind_link_test
