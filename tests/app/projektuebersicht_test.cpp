/*
 * Checks the window that lists project files with their customer data and opens one on a double
 * click. The fixture makes one temporary directory both the current directory and
 * programDirectory, fills it through SaveProjectAs or with raw bytes, and the tests compare the
 * grid's columns with what was written. The open project lives in globals (Header(), projectPath,
 * projectModified), so they are put back between saves and after each test. Opening takes two
 * steps: the grid's double-click signal leaves a request, and the frame's OnTimer carries it out.
 */
#include "app/main_frame.h"
#include "app/projektuebersicht.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

struct ProjectOverviewTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override {
        // Qt needs its application object before the first widget is built, so this comes ahead of
        // everything else.
        testing_support::GuiApp();
        QDir::setCurrent(dir.path());
        programDirectory = dir.path();
        std::strcpy(interfaceName, "COM1");
        projectModified = 0;
    }
    void TearDown() override {
        ResetProject();
        projectPath.clear();
        projectModified = 0;
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // A project file written by the program itself.
    void saveProject(const QString& name, const char* city, const char* ip) {
        // Each save starts from a reset record, so a second project in the same test does not
        // inherit fields from the first.
        ResetProject();
        std::strcpy(Header().customerName1, "Hotel am See");
        std::strcpy(Header().customerName2, "Haus A");
        std::strcpy(Header().customerStreet, "Seeweg 1");
        // The city may hold letters outside ASCII, such as the ö of Köln, so it goes through the
        // code page conversion; the other fields are plain ASCII and can be copied as bytes.
        platform::SetFieldText(Header().customerCity, QString::fromUtf8(city));
        std::strcpy(Header().controllerIp, ip);
        ASSERT_TRUE(SaveProjectAs(path(name)));
        ResetProject();
        // Forgets the file just written, so a test begins with no project open and nothing to
        // save.
        projectPath.clear();
        projectModified = 0;
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives one text per row, top to bottom. A cell without an item counts as an empty text, so
    // the list is as long as the grid has rows.
    static QStringList column(const QTableWidget* grid, int c) {
        QStringList texts;
        for (int r = 0; r < grid->rowCount(); ++r)
            texts << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return texts;
    }
};

TEST_F(ProjectOverviewTest, ListsProjectsWithCustomerDataAndMarksDamagedFiles) {
    saveProject(QStringLiteral("Hotel.w16"), "Köln", "192.168.1.20");
    // The upper-case extension must be found like the lower-case one, and must be cut from the
    // name shown in column 1.
    saveProject(QStringLiteral("ZOO.W16"), "Bonn", "10.0.0.7");
    writeFile(QStringLiteral("broken.w16"), "[Version]\r\n[Projektdaten]\r\n0123456789");
    // Four files are written but three rows expected: the text file is left out, while the damaged
    // project keeps its row.
    writeFile(QStringLiteral("notes.txt"), "not a project");

    Projektuebersicht overview;
    overview.Refill();
    QTableWidget* grid = overview.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Projects-Files (*.w16)"));
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("City\t"));
    EXPECT_EQ(grid->columnWidth(0), 30);

    overview.SortByColumn(1); // first sort: descending
    // Descending without regard to case gives z, h, b. A comparison by character code would put
    // "broken" first, as 'b' (98) is above 'Z' (90) and 'H' (72).
    EXPECT_EQ(column(grid, 1), (QStringList{"ZOO", "Hotel", "broken"}));
    // The numbers in column 0 belong to the positions and do not move with the projects when the
    // rows are sorted.
    EXPECT_EQ(column(grid, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(grid, 2), (QStringList{"10.0.0.7", "192.168.1.20", "damaged file"}));
    EXPECT_EQ(column(grid, 3), (QStringList{"Bonn", "Köln", ""}));
    EXPECT_EQ(column(grid, 4)[1], QStringLiteral("Seeweg 1"));
    EXPECT_EQ(column(grid, 5)[1], QStringLiteral("Hotel am See"));
    EXPECT_EQ(column(grid, 6)[1], QStringLiteral("Haus A"));
    EXPECT_EQ(grid->item(1, 6)->textAlignment(), int(Qt::AlignCenter));

    const QString renderDir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    // The picture is written only when the environment variable names a directory; an ordinary run
    // skips this block.
    if (!renderDir.isEmpty()) {
        overview.show();
        overview.grid()->selectRow(1);
        EXPECT_TRUE(overview.grab().save(renderDir + QStringLiteral("/project-overview.png")));
    }

    // The direction turns with each call, even though the column changes from 1 to 3. The damaged
    // file has no city, so its empty text comes first.
    overview.SortByColumn(3); // then ascending, without regard to case
    EXPECT_EQ(column(grid, 3), (QStringList{"", "Bonn", "Köln"}));
    EXPECT_EQ(column(grid, 0), (QStringList{"1", "2", "3"}));

    if (geteuid() != 0) { // root reads every file
        QFile::setPermissions(path(QStringLiteral("Hotel.w16")), QFile::WriteOwner);
        ScriptedMessageBoxes boxes;
        // The answer is scripted before Refill because the box opens inside that call.
        boxes.Expect(QStringLiteral("Cannot open file!"), platform::IDOK, QStringLiteral("File Error!"));
        overview.Refill();
        boxes.Verify();
        EXPECT_EQ(grid->rowCount(), 3);
        // The unreadable file keeps its row and says so in column 2. The row is searched for, not
        // addressed by index, so its place in the order does not matter.
        EXPECT_TRUE(column(grid, 2).contains(QStringLiteral("cannot be opened")));
    }
}

TEST_F(ProjectOverviewTest, AtMostAHundredFiles) {
    // Files p0 to p100 make 101, one above the limit. They are empty, which shows that a file
    // without content still takes up a row.
    for (int i = 0; i < 101; ++i)
        writeFile(QStringLiteral("p%1.w16").arg(i), QByteArray());
    Projektuebersicht overview;
    overview.Refill();
    EXPECT_EQ(overview.grid()->rowCount(), 100);
}

TEST_F(ProjectOverviewTest, DoubleClickOpensThroughTheCloseProjectCheck) {
    saveProject(QStringLiteral("Hotel.W16"), "Köln", "192.168.1.20");
    // The current project has unsaved work.
    std::strcpy(Header().customerName1, "Unsaved");
    projectModified = 1;

    CMainFrame::Options options;
    options.programOwnDirectory = dir.path();
    // With this argument the overview is expected to be visible and filled as soon as the frame
    // exists.
    options.arguments = {QStringLiteral("/O")};
    auto frame = std::make_unique<CMainFrame>(options);
    Projektuebersicht* overview = frame->projectOverview();
    ASSERT_TRUE(overview->isVisible());
    ASSERT_EQ(overview->grid()->rowCount(), 1);
    // Set again after the frame is built, so the save question does not depend on what start-up
    // did to the record or the flag.
    projectModified = 1;
    std::strcpy(Header().customerName1, "Unsaved");

    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL);
        // The signal is sent directly instead of moving a mouse. Column 2 is used here and column
        // 1 below, as a double click anywhere in the row counts.
        Q_EMIT overview->grid()->cellDoubleClicked(0, 2);
        frame->OnTimer();
        boxes.Verify();
    }
    // Cancel must stop the opening before the load: both the unsaved name and the modified flag
    // are still there.
    EXPECT_STREQ(Header().customerName1, "Unsaved");
    EXPECT_EQ(projectModified, 1);

    {
        ScriptedMessageBoxes boxes;
        frame->OnTimer(); // the request was taken: nothing more happens
        // Answering No drops the unsaved name, and the load then goes ahead in the same OnTimer
        // call.
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDNO);
        Q_EMIT overview->grid()->cellDoubleClicked(0, 1);
        frame->OnTimer();
        boxes.Verify();
    }
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(QFileInfo(projectPath).fileName(), QStringLiteral("Hotel.W16"));

    // A file gone since the scan: the load fails as File Open would, the project stays.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Hotel.W16"))));
    Q_EMIT overview->grid()->cellDoubleClicked(0, 1);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QString());
        frame->OnTimer();
        boxes.Verify();
    }
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
}

} // namespace
