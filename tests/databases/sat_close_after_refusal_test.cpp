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

// A frequency typed into one program, a refused value into another (a sound
// carrier 12,00, a name with '#'), then Close: after the value's message the
// question, No by default. No keeps the editor open at the refused field with
// the first edit in its tables; Yes leaves, and the file keeps its bytes.
TEST_F(SatCloseAfterRefusal, AsksBeforeDroppingTheEditsOfTheSatellite) {
    const struct {
        int field;
        QString typed;
        QString message;
        QString title;
    } cases[] = {
        {1025, QStringLiteral("12,00"), QStringLiteral("The 1. sound carrier is invalid!"),
         QStringLiteral("Wrong input!")},
        {1000, QStringLiteral("Zwei #2"),
         QStringLiteral("The name must not contain '#' or control characters!"), QStringLiteral("Error!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        testing_support::ScriptedMessageBoxes boxes;
        Put(kAstra, Sample());
        SAT_ProgAnalogDlg d;
        d.show();
        auto* programs = Find<QListWidget>(&d, 1006);
        ASSERT_EQ(programs->count(), 2);
        Retype(&d, 1024, QStringLiteral("10950"));
        QTest::mouseClick(programs->viewport(), Qt::LeftButton, {},
                          programs->visualItemRect(programs->item(1)).center());
        ASSERT_EQ(d.selectedProgram(), 1);
        Retype(&d, c.field, c.typed);
        QLineEdit* refused = Find<QLineEdit>(&d, c.field);

        const QString question =
            QStringLiteral("Leave without saving the changes to the satellite 'Astra 19.2E'?");
        boxes.Expect(c.message, platform::IDOK, c.title);
        boxes.Expect(question, platform::IDNO, QStringLiteral("Possible loss of data!"));
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        ASSERT_EQ(boxes.Shown().size(), 2u);
        EXPECT_TRUE(boxes.Shown()[1].flags & platform::MB_DEFBUTTON2);
        EXPECT_TRUE((boxes.Shown()[1].flags & 0xF) == platform::MB_YESNO);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), refused);
        EXPECT_EQ(refused->text(), c.typed);
        EXPECT_EQ(platform::FieldText(d.tables().analog[0].frequency), QStringLiteral("10950"));
        EXPECT_EQ(Read(kAstra), Sample());

        boxes.Expect(c.message);
        boxes.Expect(question, platform::IDYES);
        QTest::mouseClick(Find<QPushButton>(&d, 1), Qt::LeftButton);
        boxes.Verify();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(Read(kAstra), Sample());
    }
}

} // namespace sat_close_after_refusal_test
