#pragma once
// Main frames over a fresh temporary program directory, made the current
// one, with COM1 as the interface and nothing changed in the project.
#include "app/main_frame.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace frame_test {

struct MainFrameTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir.path());
        std::strcpy(project::interfaceName, "COM1");
        project::projectModified = 0;
    }
    std::unique_ptr<CMainFrame> makeFrame(QStringList args = {}, const QString& hid = {}) {
        CMainFrame::Options options;
        options.arguments = std::move(args);
        options.programOwnDirectory = dir.path();
        options.hidModuleName = hid;
        return std::make_unique<CMainFrame>(options);
    }
};

// The same with the frame made for each test, and the project reset after it.
struct OpenMainFrameTest : MainFrameTest {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        MainFrameTest::SetUp();
        frame = makeFrame();
    }
    void TearDown() override {
        frame.reset();
        project::ResetProject();
    }
};

} // namespace frame_test
