// The frame around the project data and the windows that follow them: the
// bus-address table after File New with a bus system, a project without base
// units, the unit window after the dialogs that change what it shows, and the
// keys of context help and of the previous window.
#include "app/help_window.h"
#include "app/main_frame.h"
#include "platform/keystore.h"
#include "project/card_catalogue.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QWhatsThis>
#include <functional>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

namespace {

struct FrameProjectDataTest : frame_test::OpenMainFrameTest {
    void SetUp() override {
        OpenMainFrameTest::SetUp();
        programDirectory = dir.path();
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
    }
    void TearDown() override {
        if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
        OpenMainFrameTest::TearDown();
        autoBusAddresses = 0;
    }
    QComboBox* CardTypes() const { return frame->unitWindow()->RowControls(0).cardType; }
    QStringList Offered() const {
        QStringList names;
        for (int i = 0; i < CardTypes()->count(); ++i)
            names << CardTypes()->itemText(i);
        return names;
    }
    QMenu* ViewMenu() const {
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == QLatin1String("&View")) return a->menu();
        return nullptr;
    }
    // The check of the menu item as the opened menu shows it.
    bool OverviewItemChecked() const {
        Q_EMIT ViewMenu()->aboutToShow();
        return frame->action(cmd::ChannelOverview)->isChecked();
    }
    // Makes `window` the active one, as a click into it does.
    static bool Activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
    }
    void WriteHelpPage(const QString& name) {
        QDir(dir.path()).mkpath(QStringLiteral("help"));
        QFile page(dir.filePath(QStringLiteral("help/") + name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(("<html><head><title>" + name + "</title></head><body>page</body></html>").toUtf8());
    }
};

// A project is opened and its project data closed unchanged: the modem
// fields the dialog does not show for its controller (a ZL 4 here, or no bus
// system) keep their values; a call number typed after choosing a modem
// controller is taken.
TEST_F(FrameProjectDataTest, ProjectDataKeepTheModemFieldsTheyDoNotShow) {
    const platform::KeyStoreBackend previous = platform::SetKeyStoreBackend({
        [](const QString&, QString*) { return false; },
        [](const QString&, const QString&) { return true; },
        [](const QString&) { return true; },
    });
    const QString path = dir.filePath(QStringLiteral("project.w16"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return path; });
    const struct {
        const char* name;
        std::function<void()> plan;         // the project changed after loading
        std::function<void(QDialog*)> edit; // what the user does in the dialog
        const char* callNumber;
    } cases[] = {
        {"ZL 4", [] {}, [](QDialog*) {}, "abc+49 (0)30-1234567"},
        {"no bus system",
         [] {
             Header().busControllerPresent = 0;
             BusController().controllerType = 2;
             BusController().modemType = 1;
             Header().modemPort = 3;
         },
         [](QDialog*) {}, "abc+49 (0)30-1234567"},
        {"ZL 2 chosen, number typed", [] {},
         [](QDialog* d) {
             auto* type = d->findChild<QComboBox*>(QStringLiteral("1357"));
             type->setCurrentIndex(1);
             Q_EMIT type->activated(1);
             auto* number = d->findChild<QLineEdit*>(QStringLiteral("1174"));
             ASSERT_TRUE(number->isEnabled());
             QTest::keyClicks(number, QStringLiteral("0301234"));
         },
         "0301234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(TRIMVO_SOURCE_DIR "/tests/app/fixtures/zl4-five-units-call-number.w16"), path));
        projectModified = 0;
        frame->action(cmd::FileOpen)->trigger();
        ASSERT_EQ(Header().unitCount, 5);
        c.plan();
        const uint8_t modemType = BusController().modemType;
        const uint8_t modemPort = Header().modemPort;
        ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog153"), [&](QDialog* d) {
            c.edit(d);
            d->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        frame->action(cmd::ProjectData)->trigger();
        ASSERT_TRUE(modals.Done());
        EXPECT_STREQ(Header().modemCallNumber, c.callNumber);
        EXPECT_STREQ(Header().identificationCode, "hello-ID");
        EXPECT_EQ(Header().modemPort, modemPort);
        EXPECT_EQ(BusController().modemType, modemType);
        EXPECT_EQ(Header().unitCount, 5);
        EXPECT_STREQ(Header().customerName2, "\xFCncd uro ");
    }
    platform::SetKeyStoreBackend(previous);
}

} // namespace
