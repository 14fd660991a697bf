// The demo as `scripts/run --demo` starts it documents its head-end: every
// list of File › Print has its pages, and the LCN editor reached from
// Design › "Network  (NIT)" imports the services the demo's cards receive.
#include "app/main_frame.h"
#include "databases/lcn_import_dlg.h"
#include "link/card_section_codec.h"
#include "platform/clock.h"
#include "project/online_tables.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/pty_simulator.h"
#include "widgets/page_canvas.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

const QString kSource = QStringLiteral(TRIMVO_SOURCE_DIR);

class DemoDocumentation : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        bus::InstallCardSectionCodec(); // as the program does at start
        QDir::setCurrent(dir_.path());
        // What scripts/run --demo puts into a fresh data folder.
        QFile description(kSource + "/tools/headend-sim/sample-headend.txt");
        ASSERT_TRUE(description.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(description.readAll()).split(u'\n'))
            if (!line.startsWith(QLatin1String("modem"))) lines << line;
        ASSERT_TRUE(sim_.Start(lines.join(u'\n'))) << sim_.Error().toStdString();
        ASSERT_TRUE(QFile::link(sim_.SlavePath(), dir_.filePath(QStringLiteral("COM1"))));
        QDir(dir_.path()).mkpath(QStringLiteral("Satelliten"));
        const QDir satellites(kSource + "/tools/headend-sim/demo-satellites");
        for (const QString& name : satellites.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(satellites.filePath(name), dir_.filePath("Satelliten/" + name)));
        for (const char* name : {"Demo.w16", "Demo.lcn"})
            ASSERT_TRUE(QFile::copy(kSource + "/resources/demo/" + name, dir_.filePath(name))) << name;
        platform::SetWaitScale(0.05);
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        options.arguments = {QStringLiteral("/1"), dir_.filePath(QStringLiteral("Demo.w16"))};
        frame_ = std::make_unique<CMainFrame>(options);
        ASSERT_EQ(projectPath, dir_.filePath(QStringLiteral("Demo.w16")));
    }
    void TearDown() override {
        printing::SetPrintDialogHandler({});
        frame_.reset();
        sim_.Stop();
        platform::SetWaitScale(1.0);
        ResetProject();
    }

    // Text of each page of a PDF.
    static QStringList PdfPages(const QString& pdf) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!text.waitForFinished(60000)) return {};
        QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    std::unique_ptr<CMainFrame> frame_;
};

// File › Print with the channel lists, the LCN list and every unit: no box,
// and each list and unit has its pages.
TEST_F(DemoDocumentation, EveryPrintOptionPrintsItsPages) {
    const QString pdf = dir_.filePath(QStringLiteral("demo.pdf"));
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
    ScriptedMessageBoxes boxes; // none expected
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog147"), [](QDialog* d) {
        for (const char* id : {"1138", "1139", "1143", "1140", "1141"}) {
            auto* option = d->findChild<QCheckBox*>(QString::fromLatin1(id));
            EXPECT_TRUE(option->isEnabled()) << option->text().toStdString();
            option->setChecked(true);
        }
        auto* last = d->findChild<QComboBox*>(QStringLiteral("1359"));
        d->findChild<QComboBox*>(QStringLiteral("1358"))->setCurrentIndex(1);
        last->setCurrentIndex(last->count() - 1);
        d->accept();
    });
    frame_->action(cmd::Print)->trigger();
    modals.Verify();
    const QStringList pages = PdfPages(pdf);
    const auto count = [&](const QString& text) {
        return int(
            std::count_if(pages.begin(), pages.end(), [&](const QString& p) { return p.contains(text); }));
    };
    EXPECT_GE(count(QStringLiteral("Analog programs")), 1);
    EXPECT_GE(count(QStringLiteral("Digital programs")), 1);
    EXPECT_GE(count(QStringLiteral("Radio programs")), 1);
    EXPECT_GE(count(QStringLiteral("Program list settings (LCN / NIT)")), 1);
    EXPECT_GE(count(QStringLiteral("Service overview of CAM-Descrambling")), 1);
    // The one service the demo's CAMs descramble (see the README).
    const QString cam = pages.filter(QStringLiteral("Service overview of CAM-Descrambling")).join(u'\n');
    EXPECT_TRUE(cam.contains(QRegularExpression(QStringLiteral("13 / 2 \\(CAM A\\)\\s+Sport"))))
        << cam.toStdString();
    EXPECT_EQ(count(QStringLiteral("System overview")), Header().unitCount);
}

// Design › "Network  (NIT)" › "LCN-Editing" › "Import programs": the tree
// lists the transponders the demo's cards put out, and reading those whose
// cards tell their services fills the grid, each service with its type.
TEST_F(DemoDocumentation, LcnImportReadsTheServicesOfTheDemoCards) {
    ScriptedMessageBoxes boxes; // none expected
    testing_support::ModalDialogs modals;
    int transponders = 0;
    int readable = 0;
    QStringList services;
    QMap<QString, QString> types;
    QStringList typedOtherwise;
    modals.Expect(QStringLiteral("dialog167"), [&](QDialog* nit) {
        EXPECT_TRUE(nit->findChild<QCheckBox*>(QStringLiteral("1245"))->isChecked())
            << "from all transponders";
        EXPECT_TRUE(nit->findChild<QCheckBox*>(QStringLiteral("1249"))->isChecked()) << "with LCN";
        auto* editing = nit->findChild<QPushButton*>(QStringLiteral("1674"));
        ASSERT_TRUE(editing->isEnabled());
        modals.Expect(QStringLiteral("dialog275"), [&](QDialog* editor) {
            modals.Expect(QStringLiteral("dialog277"), [&](QDialog* dialog) {
                auto* import = static_cast<LCN_ImportDlg*>(dialog);
                transponders = int(import->Transponders().size());
                // "TP-Selection": each transponder under a name of its own.
                QStringList names;
                for (const auto& t : import->Transponders())
                    names << QString::fromLatin1(t.name);
                const qsizetype listed = names.size();
                names.removeDuplicates();
                EXPECT_EQ(names.size(), listed) << names.join(", ").toStdString();
                for (int i = 0; i < transponders; ++i)
                    if (!import->Transponders()[size_t(i)].notReadable) {
                        import->Tick(i, true);
                        ++readable;
                    }
                // Once as after a fresh start, once after an online page read stream
                // information (the card then tells each service's type itself):
                // a service is typed the same either way.
                QTableWidget* grid = import->Grid();
                for (int extended : {0, 1}) {
                    extendedStreamInfo = extended;
                    grid->setRowCount(LCN_ImportDlg::kFirstRow);
                    import->OnRead();
                    for (int row = LCN_ImportDlg::kFirstRow; row < grid->rowCount(); ++row) {
                        const QString name = grid->item(row, 0)->text();
                        const QString type = grid->item(row, 1)->text();
                        if (!extended) {
                            services << name;
                            types[name] = type;
                        } else if (types.value(name) != type) {
                            typedOtherwise << name + ": " + types.value(name) + " / " + type;
                        }
                    }
                }
                extendedStreamInfo = 0;
                dialog->reject();
            });
            editor->findChild<QPushButton*>(QStringLiteral("2281"))->click();
            editor->reject();
        });
        editing->click();
        nit->reject();
    });
    frame_->action(cmd::Network)->trigger();
    modals.Verify();
    EXPECT_GE(transponders, 20);
    EXPECT_GE(readable, 10);
    for (const char* name : {"Das Erste HD", "Radio Eins", "Heimat", "Sport", "Welle"})
        EXPECT_TRUE(services.contains(QString::fromLatin1(name)))
            << name << " in " << services.join(", ").toStdString();
    for (const char* name : {"Das Erste HD", "ZDF HD", "Pay Sport"})
        EXPECT_EQ(types.value(QString::fromLatin1(name)).toStdString(), "HD-TV") << name;
    EXPECT_TRUE(typedOtherwise.isEmpty()) << typedOtherwise.join(", ").toStdString();
}

// Options › "Synchronize the program data with the satellite database" on
// the fresh demo: every card already holds what the databases list for the
// program it names, so nothing is asked and nothing changes.
TEST_F(DemoDocumentation, SynchronisationFindsNothingToUpdate) {
    const auto now = FileHooks().now;
    FileHooks().now = [] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); };
    QByteArray before;
    ASSERT_TRUE(BuildProjectImage(before, 0));
    ScriptedMessageBoxes boxes; // a question fails, naming its card and program
    boxes.Expect(QStringLiteral("No cards were updated!"), platform::IDOK, QStringLiteral("Information!"));
    frame_->action(cmd::Synchronize)->trigger();
    boxes.Verify();
    QByteArray after;
    const bool built = BuildProjectImage(after, 0);
    FileHooks().now = now;
    ASSERT_TRUE(built);
    EXPECT_TRUE(after == before) << "the synchronisation changed the project";
}

} // namespace
