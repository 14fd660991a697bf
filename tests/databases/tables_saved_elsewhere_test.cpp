// Two windows on one table file, as two copies of the program would have
// them: what the other window saved since this one read the file is replaced
// only when the user says so.
#include "databases/lcn_dlg.h"
#include "databases/sat_prog_analog_dlg.h"
#include "databases_fixture.h"

#include "project/lcn_files.h"
#include "project/project_record.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

const QString kTitle = QStringLiteral("Possible loss of data!");
const QString kNothingSaved = QStringLiteral("Nothing was saved; the file was left as it is");

struct Answer {
    const char* what;
    int answer;     // to the question; 0: no question
    bool mineStays; // the file then holds this window's table
};

class TablesSavedElsewhere : public DatabasesTest {
protected:
    template <typename W> static W* Find(QWidget* dialog, const char* id) {
        W* w = dialog->findChild<W*>(QString::fromLatin1(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Press(QWidget* dialog, const char* id) {
        QTest::mouseClick(Find<QPushButton>(dialog, id), Qt::LeftButton);
    }
    void ExpectQuestion(const QString& what, int answer) {
        if (!answer) return;
        boxes_.Expect(what + QStringLiteral(" was changed on disk since this window read or last saved it"),
                      answer, kTitle);
        if (answer == platform::IDCANCEL) boxes_.Expect(kNothingSaved, platform::IDOK, "Information!");
    }
};

// The planned LCN table: the other window switches it to IEC and closes; this
// one, still on NorDig, closes after it. Cancel keeps this window open.
TEST_F(TablesSavedElsewhere, LcnTable) {
    project::ResetProject();
    const QString savedPath = project::projectPath;
    project::projectPath = PathOf(QStringLiteral("plan.w16"));
    project::idFormatHex = 1;
    project::LcnFileContents table;
    table.hex = true;
    table.services = {{1, QStringLiteral("Das Erste HD"), 2, 0x6dca, 0x3fb, 1}};
    const QByteArray nordig = project::FormatLcnProjectFile(table);
    // The selection in the form the editor writes it: both windows leave it as it is.
    Put(QStringLiteral("Satelliten/lcn_database.dat"), project::FormatLcnDatabase(table.services, true));
    for (const Answer& c :
         {Answer{"Cancel", platform::IDCANCEL, false}, Answer{"Overwrite", platform::IDOK, true}}) {
        SCOPED_TRACE(c.what);
        Put(QStringLiteral("plan.lcn"), nordig);
        LCN_Dlg mine;
        mine.show();
        LCN_Dlg other;
        other.show();
        QTest::mouseClick(Find<QRadioButton>(&other, "2465"), Qt::LeftButton, {}, QPoint(6, 6));
        Press(&other, "1");
        ASSERT_EQ(other.result(), QDialog::Accepted);
        const QByteArray theirs = Read(QStringLiteral("plan.lcn"));
        ASSERT_NE(theirs, nordig);

        ExpectQuestion(QStringLiteral("The LCN-Table"), c.answer);
        Press(&mine, "1");
        boxes_.Verify();
        EXPECT_EQ(Read(QStringLiteral("plan.lcn")), c.mineStays ? nordig : theirs);
        EXPECT_EQ(mine.isVisible(), !c.mineStays);
    }
    project::projectPath = savedPath;
}

// A satellite database: the other editor renames a program and closes; this
// one, which renamed it otherwise, or changed nothing, closes after it.
TEST_F(TablesSavedElsewhere, SatelliteDatabase) {
    const QString astra = QStringLiteral("Satelliten/Astra 19.2E.sat");
    const struct {
        Answer answer;
        bool edit; // this window changed a program
    } cases[] = {
        {{"Cancel", platform::IDCANCEL, false}, true},
        {{"Overwrite", platform::IDOK, true}, true},
        // Nothing of this window's to save: the other's save stays, unasked.
        {{"unchanged", 0, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.what);
        Put(astra, Sample());
        auto mine = std::make_unique<SAT_ProgAnalogDlg>();
        mine->show();
        auto other = std::make_unique<SAT_ProgAnalogDlg>();
        other->show();
        const auto rename = [](QWidget* d, const char* tail) {
            QLineEdit* name = Find<QLineEdit>(d, "1000");
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClick(name, Qt::Key_End);
            QTest::keyClicks(name, QString::fromLatin1(tail));
        };
        rename(other.get(), " 2");
        Press(other.get(), "1");
        const QByteArray theirs = Read(astra);
        ASSERT_TRUE(theirs.contains("Test TV 2"));

        if (c.edit) rename(mine.get(), " 1");
        ExpectQuestion(QStringLiteral("The SAT-File"), c.answer.answer);
        Press(mine.get(), "1");
        boxes_.Verify();
        if (c.answer.mineStays) {
            EXPECT_TRUE(Read(astra).contains("Test TV 1"));
            EXPECT_FALSE(Read(astra).contains("Test TV 2"));
        } else {
            EXPECT_EQ(Read(astra), theirs);
        }
    }
}

} // namespace
