// The LCN editor offscreen: both files as it reads and writes them, the
// limits of the assume command and a failed save.
#include "databases/lcn_dlg.h"
#include "databases_fixture.h"
#include "lcn_grid_view.h"
#include "tests/support/folder_identities.h"

#include "platform/files.h"
#include "platform/numbers.h"
#include "project/project_record.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <sys/stat.h>

namespace {

const QByteArray kDatabaseDec = ";Valid Input format of the IDs: hex or dec\r\n"
                                "[ID-Format]\r\n"
                                "dec\r\n"
                                ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                                ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n"
                                "[LCN-Tab]\r\n"
                                "0001;-15536;1;28007;10;Radio Eins\r\n"
                                "0002;1019;1;28106;2;Das Erste HD\r\n"
                                "0003;1101;1;12003;1;Caf\xe9 TV\r\n";

const QByteArray kTableHeaderHex = ";Valid Input format of the IDs: hex or dec\r\n"
                                   "[ID-Format]\r\n"
                                   "hex\r\n"
                                   ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                                   ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n"
                                   "[LCN-Tab]\r\n";

QByteArray ProjectFile(int mode, const QByteArray& rows) {
    return ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n[LCN-Mode]\r\n" +
           QByteArray::number(mode) + "\r\n" + kTableHeaderHex + rows;
}

class LcnEditor : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        project::ResetProject();
        savedPath_ = project::projectPath;
        project::projectPath = PathOf(QStringLiteral("plan.w16"));
        project::idFormatHex = 1;
    }
    void TearDown() override {
        project::projectPath = savedPath_;
        DatabasesTest::TearDown();
    }
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Click(QWidget* dialog, int id) { Find<QPushButton>(dialog, id)->click(); }
    static QTableWidget* Grid(QWidget* dialog, int id) { return Find<QTableWidget>(dialog, id); }
    static QString Cell(QTableWidget* grid, int row, int column) {
        QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }

    QString savedPath_;
};

TEST_F(LcnEditor, AssumeInsertsRenumbersAndSavesBothFiles) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDatabaseDec);
    Put(QStringLiteral("plan.lcn"), ProjectFile(1, "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                                                   "0012;44d;1;2ee3;1;Caf\xe9 TV\r\n"
                                                   "0100;3fb;1;6d67;10;Radio Eins\r\n"));
    testing_support::ScriptedMessageBoxes boxes;
    LCN_Dlg d;
    d.show();
    QTableWidget* selection = Grid(&d, 2275);
    QTableWidget* planned = Grid(&d, 2274);
    // Sorted by name; IDs in the program's hexadecimal display.
    ASSERT_EQ(selection->rowCount(), 5);
    EXPECT_EQ(Cell(selection, 2, 0), QStringLiteral("Caf\u00e9 TV"));
    EXPECT_EQ(Cell(selection, 4, 0), QStringLiteral("Radio Eins"));
    EXPECT_EQ(Cell(selection, 4, 3), QStringLiteral("C350"));
    EXPECT_EQ(Cell(selection, 1, 2), QStringLiteral("[hex]"));
    ASSERT_EQ(planned->rowCount(), 6); // two headers, three services, the empty row
    EXPECT_EQ(Cell(planned, 3, 0), QStringLiteral("12"));
    EXPECT_TRUE(Find<QRadioButton>(&d, 2465)->isChecked());
    EXPECT_EQ(Find<QLabel>(&d, 1676)->text(), QStringLiteral("Planned LCN-Table: (3 Programs)"));

    // A service that is planned already asks; No adds nothing.
    planned->setCurrentCell(3, 1);
    selection->setCurrentCell(2, 0);
    boxes.Expect(
        QStringLiteral("This service is already position 12 assigned!\n\nTake over the service in the "
                       "LCN-Table?"),
        platform::IDNO, QStringLiteral("LCN-Info - Caf\u00e9 TV"));
    Click(&d, 1771);
    EXPECT_EQ(planned->rowCount(), 6);

    // Inserted at LCN 12: the run 12 gains 13 at its break, 100 keeps its number.
    selection->setCurrentCell(4, 0);
    Click(&d, 1771);
    ASSERT_EQ(planned->rowCount(), 7);
    EXPECT_EQ(Cell(planned, 3, 1), QStringLiteral("Radio Eins"));
    EXPECT_EQ(Cell(planned, 4, 0), QStringLiteral("13"));
    EXPECT_EQ(Find<QLabel>(&d, 1676)->text(), QStringLiteral("Planned LCN-Table: (4 Programs)"));

    d.accept();
    boxes.Verify();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Read(QStringLiteral("plan.lcn")), ProjectFile(1, "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                                                               "0012;c350;1;6d67;10;Radio Eins\r\n"
                                                               "0013;44d;1;2ee3;1;Caf\xe9 TV\r\n"
                                                               "0100;3fb;1;6d67;10;Radio Eins\r\n"));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.dat")), kTableHeaderHex +
                                                                       "0001;44d;1;2ee3;1;Caf\xe9 TV\r\n"
                                                                       "0002;3fb;1;6dca;2;Das Erste HD\r\n"
                                                                       "0003;c350;1;6d67;10;Radio Eins\r\n");
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.old")), kDatabaseDec);
}

TEST_F(LcnEditor, HexToggleRewritesEveryIdCell) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDatabaseDec);
    Put(QStringLiteral("plan.lcn"), ProjectFile(0, "0001;1a;1;6dca;2;Das Erste HD\r\n"));
    LCN_Dlg d;
    d.show();
    auto* hex = Find<QCheckBox>(&d, 1773);
    EXPECT_TRUE(hex->isChecked());
    EXPECT_EQ(Cell(Grid(&d, 2274), 2, 4), QStringLiteral("001A"));
    hex->click();
    EXPECT_EQ(project::idFormatHex, 0);
    EXPECT_EQ(Cell(Grid(&d, 2274), 2, 4), QStringLiteral("26"));
    EXPECT_EQ(Cell(Grid(&d, 2274), 1, 4), QStringLiteral("[dec]"));
    EXPECT_EQ(Cell(Grid(&d, 2275), 4, 3), QStringLiteral("50000"));
    hex->click();
    EXPECT_EQ(Cell(Grid(&d, 2274), 2, 4), QStringLiteral("001A"));
    d.reject();
}

TEST_F(LcnEditor, Zl3RefusesThe201stService) {
    project::BusController().controllerType = 2;
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDatabaseDec);
    QByteArray rows;
    for (int i = 1; i <= 200; ++i)
        rows += QByteArray::fromStdString(platform::FormatC("%04d;1;1;%x;1;S%d\r\n", i, i, i));
    Put(QStringLiteral("plan.lcn"), ProjectFile(0, rows));
    testing_support::ScriptedMessageBoxes boxes;
    LCN_Dlg d;
    d.show();
    Grid(&d, 2275)->setCurrentCell(2, 0);
    boxes.Expect(QStringLiteral("Max. 200 programs can be selected!"), platform::IDOK,
                 QStringLiteral("Information!"));
    Click(&d, 1771);
    boxes.Verify();
    EXPECT_EQ(Grid(&d, 2274)->rowCount(), 203);
    d.reject();
}

TEST_F(LcnEditor, EmptySelectionKeptOnNoAndFailedWriteKeepsTheDialogOpen) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDatabaseDec);
    testing_support::ScriptedMessageBoxes boxes;
    {
        LCN_Dlg d;
        d.show();
        EXPECT_EQ(Grid(&d, 2274)->rowCount(), 3); // no .lcn yet: only the empty row
        for (int i = 0; i < 3; ++i) {
            Grid(&d, 2275)->setCurrentCell(2, 0);
            Click(&d, 2279);
        }
        EXPECT_EQ(Grid(&d, 2275)->rowCount(), 2);
        boxes.Expect(QStringLiteral("Delete whole LCN-Selection?"), platform::IDNO,
                     QStringLiteral("LCN-Editing!"));
        d.accept();
        boxes.Verify();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.dat")), kDatabaseDec);
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/lcn_database.old")));
    EXPECT_EQ(Read(QStringLiteral("plan.lcn")), ProjectFile(0, ""));

    project::projectPath = PathOf(QStringLiteral("missing/plan.w16"));
    LCN_Dlg d;
    d.show();
    boxes.Expect(QStringLiteral("The LCN-Table could not be saved!"), platform::IDOK,
                 QStringLiteral("Error!"));
    d.accept();
    boxes.Verify();
    EXPECT_TRUE(d.isVisible());
    d.reject();

    // A FIFO under the table's name is refused in a box of its own, and only that.
    ASSERT_EQ(mkfifo(QFile::encodeName(PathOf(QStringLiteral("pipe.lcn"))).constData(), 0600), 0);
    project::projectPath = PathOf(QStringLiteral("pipe.w16"));
    LCN_Dlg piped;
    piped.show();
    boxes.Expect(QStringLiteral("This is no regular file; it was left unchanged."), platform::IDOK,
                 QStringLiteral("File Error!"));
    piped.accept();
    boxes.Verify();
    EXPECT_TRUE(piped.isVisible());
    piped.reject();
}

// An imported project, with BC_Import/Satelliten or BC_Import itself a link
// to a folder outside the data folder: Close writes neither the LCN selection
// nor the project's table, out there or beside the project; the box names the
// link and the editor stays open.
TEST_F(LcnEditor, ImportedFilesBehindALinkAreLeftAlone) {
    project::importedSatDatabaseActive = 1;
    for (const char* linked : {"BC_Import/Satelliten", "BC_Import"}) {
        SCOPED_TRACE(linked);
        QTemporaryDir outside;
        const bool whole = !QString::fromLatin1(linked).contains(u'/');
        const QString satellites = whole ? outside.filePath("Satelliten") : outside.path();
        ASSERT_TRUE(QDir().mkpath(satellites));
        QFile database(satellites + "/lcn_database.dat");
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        database.write(kDatabaseDec);
        database.close();
        const QString link = PathOf(linked);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(outside.path(), link));
        project::projectPath = PathOf(QStringLiteral("BC_Import/Hotel.w16"));
        // Read whole; the editor would write it with CR LF.
        const QByteArray table = ProjectFile(1, "0001;3fb;1;6dca;2;Das Erste HD\r\n").replace("\r\n", "\n");
        Put(QStringLiteral("BC_Import/Hotel.lcn"), table);
        const std::string before = testing_support::FolderIdentities(outside.path());

        testing_support::ScriptedMessageBoxes boxes;
        LCN_Dlg d;
        d.show();
        ASSERT_EQ(Grid(&d, 2275)->rowCount(), 5);
        Grid(&d, 2275)->setCurrentCell(2, 0);
        Click(&d, 2279); // one service less in the selection
        boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link), platform::IDOK,
                     QStringLiteral("File Error!"));
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(testing_support::FolderIdentities(outside.path()), before);
        EXPECT_EQ(Read(QStringLiteral("BC_Import/Hotel.lcn")), table); // neither file of the Close
        d.reject();
        QFile::remove(link);
        QDir(PathOf("BC_Import")).removeRecursively();
    }
}

// Rows of the project's table, LCN 1 on, "Das Erste HD" on every one.
QByteArray PlannedRows(int count) {
    QByteArray rows;
    for (int i = 1; i <= count; ++i)
        rows += QByteArray::number(i).rightJustified(4, '0') + ";3fb;1;" + QByteArray::number(i, 16) +
                ";2;Das Erste HD\r\n";
    return rows;
}

// A file over the read limit (40,000 rows) or holding more rows than the
// editor takes is named when the editor opens and never written back unless
// its table changes: Close, clicked as the user does, leaves it byte for byte.
TEST_F(LcnEditor, FilesTooLargeOrCutAreKeptUnlessChanged) {
    const QString database = QStringLiteral("Satelliten/lcn_database.dat");
    const QString old = QStringLiteral("Satelliten/lcn_database.old");
    const QString table = QStringLiteral("plan.lcn");
    const QByteArray overLimit = PlannedRows(40000);
    ASSERT_GT(overLimit.size(), platform::kMaxSettingsFileSize);
    const struct {
        const char* what;
        QByteArray planned;
        QByteArray database;
        QString box;
        QString label;
    } cases[] = {
        {"project table over the limit", ProjectFile(1, overLimit), kDatabaseDec,
         QStringLiteral("The LCN-Table is too large to be read!"), QStringLiteral("(0 Programs)")},
        {"project table of 1500 rows", ProjectFile(1, PlannedRows(1500)), kDatabaseDec,
         QStringLiteral("The LCN-Table could not be read whole:\n\n%1\n\nOnly the first 1000 programs and "
                        "30 characters of each name are used.\n\nThe file is kept as it is unless the "
                        "LCN-Table is changed.")
             .arg(QDir::toNativeSeparators(PathOf(table))),
         QStringLiteral("(1000 Programs)")},
        {"database over the limit", ProjectFile(1, PlannedRows(3)), kTableHeaderHex + overLimit,
         QStringLiteral("The LCN-Database for LCN-Selection is too large to be read!"),
         QStringLiteral("(3 Programs)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool databaseKept = c.database.size() > platform::kMaxSettingsFileSize;
        Put(table, c.planned);
        Put(database, c.database);
        QFile::remove(PathOf(old));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(c.box);
        LCN_Dlg d;
        d.show();
        if (databaseKept) QTest::qWait(500); // no hint of a missing database follows
        boxes.Verify();
        EXPECT_EQ(Find<QLabel>(&d, 1676)->text(), QStringLiteral("Planned LCN-Table: ") + c.label);
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        if (databaseKept) {
            EXPECT_EQ(Read(database), c.database);
            EXPECT_FALSE(Exists(old));
        } else {
            EXPECT_EQ(Read(table), c.planned);
        }
    }

    // A change asks before it replaces the file, No by default, and either
    // answer closes the dialog: No after a click on the mode keeps the file,
    // Yes after a service assumed writes the table. The mode could not be
    // read either: NorDig, as for a missing file.
    for (const int answer : {int(platform::IDNO), int(platform::IDYES)}) {
        SCOPED_TRACE(answer);
        Put(table, ProjectFile(1, overLimit));
        Put(database, kDatabaseDec);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The LCN-Table is too large to be read!"));
        LCN_Dlg d;
        d.show();
        if (answer == platform::IDNO) {
            QTest::mouseClick(Find<QRadioButton>(&d, 2465), Qt::LeftButton);
        } else {
            QTableWidget* selection = Grid(&d, 2275);
            QTest::mouseClick(selection->viewport(), Qt::LeftButton, {},
                              selection->visualItemRect(selection->item(4, 0)).center());
            QTest::mouseClick(Find<QPushButton>(&d, 1771), Qt::LeftButton);
        }
        boxes.Expect(QStringLiteral("The LCN-Table could not be read whole:\n\n%1\n\nOverwrite it with the "
                                    "changed LCN-Table?")
                         .arg(QDir::toNativeSeparators(PathOf(table))),
                     answer, QStringLiteral("File Error!"));
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        EXPECT_TRUE(boxes.Shown().back().flags & platform::MB_DEFBUTTON2);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(Read(table), answer == platform::IDYES
                                   ? ProjectFile(0, "0001;c350;1;6d67;10;Radio Eins\r\n")
                                   : ProjectFile(1, overLimit));
    }
}

// Lines the editor cannot read (too few fields, an empty ID, an ID with more
// after its number) name the file on open; Close leaves it byte for byte. A
// change asks first for each file, No by default: No keeps both, Yes writes
// what the dialog shows.
TEST_F(LcnEditor, LinesItCannotReadKeepTheFileUntilChangedAndConfirmed) {
    const QString table = QStringLiteral("plan.lcn");
    const QString database = QStringLiteral("Satelliten/lcn_database.dat");
    const QString old = QStringLiteral("Satelliten/lcn_database.old");
    const QByteArray rows = "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                            "0006;1154;1\r\n"
                            "0009;;1;1876;1;Geschichte\r\n"
                            "0011;11x63;1;2ee3;1;Caf\xe9 TV\r\n";
    const QByteArray planned = ProjectFile(1, rows);
    const QByteArray selection = kTableHeaderHex + rows;
    const auto named = [this](const char* what, const QString& relative) {
        return QStringLiteral(
                   "The %1 could not be read whole:\n\n%2\n\nLines that could not be read are left "
                   "out.")
            .arg(QLatin1String(what), QDir::toNativeSeparators(PathOf(relative)));
    };
    const int untouched = 0;
    for (const int answer : {untouched, int(platform::IDNO), int(platform::IDYES)}) {
        SCOPED_TRACE(answer);
        Put(table, planned);
        Put(database, selection);
        QFile::remove(PathOf(old));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(named("LCN-Database for LCN-Selection", database));
        boxes.Expect(named("LCN-Table", table));
        LCN_Dlg d;
        d.show();
        boxes.Verify();
        EXPECT_EQ(Find<QLabel>(&d, 1676)->text(), QStringLiteral("Planned LCN-Table: (2 Programs)"));
        if (answer != untouched) {
            // The mode clicked back to NorDig; the first selection row (Caf\xe9 TV) deleted.
            QTest::mouseClick(Find<QRadioButton>(&d, 2464), Qt::LeftButton);
            QTableWidget* grid = Grid(&d, 2275);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(2, 0)).center());
            QTest::mouseClick(Find<QPushButton>(&d, 2279), Qt::LeftButton);
            boxes.Expect(QStringLiteral("Overwrite it with the changed LCN-Table?"), answer);
            boxes.Expect(QStringLiteral("Overwrite it with the changed LCN-Selection?"), answer);
        }
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        for (const platform::MessageBoxRequest& shown : boxes.Shown()) {
            if (shown.text.contains(QLatin1String("Overwrite"))) {
                EXPECT_TRUE(shown.flags & platform::MB_DEFBUTTON2);
            }
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        if (answer != platform::IDYES) {
            EXPECT_EQ(Read(table), planned);
            EXPECT_EQ(Read(database), selection);
            EXPECT_FALSE(Exists(old));
        } else {
            EXPECT_EQ(Read(table), ProjectFile(0, "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                                                  "0011;11;1;2ee3;1;Caf\xe9 TV\r\n"));
            EXPECT_EQ(Read(database), kTableHeaderHex + "0001;3fb;1;6dca;2;Das Erste HD\r\n");
            EXPECT_EQ(Read(old), selection);
        }
    }
}

// Both files as an editor on Linux writes them, with LF alone and the last
// line unended: they read as the same files with CR LF do (the IEC mode, IDs
// in hex, the first row's LCN whole), so Close writes back what they hold.
// IDs of decimal digits only: read as decimal, they would pass unnoticed.
TEST_F(LcnEditor, FilesWithLfLineEndsReadAsWithCrLf) {
    const QString table = QStringLiteral("plan.lcn");
    const QString database = QStringLiteral("Satelliten/lcn_database.dat");
    const QByteArray planned = ProjectFile(1, "1000;1153;1;2812;2;Das Erste HD\r\n"
                                              "1001;1153;1;2813;1;Arte\r\n");
    const QByteArray selection = kTableHeaderHex + "0001;1153;1;2813;1;Arte\r\n"
                                                   "0002;1153;1;2812;2;Das Erste HD\r\n";
    const auto lfOnly = [](QByteArray bytes) { return bytes.replace("\r\n", "\n"); };
    Put(table, lfOnly(planned));
    Put(database, lfOnly(selection).chopped(1));
    testing_support::ScriptedMessageBoxes boxes; // none
    LCN_Dlg d;
    d.show();
    boxes.Verify();
    EXPECT_TRUE(Find<QRadioButton>(&d, 2465)->isChecked());
    QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
    boxes.Verify();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Read(table), planned);
    EXPECT_EQ(Read(database), selection);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.old")), lfOnly(selection).chopped(1));
}

// The mode and the ID format are the line after their tag, however blanks
// and line ends close the tag's line: such a file reads as the plain one
// (IEC, IDs in hex) and Close writes the plain one. A tag without a value, or
// a mode the editor cannot show, names the file on open and Close keeps it.
// The IDs are decimal digits, so that a table read as decimal shows it.
TEST_F(LcnEditor, ModeAndIdFormatAreTheLineAfterTheirTag) {
    const QByteArray rows = "1000;1153;1;2812;2;Das Erste HD\r\n"
                            "1001;1153;1;2813;1;Arte\r\n";
    const QByteArray header = ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n[LCN-Tab]\r\n";
    const auto file = [&](const QByteArray& mode, const QByteArray& format) {
        return ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n" + mode +
               ";Valid Input format of the IDs: hex or dec\r\n" + format + header + rows;
    };
    const struct {
        const char* what;
        QByteArray file;
        bool whole;
        bool iec;
        int programs;
    } cases[] = {
        {"blank after the tag", file("[LCN-Mode] \r\n1\r\n", "[ID-Format] \r\nhex\r\n"), true, true, 2},
        {"CR CR LF", file("[LCN-Mode]\r\r\n1\r\r\n", "[ID-Format]\r\r\nhex\r\r\n"), true, true, 2},
        {"LF", file("[LCN-Mode]\n1\n", "[ID-Format]\nhex\n"), true, true, 2},
        {"tabs", file("\t[LCN-Mode]\t\r\n\t1\t\r\n", "[ID-Format]\t\t\r\nhex\t\r\n"), true, true, 2},
        {"a blank line between", file("[LCN-Mode]\r\n \r\n1\r\n", "[ID-Format]\r\n\r\nhex\r\n"), true, true,
         2},
        {"mode without value", file("[LCN-Mode]\r\n", "[ID-Format]\r\nhex\r\n"), false, false, 2},
        {"mode followed by the next tag", file("[LCN-Mode]\r\n[ID-Format]\r\nhex\r\n", ""), false, false, 2},
        {"mode the editor cannot show", file("[LCN-Mode]\r\n2\r\n", "[ID-Format]\r\nhex\r\n"), false, false,
         2},
        {"ID format without value", file("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\n"), false, true, 2},
        {"no line after the tag", ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n[LCN-Mode] ",
         false, false, 0},
    };
    const QString table = QStringLiteral("plan.lcn");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(QStringLiteral("Satelliten/lcn_database.dat"), kTableHeaderHex + "0001;1153;1;2813;1;Arte\r\n");
        Put(table, c.file);
        testing_support::ScriptedMessageBoxes boxes;
        if (!c.whole)
            boxes.Expect(
                QStringLiteral("The LCN-Table could not be read whole:\n\n%1\n\nLines that could not be "
                               "read are left out.")
                    .arg(QDir::toNativeSeparators(PathOf(table))));
        LCN_Dlg d;
        d.show();
        boxes.Verify();
        EXPECT_EQ(Find<QRadioButton>(&d, 2465)->isChecked(), c.iec);
        EXPECT_EQ(Find<QLabel>(&d, 1676)->text(),
                  QStringLiteral("Planned LCN-Table: (%1 Programs)").arg(c.programs));
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(Read(table), c.whole ? ProjectFile(1, rows) : c.file);
    }
}

// A database over the read limit takes a program added to it once the user
// agrees: the whole old file is kept as ".old" and the dialog closes.
TEST_F(LcnEditor, DatabaseOverTheLimitTakesAnAddedProgramOnceConfirmed) {
    const QString database = QStringLiteral("Satelliten/lcn_database.dat");
    const QByteArray overLimit = kTableHeaderHex + PlannedRows(40000);
    Put(database, overLimit);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The LCN-Database for LCN-Selection is too large to be read!"));
    LCN_Dlg d;
    d.show();
    modals_.Expect(QStringLiteral("dialog276"), [](QDialog* input) {
        input->findChild<QLineEdit*>(QStringLiteral("2277"))->setText(QStringLiteral("Sport"));
        for (const char* id : {"2278", "2279", "2280"})
            input->findChild<QLineEdit*>(QLatin1String(id))->setText(QStringLiteral("1a"));
        QTest::mouseClick(input->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(&d, 2278), Qt::LeftButton);
    boxes.Expect(QStringLiteral("Overwrite it with the changed LCN-Selection?"), platform::IDYES);
    QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
    boxes.Verify();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Read(database), kTableHeaderHex + "0001;1a;1a;1a;1;Sport\r\n");
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.old")), overLimit);
}

// Both grids keep their two header rows in view: the wheel scrolls by whole
// rows (a delta of 100 per row, so a notch of 120 is one) and never above the
// first data row, over the rows and over the header rows alike. Up past the
// rows shown makes the current row the top row; Down past them puts the top
// row 21 rows above it.
TEST_F(LcnEditor, GridsKeepTheirHeaderRowsAndScrollByTheirOwnRules) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kTableHeaderHex + PlannedRows(80));
    Put(QStringLiteral("plan.lcn"), ProjectFile(0, PlannedRows(80)));
    LCN_Dlg d;
    d.resize(1100, 1300);
    d.show();
    QCoreApplication::processEvents(); // the grids lay out their rows
    for (const int id : {2275, 2274}) {
        SCOPED_TRACE(id);
        QTableWidget* grid = Grid(&d, id);
        const LcnGridView view{grid, id == 2275 ? 2 : 3, QStringLiteral("[hex]")};
        const int headerHeight = view.HeaderHeight();
        const auto headerShown = [&] { return view.HeaderShown(); };
        const auto topRow = [&] { return view.TopRow(); };
        const auto shown = [&](int row) {
            const QRect rect = grid->visualItemRect(grid->item(row, 0));
            return rect.top() >= headerHeight && rect.bottom() < grid->viewport()->height();
        };
        view.ExpectWheelScrollsByWholeRows();

        // Row 13 chosen with the mouse, then Up twice: row 11 lies above the rows shown.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(13, 1)).center());
        QTest::keyClick(grid, Qt::Key_Up);
        EXPECT_EQ(topRow(), 12);
        QTest::keyClick(grid, Qt::Key_Up);
        EXPECT_EQ(grid->currentRow(), 11);
        EXPECT_EQ(topRow(), 11);

        // Down until the current row leaves the rows shown; the grid shows more than 21.
        int row = grid->currentRow();
        while (shown(row + 1)) {
            QTest::keyClick(grid, Qt::Key_Down);
            row = grid->currentRow();
        }
        ASSERT_GE(row - topRow(), 21);
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(grid->currentRow(), row + 1);
        EXPECT_EQ(topRow(), row + 1 - 21);
        EXPECT_TRUE(headerShown());

        // Home goes to the first data row, never to a header row.
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(grid->currentRow(), 2);
        EXPECT_EQ(topRow(), 2);
    }
    d.reject();
}

TEST_F(LcnEditor, InputDialogAddsAndEditsSelectionRows) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDatabaseDec);
    testing_support::ScriptedMessageBoxes boxes;
    LCN_Dlg d;
    d.show();
    QTableWidget* selection = Grid(&d, 2275);

    // Every field is needed: the first Close is refused and the dialog stays.
    modals_.Expect(QStringLiteral("dialog276"), [&boxes](QDialog* input) {
        EXPECT_EQ(input->windowTitle(), QStringLiteral("LCN-Selection: Add program"));
        EXPECT_EQ(input->findChild<QLabel*>(QStringLiteral("2281"))->text(), QStringLiteral("hex."));
        input->findChild<QLineEdit*>(QStringLiteral("2277"))->setText(QStringLiteral("Sport"));
        input->findChild<QComboBox*>(QStringLiteral("2464"))->setCurrentIndex(1);
        input->findChild<QLineEdit*>(QStringLiteral("2278"))->setText(QStringLiteral("1a"));
        input->findChild<QLineEdit*>(QStringLiteral("2279"))->setText(QStringLiteral("44d"));
        boxes.Expect(QStringLiteral("Please enter a valid name, type, Service-ID,\nTS-ID and ON-ID!"),
                     platform::IDOK, QStringLiteral("Information"));
        input->accept();
        EXPECT_TRUE(input->isVisible());
        input->findChild<QLineEdit*>(QStringLiteral("2280"))->setText(QStringLiteral("1"));
        input->accept();
    });
    Click(&d, 2278);
    boxes.Verify();
    ASSERT_EQ(selection->rowCount(), 6);
    const QStringList added{Cell(selection, 5, 0), Cell(selection, 5, 1), Cell(selection, 5, 2),
                            Cell(selection, 5, 3), Cell(selection, 5, 4)};
    EXPECT_EQ(added, (QStringList{"Sport", "HD-TV", "001A", "044D", "0001"}));
    EXPECT_EQ(selection->currentRow(), 5);

    // Edit shows the row's values; a new name sorts the row to its place.
    modals_.Expect(QStringLiteral("dialog276"), [](QDialog* input) {
        EXPECT_EQ(input->windowTitle(), QStringLiteral("LCN-Selection: Edit program"));
        EXPECT_EQ(input->findChild<QComboBox*>(QStringLiteral("2464"))->currentIndex(), 1);
        EXPECT_EQ(input->findChild<QLineEdit*>(QStringLiteral("2278"))->text(), QStringLiteral("001A"));
        input->findChild<QLineEdit*>(QStringLiteral("2277"))->setText(QStringLiteral("Arte"));
        input->findChild<QComboBox*>(QStringLiteral("2464"))->setCurrentIndex(2);
        input->accept();
    });
    Click(&d, 2280);
    EXPECT_EQ(Cell(selection, 2, 0), QStringLiteral("Arte"));
    EXPECT_EQ(Cell(selection, 2, 1), QStringLiteral("Radio"));
    EXPECT_EQ(Cell(selection, 2, 2), QStringLiteral("001A"));
    EXPECT_EQ(selection->currentRow(), 2);
    d.reject();
}

} // namespace
