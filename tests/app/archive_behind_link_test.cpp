// BC_Import a link to a folder outside the data folder, after an imported
// project was opened from it: the archive stops at the refused save, and no
// archive or printout chosen below BC_Import is written through the link.
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/zip_writer.h"
#include "widgets/page_canvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace archive_behind_link_test {

using namespace controller_frame_test;
using testing_support::FolderIdentities;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

class LinkedImportFolder : public ControllerFrame {
protected:
    void TearDown() override {
        printing::SetPrintDialogHandler({});
        ControllerFrame::TearDown();
        ResetProject();
        projectPath.clear();
        importedProject = importedSatDatabaseActive = 0;
    }
    // BC_Import replaced by a link to the outside folder, which holds a
    // project of its own under the same name.
    void LinkImportFolder() {
        QDir(Path("BC_Import")).removeRecursively();
        WriteFile(outside_ + "/Demo.w16", "the outside folder's project");
        ASSERT_TRUE(QFile::link(outside_, Path("BC_Import")));
    }
    QString LinkBox() const {
        return QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(Path("BC_Import"));
    }

    QTemporaryDir outsideDir_;
    const QString outside_ = outsideDir_.path();
};

// The project unpacked from an archive into BC_Import, which then becomes a
// link: Archive project's save is refused, and that is all that happens.
TEST_F(LinkedImportFolder, ArchiveAfterARefusedSaveShowsOnlyTheLinkBox) {
    const QByteArray project = SavedProject(Path("Demo.w16"));
    const QString zip = Path("Demo.zip");
    testing_support::WriteZip(zip, {{"/x/Demo.w16", project}});
    MakeFrame();
    QStringList asked;
    frame_->SetFileChooser([&](bool save, const QString& proposal, const QString&) {
        asked << proposal;
        return save ? proposal : zip;
    });
    {
        ScriptedMessageBoxes none;
        ChooseFromMenu(*frame_, QStringLiteral("&File"), cmd::ImportArchive);
    }
    ASSERT_EQ(importedProject, 1);
    ASSERT_EQ(projectPath, Path("BC_Import/Demo.w16"));
    LinkImportFolder();
    asked.clear();
    const std::string outsideBefore = FolderIdentities(outside_);
    const std::string dataBefore = FolderIdentities(dir_.path());

    ScriptedMessageBoxes boxes;
    boxes.Expect(LinkBox(), platform::IDOK, QStringLiteral("File Error!"));
    ChooseFromMenu(*frame_, QStringLiteral("&File"), cmd::ArchiveProject);
    boxes.Verify();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u' ').toStdString();
    EXPECT_EQ(FolderIdentities(outside_), outsideBefore);
    EXPECT_EQ(FolderIdentities(dir_.path()), dataBefore);
}

// A project saved beside the program, its archive, its channel lists and its
// printout each chosen once below the linked BC_Import (refused, nothing written through
// the link) and once beside the project (written as before).
TEST_F(LinkedImportFolder, ArchiveAndPrintoutBelowTheLinkAreRefused) {
    MakeFrame();
    QString chosen = Path("Hotel.w16");
    frame_->SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    ChooseFromMenu(*frame_, QStringLiteral("&File"), cmd::FileSaveAs);
    ASSERT_EQ(projectPath, chosen);
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    LinkImportFolder();
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chosen);
        return true;
    });

    const struct {
        const char* name;
        int command;
        const char* written; // the box after a written file
        std::function<void(ModalDialogs&)> dialogs;
    } writers[] = {
        {"Hotel.zip", cmd::ArchiveProject, "Project file successfully archived!", [](ModalDialogs&) {}},
        {"Liste.bes", cmd::ExportCardChannels, nullptr, [](ModalDialogs&) {}},
        {"Liste.fms", cmd::ExportTvChannels, nullptr, [](ModalDialogs&) {}},
        {"Druck.pdf", cmd::Print, nullptr,
         [](ModalDialogs& modals) {
             modals.Expect(QStringLiteral("dialog147"), [](QDialog* d) {
                 for (const char* box : {"1138", "1139", "1143", "1140", "1141"})
                     d->findChild<QCheckBox*>(box)->setChecked(false);
                 d->findChild<QComboBox*>("1358")->setCurrentIndex(1); // the first unit's overview
                 d->accept();
             });
         }},
    };
    // The channel list exports are bound to their ids only, without a menu.
    auto choose = [&](int command) {
        if (command == cmd::ExportCardChannels || command == cmd::ExportTvChannels)
            frame_->action(command)->trigger();
        else
            ChooseFromMenu(*frame_, QStringLiteral("&File"), command);
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        chosen = Path("BC_Import/") + QLatin1String(w.name);
        const std::string outsideBefore = FolderIdentities(outside_);
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(LinkBox(), platform::IDOK, QStringLiteral("File Error!"));
            ModalDialogs modals;
            w.dialogs(modals);
            choose(w.command);
            modals.Verify();
            boxes.Verify();
        }
        EXPECT_EQ(FolderIdentities(outside_), outsideBefore);

        chosen = Path(QLatin1String(w.name));
        {
            ScriptedMessageBoxes boxes;
            if (w.written) boxes.Expect(QString::fromLatin1(w.written));
            ModalDialogs modals;
            w.dialogs(modals);
            choose(w.command);
            modals.Verify();
            boxes.Verify();
        }
        EXPECT_GT(QFileInfo(chosen).size(), 0);
    }
}

} // namespace archive_behind_link_test
