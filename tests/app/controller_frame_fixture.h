#pragma once
// The frame against a simulated bus controller of its own on loopback TCP,
// in a fresh temporary program directory, with what the tests of its
// controller commands share: files, trees, menu clicks, a saved project.
#include "app/main_frame.h"
#include "link/tcp_session.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/controller_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace controller_frame_test {

using namespace project;

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ControllerFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        std::strcpy(interfaceName, "COM1");
        projectModified = 0;
        previousStore_ = platform::SetKeyStoreBackend({[](const QString&, QString*) { return false; },
                                                       [](const QString&, const QString&) { return false; },
                                                       [](const QString&) { return false; }});
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        NewController();
        bus::LoginDialogMembers() = {};
    }
    // A controller of its own, counting blocks from 0, on a new session;
    // with `busBehind` it passes telegrams on to that bus.
    void NewController(headend_sim::Bus* busBehind = nullptr) {
        bus::CloseSession();
        server_ = std::make_unique<headend_sim::ControllerServer>(busBehind);
        server_->accounts.insert("installer", "secret7");
        ASSERT_TRUE(server_->Listen());
        bus::controllerPort = server_->Port();
    }
    void TearDown() override {
        frame_.reset();
        bus::CloseSession();
        bus::controllerPort = 2001;
        platform::SetWaitScale(1.0);
        platform::SetKeyStoreBackend(previousStore_);
    }
    void MakeFrame(QStringList args = {}, bool realDialog = false) {
        CMainFrame::Options options;
        options.arguments = std::move(args);
        options.programOwnDirectory = dir_.path();
        frame_ = std::make_unique<CMainFrame>(options);
        if (!realDialog)
            bus::SetLoginDialog([](bus::LoginMembers& m) { // what the user types
                if (m.ip.isEmpty()) m.ip = QStringLiteral("127.0.0.1");
                if (m.user.isEmpty()) m.user = QStringLiteral("installer");
                m.password = QStringLiteral("secret7");
                return true;
            });
    }
    void UseController() {
        Header().busControllerPresent = 1;
        Header().controlByTcpIp = 1;
        BusController().controllerType = 3;
        platform::SetFieldText(Header().controllerIp, "127.0.0.1");
        platform::SetFieldText(Header().controllerUser, "installer");
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    platform::KeyStoreBackend previousStore_;
    std::unique_ptr<headend_sim::ControllerServer> server_;
    std::unique_ptr<CMainFrame> frame_;
};

inline QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + 5);
    return bytes;
}

// Every entry below `root` (hidden ones too) with its bytes; folders as "/".
inline QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path), it.fileInfo().isDir() ? "/" : ReadAll(path));
    }
    return tree;
}

// Chooses a command of the Bus controller menu with the mouse.
inline void ChooseFromMenu(CMainFrame& frame, const QString& title, int command) {
    QMenu* menu = nullptr;
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == title) menu = a->menu();
    ASSERT_TRUE(menu);
    menu->popup(frame.mapToGlobal(QPoint(10, 10)));
    QAction* item = frame.action(command);
    ASSERT_TRUE(item && item->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

inline void ChooseFromControllerMenu(CMainFrame& frame, int command) {
    ChooseFromMenu(frame, QStringLiteral("&Bus controller"), command);
}

// Bus controller › Transmit project: Yes to replacing the project on the
// controller, No to the logout once it went through.
inline void TransmitFromTheMenu(CMainFrame& frame) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Replace project on ZL 4!", platform::IDYES, "Transmit project on ZL 4");
    boxes.Expect("The project on the ZL 4 was updated successfully!\n\nLogout now?", platform::IDNO);
    ChooseFromControllerMenu(frame, cmd::TransmitProject);
    boxes.Verify();
}

// A project saved here, as the controller holds it.
inline QByteArray SavedProject(const QString& path) {
    ResetProject();
    Header().unitCount = 1;
    Header().busAddress[0] = 7;
    projectPath = path;
    EXPECT_TRUE(SaveProjectFile());
    const QByteArray bytes = ReadAll(path);
    QFile::remove(path);
    ResetProject();
    projectModified = 0;
    return bytes;
}

} // namespace controller_frame_test
