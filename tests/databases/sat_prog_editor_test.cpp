// The satellite program editors, driven offscreen as a user would, against
// the files they leave behind.
#include "databases/sat_prog_analog_dlg.h"
#include "databases/sat_prog_digital_dlg.h"
#include "databases_fixture.h"
#include "tests/support/folder_identities.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <functional>

using namespace project;

namespace {

// Relative to the data folder. The editors list this file as "Astra 19.2E", without folder and
// extension.
const QString kAstra = QStringLiteral("Satelliten/Astra 19.2E.sat");

// Keeps NUL bytes inside a literal, where a plain conversion from const char* would stop at the
// first. N - 1 drops just the terminator.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// The texts in the order the list shows them, so comparing them checks the sorting too.
QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// A valid file with the given number of analog programs, named P100, P101 and so on. Three digits
// throughout make the alphabetical order of the list the same as the order in the file.
QByteArray AnalogFile(int programs) {
    QByteArray bytes = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n";
    for (int i = 0; i < programs; ++i)
        bytes += "A#P" + QByteArray::number(100 + i) + "#h#11000#7,020#7,200#A#P#P\r\n";
    return bytes + "***Digitale Programme***\r\n***DVB-S2 Transponder***\r\n";
}

// The digital counterpart of AnalogFile(): DVB-S records P100 upwards with TS-ID 1025, no analog
// programs and an empty DVB-S2 section.
QByteArray DigitalFile(int packets) {
    QByteArray bytes = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n***Digitale Programme***\r\n";
    for (int i = 0; i < packets; ++i)
        bytes += "D#P" + QByteArray::number(100 + i) + "#h#12000#1025#1#27500#3/4#########\r\n";
    return bytes + "***DVB-S2 Transponder***\r\n";
}

// Drives either editor through its control ids. A test puts files into the temporary data folder,
// queues the answers to the boxes and prompts it expects, works the widgets and reads the files
// back. Answers must be queued before the action that opens the box, since the box is answered
// while that action is still running.
class Editor : public DatabasesTest {
protected:
    // Showing an editor reads the first database, so a box about a refused file has to be expected
    // before this call.
    template <typename D> std::unique_ptr<D> Open() {
        auto dialog = std::make_unique<D>();
        dialog->show();
        return dialog;
    }
    // Looks a widget up by its control id, which is its object name; a missing one is reported
    // with the id.
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Triggers the button directly, without mouse events. Press() is the variant that sends them.
    static void Click(QWidget* dialog, int id) { Find<QPushButton>(dialog, id)->click(); }
    // Replaces the whole text at once. setText() emits textChanged() but not textEdited(), so it
    // does not look like typing to the dialog; KeyIn() does.
    static void Type(QWidget* dialog, int id, const QString& text) {
        Find<QLineEdit>(dialog, id)->setText(text);
    }
    // As the user does it: the mouse on the button, keys into a field, the
    // mouse on a list line.
    static void Press(QWidget* dialog, int id) {
        QTest::mouseClick(Find<QPushButton>(dialog, id), Qt::LeftButton);
    }
    static void KeyIn(QWidget* dialog, int id, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(dialog, id);
        QTest::mouseClick(edit, Qt::LeftButton);
        // The click puts the cursor wherever it lands. End moves it behind the text, so that keys
        // are appended: "Test TV" and " 2" give "Test TV 2".
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, text);
    }
    // On its round button: the button may be wider than its text.
    static void ClickRadio(QWidget* dialog, int id) {
        QRadioButton* button = Find<QRadioButton>(dialog, id);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        EXPECT_TRUE(button->isChecked()) << id;
    }
    // The viewport of a list receives its mouse events, and visualItemRect() is given in the
    // viewport's coordinates, so the two fit together.
    static void ClickLine(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
};

// A carrier is one digit from 5 to 9, with a comma or point and up to three decimals; the accepted
// form always has a comma and three decimals, so "6.5" becomes "6,500". The text is rewritten in
// place, and after a refusal its content is not looked at.
TEST(SoundCarrier, IsNormalisedOrRefused) {
    const struct {
        const char* in;
        const char* out; // nullptr: refused
    } cases[] = {{"5", "5,000"},  {"7,02", "7,020"}, {"6.5", "6,500"},   {"9,999", "9,999"},
                 {"7,", "7,000"}, {"10", nullptr},   {"11", nullptr},    {"4,5", nullptr},
                 {"", nullptr},   {"7a", nullptr},   {"7,0001", nullptr}};
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(SAT_ProgAnalogDlg::NormaliseSoundCarrier(text), c.out != nullptr) << c.in;
        if (c.out) {
            EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.in;
        }
    }
}

TEST_F(Editor, AnalogEditKeepsTheDigitalSectionsAndIsWrittenOnClose) {
    Put(kAstra, Sample());
    auto d = Open<SAT_ProgAnalogDlg>();
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1002)), QStringList{QStringLiteral("Astra 19.2E")});
    auto* programs = Find<QListWidget>(d.get(), 1006);
    EXPECT_EQ(Lines(programs), QStringList({QStringLiteral("Test TV"), QStringLiteral("Zwei")}));
    // The record holds "950" followed by two NUL bytes; the field shows the text before them.
    EXPECT_EQ(Find<QLineEdit>(d.get(), 1024)->text(), QStringLiteral("950"));
    EXPECT_TRUE(Find<QRadioButton>(d.get(), 1010)->isChecked()); // 'v'

    Type(d.get(), 1000, QStringLiteral("A Test"));
    Type(d.get(), 1025, QStringLiteral("6.5"));
    Find<QRadioButton>(d.get(), 1016)->setChecked(true); // 'H'
    // Leaving the row takes the fields over into the program, which is why the list shows the new
    // name right after.
    programs->setCurrentRow(1);
    EXPECT_EQ(Lines(programs), QStringList({QStringLiteral("A Test"), QStringLiteral("Zwei")}));
    EXPECT_EQ(Read(kAstra), Sample()); // written only when the satellite changes or on Close
    Click(d.get(), 1);
    EXPECT_FALSE(d->isVisible());

    // The expected file is the sample with one stretch of bytes replaced, so the comparison also
    // covers the digital sections. The two NULs after 950 stay, because the frequency was not
    // edited.
    QByteArray expected = Sample();
    expected.replace(Bytes("A#Test TV#v#950\0\0#7,020"), Bytes("A#A Test#H#950\0\0#6,500"));
    EXPECT_EQ(Read(kAstra), expected);
}

// A refused sound carrier, whether the file holds it or the user typed it:
// Close names it and leaves all the same, writing nothing; the user's edits
// are dropped once he agrees. Escape and the close box do nothing.
TEST_F(Editor, CloseLeavesWithoutWritingWhenACarrierIsRefused) {
    QByteArray held = Sample();
    // Changes the first analog record. 12,00 is above the range, so the database is read but the
    // carrier fails the check on Close.
    held.replace("#7,020#7,200#S", "#12,00#7,200#S");
    const struct {
        const char* what;
        QByteArray file;
        const char* typedCarrier2; // nullptr: no edit
        const char* message;
    } cases[] = {
        {"held by the file", held, nullptr, "The 1. sound carrier is invalid!"},
        {"typed by the user", Sample(), "11", "The 2. sound carrier is invalid!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(kAstra, c.file);
        auto d = Open<SAT_ProgAnalogDlg>();
        EXPECT_EQ(Find<QLineEdit>(d.get(), 1000)->text(), QStringLiteral("Test TV"));
        if (c.typedCarrier2) {
            // The name is edited too, so there are changes to lose and the second box appears. In
            // the case without typing, Close shows the carrier message alone.
            KeyIn(d.get(), 1000, QStringLiteral(" 2"));
            QLineEdit* carrier = Find<QLineEdit>(d.get(), 1026);
            // Selected first so that the keys replace the old carrier instead of being added to
            // it.
            carrier->selectAll();
            QTest::keyClicks(carrier, QString::fromLatin1(c.typedCarrier2));
        }
        // Tried before Close, while the edits are still pending: neither way out may hide the
        // dialog or open a box.
        QTest::keyClick(d.get(), Qt::Key_Escape);
        d->close();
        EXPECT_TRUE(d->isVisible());

        boxes_.Expect(QString::fromLatin1(c.message), platform::IDOK, QStringLiteral("Wrong input!"));
        if (c.typedCarrier2)
            boxes_.Expect(QStringLiteral("Leave without saving the changes"), platform::IDYES);
        Press(d.get(), 1);
        boxes_.Verify();
        EXPECT_FALSE(d->isVisible());
        // Equal to the input in both cases: neither the bad carrier nor the valid change of the
        // name reaches the file.
        EXPECT_EQ(Read(kAstra), c.file);
    }
}

TEST_F(Editor, NewSatelliteInAnEmptyFolderHoldsOneProgram) {
    auto d = Open<SAT_ProgAnalogDlg>();
    auto* programs = Find<QListWidget>(d.get(), 1006);
    // No prompt is queued here, because without a satellite the button must not ask for a name.
    Click(d.get(), 1007); // nothing without a satellite
    EXPECT_EQ(programs->count(), 0);

    // One click on New satellite goes through all three answers, as the prompt returns after each
    // refusal. This name has 16 characters and is too long; the accepted one below has 14.
    AnswerPrompt(QStringLiteral("Sixteen chars xx"));
    boxes_.Expect(QStringLiteral("Length invalid!"), platform::IDOK, QStringLiteral("Error!"));
    AnswerPrompt(QStringLiteral("../Escape"));
    boxes_.Expect(QStringLiteral("must not contain"), platform::IDOK, QStringLiteral("Error!"));
    AnswerPrompt(QStringLiteral("Hot Bird 13.0E"));
    Click(d.get(), 1003);
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1002)), QStringList{QStringLiteral("Hot Bird 13.0E")});
    EXPECT_EQ(Lines(programs), QStringList{QStringLiteral("Programm1")});
    // Where "../Escape" would have ended up, one level above the satellite folder.
    EXPECT_FALSE(QFile::exists(QDir(dir_.path()).absoluteFilePath(QStringLiteral("Escape.sat"))));

    // Close writes the new file. The program it holds was never edited, so the expected bytes show
    // the presets: horizontal / Low, 11000 and the carriers 7,020 and 7,200.
    Click(d.get(), 1);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/Hot Bird 13.0E.sat")),
              QByteArray("SAT-Datei ORVAN\r\n***Analoge Programme***\r\n"
                         "A#Programm1#h#11000#7,020#7,200#A#P#P\r\n"
                         "***Digitale Programme***\r\n***DVB-S2 Transponder***\r\n"));
}

// The limits differ: 100 programs in the analog editor and 150 in the digital one. The files are
// filled exactly to the limit, and the refusal comes before a name is asked for, so no prompt is
// queued.
TEST_F(Editor, NewProgramsAreRefusedAtTheLimitOfEachEditor) {
    Put(QStringLiteral("Satelliten/Full.sat"), AnalogFile(100));
    {
        auto d = Open<SAT_ProgAnalogDlg>();
        boxes_.Expect(QStringLiteral("Max. 100 programs can be managed per satellite!"), platform::IDOK,
                      QStringLiteral("Error!"));
        Click(d.get(), 1007);
        Click(d.get(), 1);
    }
    // The same file name is used again; the block above has already destroyed the editor that had
    // it open.
    Put(QStringLiteral("Satelliten/Full.sat"), DigitalFile(150));
    auto d = Open<SAT_ProgDigitalDlg>();
    boxes_.Expect(QStringLiteral("Max. 150 programs can be managed per satellite!"), platform::IDOK,
                  QStringLiteral("Error!"));
    Click(d.get(), 1117);
}

TEST_F(Editor, NewProgramIsNamedSortedPresetAndSaved) {
    Put(kAstra, Sample());
    auto d = Open<SAT_ProgAnalogDlg>();
    auto* programs = Find<QListWidget>(d.get(), 1006);
    // "Zwei" is in the list already, and names are compared regardless of case.
    AnswerPrompt(QStringLiteral("zwei"));
    boxes_.Expect(QStringLiteral("The program name already exists!"), platform::IDOK,
                  QStringLiteral("Error!"));
    AnswerPrompt(QStringLiteral("Bad#Name"));
    boxes_.Expect(QStringLiteral("must not contain"));
    // The third prompt is handled by hand to look at the name it proposes: two programs exist, so
    // the proposal is Program3.
    modals_.Expect(QStringLiteral("dialog136"), [](QDialog* prompt) {
        EXPECT_EQ(prompt->findChild<QLineEdit*>(QStringLiteral("1102"))->text(), QStringLiteral("Program3"));
        prompt->findChild<QLineEdit*>(QStringLiteral("1102"))->setText(QStringLiteral("Mitte"));
        prompt->accept();
    });
    Click(d.get(), 1007);
    EXPECT_EQ(Lines(programs),
              QStringList({QStringLiteral("Mitte"), QStringLiteral("Test TV"), QStringLiteral("Zwei")}));
    // The new program is selected at its sorted place, not at the end, and the fields show its
    // presets.
    EXPECT_EQ(programs->currentRow(), 0);
    EXPECT_EQ(Find<QLineEdit>(d.get(), 1024)->text(), QStringLiteral("11000"));
    EXPECT_EQ(Find<QLineEdit>(d.get(), 1025)->text(), QStringLiteral("7,020"));
    Click(d.get(), 1);
    const auto t = Parse(Read(kAstra));
    EXPECT_EQ(t->analogCount(), 3);
    EXPECT_STREQ(t->analog[0].name, "Mitte");
    EXPECT_STREQ(t->analog[0].soundCarrier2, "7,200");
    // Adding an analog program leaves the two digital entries in the file.
    EXPECT_EQ(t->digitalCount(), 2);
}

// After a deletion the analog editor selects the program that moved up into the row. The digital
// editor selects nothing and empties its fields. The file has the remaining programs once Close is
// clicked.
TEST_F(Editor, DeletingProgramsSelectsAsEachEditorDoes) {
    Put(kAstra, AnalogFile(3));
    {
        auto d = Open<SAT_ProgAnalogDlg>();
        boxes_.Expect(QStringLiteral("Delete the program 'P100' ?"), platform::IDYES,
                      QStringLiteral("Possible loss of data!"));
        Click(d.get(), 1008);
        EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1006)),
                  QStringList({QStringLiteral("P101"), QStringLiteral("P102")}));
        // Row 0 again, now P101, which was row 1 before.
        EXPECT_EQ(d->selectedProgram(), 0);
        EXPECT_EQ(Find<QLineEdit>(d.get(), 1000)->text(), QStringLiteral("P101"));
        Click(d.get(), 1);
    }
    EXPECT_EQ(Parse(Read(kAstra))->analogCount(), 2);

    Put(kAstra, DigitalFile(3));
    auto d = Open<SAT_ProgDigitalDlg>();
    boxes_.Expect(QStringLiteral("Delete the program 'P100' ?"), platform::IDYES);
    Click(d.get(), 1118);
    EXPECT_EQ(d->selectedProgram(), -1);
    EXPECT_TRUE(Find<QLineEdit>(d.get(), 1108)->text().isEmpty());
    Click(d.get(), 1);
    const auto t = Parse(Read(kAstra));
    ASSERT_EQ(t->digitalCount(), 2);
    EXPECT_STREQ(t->digital[0].name, "P101");
}

// With no program left the selection is -1 and the fields are disabled. A program added from that
// state must become a full entry with the presets and be saved, not be lost for want of a
// selection.
TEST_F(Editor, DeletingTheOnlyProgramThenAddingOneSavesIt) {
    Put(kAstra, AnalogFile(1));
    auto d = Open<SAT_ProgAnalogDlg>();
    boxes_.Expect(QStringLiteral("Delete the program 'P100' ?"), platform::IDYES);
    Click(d.get(), 1008);
    EXPECT_EQ(d->selectedProgram(), -1);
    EXPECT_FALSE(Find<QLineEdit>(d.get(), 1000)->isEnabled());
    AnswerPrompt(QStringLiteral("Neu"));
    Click(d.get(), 1007);
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1006)), QStringList{QStringLiteral("Neu")});
    Click(d.get(), 1);
    const auto t = Parse(Read(kAstra));
    ASSERT_EQ(t->analogCount(), 1);
    EXPECT_STREQ(t->analog[0].name, "Neu");
    EXPECT_STREQ(t->analog[0].frequency, "11000");
}

TEST_F(Editor, SwitchingSatellitesWritesTheOneLeft) {
    Put(QStringLiteral("Satelliten/A.sat"), AnalogFile(1));
    // The extension counts in any case, and "b" sorts after "A" although its file name is written
    // differently.
    Put(QStringLiteral("Satelliten/b.SAT"), AnalogFile(2));
    auto d = Open<SAT_ProgAnalogDlg>();
    auto* satellites = Find<QListWidget>(d.get(), 1002);
    EXPECT_EQ(Lines(satellites), QStringList({QStringLiteral("A"), QStringLiteral("b")}));
    Type(d.get(), 1024, QStringLiteral("12345"));
    // Changing the satellite first saves the one being left. A.sat is therefore read back while
    // the editor is still open.
    satellites->setCurrentRow(1);
    EXPECT_STREQ(Parse(Read(QStringLiteral("Satelliten/A.sat")))->analog[0].frequency, "12345");
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1006)),
              QStringList({QStringLiteral("P100"), QStringLiteral("P101")}));

    // A refused value keeps the satellite selected and writes nothing.
    Type(d.get(), 1025, QStringLiteral("3"));
    boxes_.Expect(QStringLiteral("The 1. sound carrier is invalid!"));
    satellites->setCurrentRow(0);
    // The list had already moved to row 0 when the check failed, so the editor has to put the row
    // back. Otherwise the list would name one satellite and the fields show another.
    EXPECT_EQ(satellites->currentRow(), 1);
    EXPECT_EQ(d->selectedSatellite(), QStringLiteral("b"));
}

// Renames in the digital editor files that hold analog programs alone, so what arrives under the
// new name must be the whole file and not just the part this editor shows.
TEST_F(Editor, RenameAsksBeforeOverwritingAndMovesTheFile) {
    Put(QStringLiteral("Satelliten/A.sat"), AnalogFile(1));
    Put(QStringLiteral("Satelliten/B.sat"), AnalogFile(2));
    auto d = Open<SAT_ProgDigitalDlg>();
    // "b" hits B.sat, as an existing file is found regardless of case. Answering No must leave
    // both files as they were.
    AnswerPrompt(QStringLiteral("b"));
    boxes_.Expect(QStringLiteral("File already exist!\n\nOverwriting?"), platform::IDNO,
                  QStringLiteral("File Error!"));
    Click(d.get(), 1112);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/A.sat")), AnalogFile(1));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/B.sat")), AnalogFile(2));

    AnswerPrompt(QStringLiteral("C"));
    Click(d.get(), 1112);
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/A.sat")));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/C.sat")), AnalogFile(1));
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1115)),
              QStringList({QStringLiteral("B"), QStringLiteral("C")}));

    // A change of case alone keeps the programs.
    AnswerPrompt(QStringLiteral("c"));
    Click(d.get(), 1112);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/c.sat")), AnalogFile(1));
    // On a file system that tells case apart, a copy under the old spelling would show up here.
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/C.sat")));

    // The file holds an analog program that this editor does not list, so deletion warns of it
    // before asking.
    boxes_.Expect(
        QStringLiteral("This SAT-File still contains analog programs!\n\nDelete the satellite 'c' ?"),
        platform::IDYES, QStringLiteral("Possible loss of data!"));
    Click(d.get(), 1113);
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/c.sat")));
    EXPECT_EQ(d->selectedSatellite(), QStringLiteral("B"));
}

// The first database is read as an editor is shown. Its window has the
// editor's size from the start, whatever that file holds: also while the box
// about a refused file is open (a window system may show the window then).
TEST_F(Editor, EditorsHaveTheirSizeWhenTheFirstDatabaseIsRefused) {
    QWidget frame; // the editors are opened over the main frame
    frame.show();
    // Shows one editor and returns its size. The handler replaces the queued answers for the time
    // of show(), because the window has to be measured while the box is open.
    const auto open = [&](auto editor, bool refused) {
        QSize duringBox;
        const auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
            EXPECT_EQ(box.text, QStringLiteral("The SAT-File is invalid!"));
            // The native window may not exist yet. In that case duringBox stays invalid and the
            // check below fails for a refused file.
            if (const QWindow* window = editor->windowHandle()) duringBox = window->size();
            return platform::IDOK;
        });
        editor->show();
        // Put back before the lambda returns, since the handler refers to its local variables.
        platform::SetMessageBoxHandler(previous);
        // A default QSize is invalid, so validity doubles as the sign that the box came up: it
        // must for a refused file and must not for a sound one.
        EXPECT_EQ(duringBox.isValid(), refused);
        if (refused) {
            EXPECT_EQ(duringBox, editor->size());
        }
        EXPECT_EQ(editor->windowHandle()->size(), editor->size());
        return editor->size();
    };
    for (const bool digital : {false, true}) {
        SCOPED_TRACE(digital ? "digital" : "analog");
        const auto size = [&](bool refused) {
            return digital ? open(std::make_unique<SAT_ProgDigitalDlg>(&frame), refused)
                           : open(std::make_unique<SAT_ProgAnalogDlg>(&frame), refused);
        };
        Put(kAstra, Sample());
        // The size with a readable file is the measure for the refused one that follows, cut off
        // inside its first section header.
        const QSize sound = size(false);
        Put(kAstra, "SAT-Datei ORVAN\r\n***Analog");
        EXPECT_EQ(size(true), sound);
    }
}

// Two visits to the same broken file. Without a change Close asks nothing and leaves it alone;
// with an added program it asks first, and No keeps the broken bytes.
TEST_F(Editor, InvalidFileIsNeverWrittenBackUnlessChangedAndConfirmed) {
    const QByteArray broken = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\nA#Cut";
    Put(QStringLiteral("Satelliten/Broken.sat"), broken);
    {
        // Queued ahead of Open(), which reads the file. No second box is expected, so a question
        // on Close would fail the test.
        boxes_.Expect(QStringLiteral("The SAT-File is invalid!"), platform::IDOK,
                      QStringLiteral("File Error!"));
        auto d = Open<SAT_ProgAnalogDlg>();
        EXPECT_EQ(Find<QListWidget>(d.get(), 1006)->count(), 0);
        Click(d.get(), 1);
    }
    EXPECT_EQ(Read(QStringLiteral("Satelliten/Broken.sat")), broken);

    boxes_.Expect(QStringLiteral("The SAT-File is invalid!"));
    auto d = Open<SAT_ProgAnalogDlg>();
    AnswerPrompt(QStringLiteral("Neu"));
    Click(d.get(), 1007);
    boxes_.Expect(QStringLiteral("Overwrite it with the changed programs?"), platform::IDNO);
    Click(d.get(), 1);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/Broken.sat")), broken);
}

// A file that ends at a section boundary keeps what it holds. One cut inside
// a record or before the digital header is refused: the editor shows the
// programs read whole before the cut and never writes the file back unchanged.
TEST_F(Editor, FileEndingAtASectionBoundaryKeepsItsAnalogPrograms) {
    const QByteArray sample = Sample();
    // Both section headers are 24 characters long, so these offsets point just behind the closing
    // asterisks, before CR LF.
    const qsizetype digitalHeaderEnd = sample.indexOf("***Digitale") + 24;
    const qsizetype s2HeaderEnd = sample.indexOf("***DVB-S2") + 24;
    const QStringList both{QStringLiteral("Test TV"), QStringLiteral("Zwei")};
    // Each length cuts the sample at one place. "After the analog records" is refused because the
    // digital header is missing, while a cut right after that header is accepted, even without its
    // line end. The last case takes off CR LF and one more byte; losing CR LF alone does no harm.
    const struct {
        const char* what;
        qsizetype length;
        bool refused;
        QStringList analog;
        int digital; // as written back on Close
    } cases[] = {
        {"after the digital header without CR LF", digitalHeaderEnd, false, both, 0},
        {"after the digital header and its CR", digitalHeaderEnd + 1, false, both, 0},
        {"after the digital header with CR LF", digitalHeaderEnd + 2, false, both, 0},
        {"after the DVB-S records", sample.indexOf("***DVB-S2"), false, both, 1},
        {"after the DVB-S2 header without CR LF", s2HeaderEnd, false, both, 1},
        {"after the analog records", sample.indexOf("***Digitale"), true, both, 0},
        {"inside the second analog record", sample.indexOf("#6,500"), true, {QStringLiteral("Test TV")}, 0},
        {"inside a DVB-S record before its line end", digitalHeaderEnd + 2 + 20, true, both, 0},
        {"inside a DVB-S2 record", sample.size() - 3, true, both, 0},
    };
    const QString file = QStringLiteral("Satelliten/Cut.sat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = sample.left(c.length);
        Put(file, bytes);
        if (c.refused)
            boxes_.Expect(QStringLiteral("The SAT-File is invalid!"), platform::IDOK,
                          QStringLiteral("File Error!"));
        auto d = Open<SAT_ProgAnalogDlg>();
        boxes_.Verify();
        // Taken before Close but compared after it, so the editor has closed whatever the
        // comparison gives.
        const QStringList listed = Lines(Find<QListWidget>(d.get(), 1006));
        Click(d.get(), 1);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(listed, c.analog);
        if (c.refused) {
            EXPECT_EQ(Read(file), bytes); // never written back
            // The bytes on disk are still the cut ones, so there is no rewritten file to parse.
            continue;
        }
        // Close writes the file whole again, with what was read.
        const auto t = Parse(Read(file));
        EXPECT_EQ(t->analogCount(), c.analog.size());
        EXPECT_EQ(t->digitalCount(), c.digital);
    }
}

// 59 packets listed against the order of their names, and garbage where the
// 21st belongs: the file is refused with the 20 read before it. Looking at it
// (sorted, packets selected) changes nothing, so Close keeps the file as it
// is; after an edit (a click or a key) Close asks, No by default, what cannot
// be read is lost.
TEST_F(Editor, FileBrokenOffMidwayIsKeptUnlessEditedAndConfirmed) {
    QByteArray bytes = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n***Digitale Programme***\r\n";
    // Records run downwards from P200. The first twenty end at P181, the garbage stands in place
    // of the 21st, and P179 to P142 behind it are not read. Sorted, the list starts with P181, the
    // last one read, and ends with P200.
    for (int i = 0; i < 59; ++i) {
        bytes += i == 20 ? QByteArray("~~~ garbage \x01\x02\x03\r\n")
                         : "D#P" + QByteArray::number(200 - i) + "#h#12000#1025#1#27500#3/4#########\r\n";
    }
    bytes += "***DVB-S2 Transponder***\r\n";
    const QString file = QStringLiteral("Satelliten/Cut.sat");
    Put(file, bytes);
    // 0 stands for a visit without an edit, where no question is expected. The file is put down
    // once for the three passes, so Yes must come last: it is the pass that overwrites it.
    for (const int answer : {0, int(platform::IDNO), int(platform::IDYES)}) {
        SCOPED_TRACE(answer);
        boxes_.Expect(QStringLiteral("The SAT-File is invalid!"), platform::IDOK,
                      QStringLiteral("File Error!"));
        auto d = Open<SAT_ProgDigitalDlg>();
        boxes_.Verify();
        auto* programs = Find<QListWidget>(d.get(), 1116);
        ASSERT_EQ(programs->count(), 20);
        EXPECT_EQ(programs->item(0)->text(), QStringLiteral("P181"));
        // Moving between rows takes the fields over into the program left behind, which must not
        // count as a change here.
        ClickLine(programs, 5);
        ClickLine(programs, 19);
        EXPECT_EQ(d->selectedProgram(), 19);
        if (answer == platform::IDNO) {
            ClickRadio(d.get(), 1146); // "vertical / Low"
        } else if (answer == platform::IDYES) {
            // Row 19 is selected, so P200 becomes P200x.
            KeyIn(d.get(), 1108, QStringLiteral("x"));
        }
        if (answer != 0) {
            boxes_.Expect(QStringLiteral("Overwrite it with the changed programs?\nWhat could not be read is "
                                         "then lost."),
                          answer, QStringLiteral("File Error!"));
        }
        Press(d.get(), 1);
        EXPECT_FALSE(d->isVisible());
        boxes_.Verify();
        if (answer != 0) {
            // Read from the flags of the box shown last, since the queued answer says nothing
            // about which button is the default.
            EXPECT_EQ(platform::DefaultAnswer(boxes_.Shown().back().flags), platform::IDNO);
        }
        if (answer != platform::IDYES) {
            EXPECT_EQ(Read(file), bytes);
            continue;
        }
        const auto t = Parse(Read(file));
        EXPECT_EQ(t->digitalCount(), 20);
        // P200 stood first in the broken file and comes back at index 19: the programs are written
        // in the order of the list.
        EXPECT_STREQ(t->digital[19].name, "P200x");
    }
}

// The same file broken off after 20 packets, its programs holding values the
// editors write in another form: a carrier "7,02" ended by a NUL, an unknown
// polarisation 'x', a TS-ID "070" (shown in hexadecimal as 0046). Looking at
// them, also in the other ID view, is no change: Close asks nothing and keeps
// the file as it is.
TEST_F(Editor, FileNotReadWholeIsKeptWhenOnlyLookedAt) {
    QByteArray bytes = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n";
    // Bytes() is needed for the NUL after "7,02", at which an ordinary literal would end.
    bytes += Bytes("A#Erster#x#11000#7,02\0#7,200#A#P#P\r\n");
    bytes += "A#Zweiter#h#11000#7,020#7,200#A#P#P\r\n***Digitale Programme***\r\n";
    // The odd polarisation goes to i == 19, that is P181, which is row 0 of the sorted list and so
    // the packet shown on opening.
    for (int i = 0; i < 59; ++i) {
        bytes += i == 20 ? QByteArray("~~~ garbage \x01\x02\x03\r\n")
                         : "D#P" + QByteArray::number(200 - i) + (i == 19 ? "#x" : "#h") +
                               "#12000#070#1#27500#3/4#########\r\n";
    }
    bytes += "***DVB-S2 Transponder***\r\n";
    const QString file = QStringLiteral("Satelliten/Cut.sat");
    Put(file, bytes);
    // Each case sets the starting view through the global idFormatHex, because the view button
    // changes it and the setting would carry over into the next case.
    const struct {
        const char* what;
        bool digital;
        int hexView;
        bool toggleView;
    } cases[] = {
        {"analog", false, 0, false},
        {"digital", true, 0, false},
        {"digital in the hexadecimal view", true, 1, false},
        {"digital, view switched by the user", true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        idFormatHex = c.hexView;
        boxes_.Expect(QStringLiteral("The SAT-File is invalid!"), platform::IDOK,
                      QStringLiteral("File Error!"));
        std::unique_ptr<QDialog> d;
        if (c.digital)
            d = Open<SAT_ProgDigitalDlg>();
        else
            d = Open<SAT_ProgAnalogDlg>();
        boxes_.Verify();
        auto* programs = Find<QListWidget>(d.get(), c.digital ? 1116 : 1006);
        EXPECT_EQ(programs->item(0)->text(), c.digital ? QStringLiteral("P181") : QStringLiteral("Erster"));
        if (c.toggleView) Press(d.get(), 1689);
        // Row 0 holds the values written in another form. Going to row 1 takes its fields over
        // once, and coming back shows them again before Close.
        ClickLine(programs, 1);
        ClickLine(programs, 0);
        // No question about overwriting is queued: rewriting "070" as 70 or "7,02" as "7,020" must
        // not pass for an edit.
        Press(d.get(), 1);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(Read(file), bytes);
    }
}

// The last line without its CR LF is read whole and written back with it.
TEST_F(Editor, LastLineWithoutLineEndIsReadWhole) {
    // Takes off the final CR LF. No box is expected, so the file has to be accepted, unlike one
    // that loses a further byte.
    Put(kAstra, Sample().chopped(2));
    auto d = Open<SAT_ProgDigitalDlg>();
    EXPECT_EQ(Lines(Find<QListWidget>(d.get(), 1116)),
              QStringList({QStringLiteral("HD Mux"), QStringLiteral("Paket 1")}));
    Press(d.get(), 1);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Read(kAstra), Sample());
}

// Follows one packet through the hexadecimal view, a change of standard and Close. The file keeps
// its ids in decimal whatever the view shows.
TEST_F(Editor, DigitalIdsInHexadecimalAndTheDvbS2Standard) {
    Put(kAstra, Sample());
    auto d = Open<SAT_ProgDigitalDlg>();
    auto* programs = Find<QListWidget>(d.get(), 1116);
    EXPECT_EQ(Lines(programs), QStringList({QStringLiteral("HD Mux"), QStringLiteral("Paket 1")}));
    programs->setCurrentRow(1);
    EXPECT_EQ(Find<QLineEdit>(d.get(), 1119)->text(), QStringLiteral("1025"));
    Click(d.get(), 1689);
    EXPECT_EQ(idFormatHex, 1);
    EXPECT_EQ(Find<QPushButton>(d.get(), 1689)->text(), QStringLiteral("hex.\n\nhex."));
    // 1025 is 0x0401, shown with four digits.
    EXPECT_EQ(Find<QLineEdit>(d.get(), 1119)->text(), QStringLiteral("0401"));
    // Typed in the hexadecimal view, so it is stored as 65535.
    Type(d.get(), 1120, QStringLiteral("FFFF"));
    Type(d.get(), 1119, QStringLiteral("xyz")); // no number: the stored id stays
    boxes_.Expect(QStringLiteral("Characters are not allowed"));

    Find<QRadioButton>(d.get(), 1148)->click(); // DVB-S2
    auto* codeRate = Find<QComboBox>(d.get(), 1107);
    // Choosing DVB-S2 sets the code rate to "auto" and locks the combo; "auto" is also what is
    // written to the file.
    EXPECT_EQ(codeRate->currentText(), QStringLiteral("auto"));
    EXPECT_FALSE(codeRate->isEnabled());
    Type(d.get(), 1009, QStringLiteral("Zweiter"));
    Click(d.get(), 1);

    const auto t = Parse(Read(kAstra));
    ASSERT_EQ(t->digitalCount(), 2);
    const DigitalSatProgram& p = t->digital[1]; // DVB-S2 entries come after the DVB-S ones
    EXPECT_STREQ(p.name, "Paket 1");
    EXPECT_EQ(p.standard, '2');
    EXPECT_STREQ(p.codeRate, "auto");
    EXPECT_STREQ(p.tsId, "1025");
    EXPECT_STREQ(p.onId, "65535");
    EXPECT_STREQ(p.streams[0], "Eins");
    EXPECT_STREQ(p.streams[1], "Zweiter");
    EXPECT_EQ(t->analogCount(), 2);
}

TEST_F(Editor, ImportedFolderIsEditedApart) {
    Put(QStringLiteral("BC_Import/Satelliten/Imp.sat"), AnalogFile(1));
    Put(kAstra, Sample());
    SAT_ProgAnalogDlg d;
    // Set before show(), which reads the folder it selects. Open() shows the dialog at once, so it
    // cannot be used here.
    d.imported = 1;
    d.show();
    EXPECT_EQ(Lines(d.findChild<QListWidget*>(QStringLiteral("1002"))), QStringList{QStringLiteral("Imp")});
    Type(&d, 1000, QStringLiteral("Changed"));
    Click(&d, 1);
    EXPECT_STREQ(Parse(Read(QStringLiteral("BC_Import/Satelliten/Imp.sat")))->analog[0].name, "Changed");
    // The satellite of the normal folder is neither listed nor touched by an editor of the
    // imported ones.
    EXPECT_EQ(Read(kAstra), Sample());
}

// BC_Import/Satelliten, or BC_Import, a link to a folder outside the data
// folder: the editor of the imported databases stores, renames and deletes
// nothing out there, and names the link each time.
TEST_F(Editor, ImportedFolderBehindALinkIsLeftAlone) {
    // Each action expects its boxes, the link's among them (`link` queues it).
    const struct {
        const char* what;
        std::function<void(SAT_ProgAnalogDlg&, const std::function<void()>& link)> act;
    } actions[] = {
        {"Close after an edit",
         [](SAT_ProgAnalogDlg& d, const std::function<void()>& link) {
             Type(&d, 1000, QStringLiteral("Changed"));
             link();
             Click(&d, 1);
         }},
        {"Rename",
         [this](SAT_ProgAnalogDlg& d, const std::function<void()>& link) {
             AnswerPrompt(QStringLiteral("Renamed"));
             link();
             Click(&d, 1004);
         }},
        {"Delete",
         [this](SAT_ProgAnalogDlg& d, const std::function<void()>& link) {
             boxes_.Expect(QStringLiteral("Delete the satellite 'Imp' ?"), platform::IDYES);
             link();
             Click(&d, 1005);
         }},
    };
    for (const char* linked : {"BC_Import/Satelliten", "BC_Import"}) {
        SCOPED_TRACE(linked);
        QTemporaryDir outside;
        // With BC_Import itself as the link, the outside folder needs its own Satelliten inside;
        // otherwise the outside folder stands for Satelliten directly.
        const bool whole = !QString::fromLatin1(linked).contains(u'/');
        const QString satellites = whole ? outside.filePath("Satelliten") : outside.path();
        ASSERT_TRUE(QDir().mkpath(satellites));
        QFile file(satellites + "/Imp.sat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AnalogFile(1));
        file.close();
        const QString link = PathOf(linked);
        // Creates what lies above the link: BC_Import in the first pass, nothing new in the
        // second.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(outside.path(), link));
        // Taken once before the actions and compared after each one, so a file stored, renamed or
        // deleted out there shows up under the action that did it.
        const std::string before = testing_support::FolderIdentities(outside.path());
        for (const auto& action : actions) {
            SCOPED_TRACE(action.what);
            // A new editor for each action, so that an edit left over from one cannot affect the
            // next.
            SAT_ProgAnalogDlg d;
            d.imported = 1;
            d.show();
            ASSERT_EQ(d.selectedSatellite(), QStringLiteral("Imp"));
            action.act(d, [&] {
                boxes_.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link),
                              platform::IDOK, QStringLiteral("File Error!"));
            });
            boxes_.Verify();
            EXPECT_EQ(testing_support::FolderIdentities(outside.path()), before);
        }
        // Removes the link and not its target. BC_Import must also be gone before the second pass,
        // which creates a link of that very name.
        QFile::remove(link);
        QDir(PathOf("BC_Import")).removeRecursively();
    }
}

} // namespace
