// Close in the satellite program editor after a refused value: the edits
// made to that satellite are dropped only when the user says so.
#include "databases/sat_prog_analog_dlg.h"
#include "databases_fixture.h"

#include "platform/codepage.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace sat_close_after_refusal_test {

const QString kAstra = QStringLiteral("Satelliten/Astra 19.2E.sat");

class SatCloseAfterRefusal : public DatabasesTest {
protected:
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Into the field with the mouse, its text replaced with the keys.
    static void Retype(QWidget* dialog, int id, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(dialog, id);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
};

// A frequency typed into one program, a sound carrier 12,00 into another,
// then Close: after the carrier's message the question, No by default. No
// keeps the editor open at the carrier with the first edit in its tables;
// Yes leaves, and the file keeps its bytes.
TEST_F(SatCloseAfterRefusal, AsksBeforeDroppingTheEditsOfTheSatellite) {
    Put(kAstra, Sample());
    SAT_ProgAnalogDlg d;
    d.show();
    auto* programs = Find<QListWidget>(&d, 1006);
    ASSERT_EQ(programs->count(), 2);
    Retype(&d, 1024, QStringLiteral("10950"));
    QTest::mouseClick(programs->viewport(), Qt::LeftButton, {},
                      programs->visualItemRect(programs->item(1)).center());
    ASSERT_EQ(d.selectedProgram(), 1);
    Retype(&d, 1025, QStringLiteral("12,00"));
    QLineEdit* carrier = Find<QLineEdit>(&d, 1025);

    const QString question =
        QStringLiteral("Leave without saving the changes to the satellite 'Astra 19.2E'?");
    boxes_.Expect(QStringLiteral("The 1. sound carrier is invalid!"), platform::IDOK,
                  QStringLiteral("Wrong input!"));
    boxes_.Expect(question, platform::IDNO, QStringLiteral("Possible loss of data!"));
    QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
    boxes_.Verify();
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_TRUE(boxes_.Shown()[1].flags & platform::MB_DEFBUTTON2);
    EXPECT_TRUE((boxes_.Shown()[1].flags & 0xF) == platform::MB_YESNO);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.focusWidget(), carrier);
    EXPECT_EQ(carrier->text(), QStringLiteral("12,00"));
    EXPECT_EQ(platform::FieldText(d.tables().analog[0].frequency), QStringLiteral("10950"));
    EXPECT_EQ(Read(kAstra), Sample());

    boxes_.Expect(QStringLiteral("The 1. sound carrier is invalid!"));
    boxes_.Expect(question, platform::IDYES);
    QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
    boxes_.Verify();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Read(kAstra), Sample());
}

} // namespace sat_close_after_refusal_test
