// Output segments: the name dialog, the assignment matrix of a unit's cards,
// the unit overview's button, and the two project-file sections the dialogs
// fill, byte for byte.
#include "tests/unit/unit_fixture.h"

#include "project/card_settings.h"
#include "project/output_segments.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "unit/bereichsdefinition_dlg.h"
#include "unit/bereichszuordnung_dlg.h"
#include "widgets/clabel.h"

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

// ASSERT_TRUE returns from this helper only: a missing button is recorded as a failure and nothing
// is clicked, but the calling test runs on.
void Click(QWidget* parent, const QString& name) {
    auto* button = parent->findChild<QPushButton*>(name);
    ASSERT_TRUE(button) << name.toStdString();
    button->click();
}

// Byte 0 of an entry counts the segment numbers behind it, so the result is that byte plus the
// counted ones: 02 01 03 for segments 1 and 3, a single zero byte for an empty entry. Whatever
// lies behind the counted bytes is not compared.
QByteArray Entry(int unit, int slot) {
    const uint8_t* e = SegmentEntry(unit, slot);
    return QByteArray(reinterpret_cast<const char*>(e), 1 + e[0]);
}

// Clears the whole entry first, so that no numbers of a longer list stay behind the new count. The
// list may hold at most kSegmentEntrySize - 1 numbers, as the count takes one byte.
void SetEntry(int unit, int slot, std::initializer_list<uint8_t> segments) {
    uint8_t* e = SegmentEntry(unit, slot);
    std::memset(e, 0, kSegmentEntrySize);
    e[0] = uint8_t(segments.size());
    std::copy(segments.begin(), segments.end(), e + 1);
}

// With TRIMVO_RENDER_DIR set, the window is saved there as a picture.
void Render(QWidget& window) {
    const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (!dir.isEmpty()) window.grab().save(QDir(dir).filePath(window.objectName() + QStringLiteral(".png")));
}

// Runs each test with the option on and segments 1 and 3 named, which leaves segment 2 as an
// unnamed gap between them. The name array counts from 0, while the dialogs' accessors and the
// numbers inside the entries count from 1.
class OutputSegmentsTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        cardSetupOptions = kSetupOutputSegments;
        std::strcpy(g_project.segmentNames.names[0], "Default");
        std::strcpy(g_project.segmentNames.names[2], "Haus C");
    }
    // Fills a card of unit 0 and returns the record itself, so a test can go on to set single
    // bytes in it. The texts are copied unchecked and must fit their fields with the terminating
    // zero.
    CardRecord& Place(int slot, uint8_t type, const char* nameA = "", const char* label = "K 21") {
        CardRecord& card = Card(0, slot);
        card.cardType = type;
        std::strcpy(card.programNameA, nameA);
        std::strcpy(card.outputChannel, label);
        std::strcpy(card.outputChannelB, "K 22");
        return card;
    }
};

TEST_F(OutputSegmentsTest, NameDialogWritesCutNamesAndCancelKeepsThem) {
    {
        BereichsdefinitionDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Input of the output segments"));
        EXPECT_EQ(dialog.NameEdit(1)->text(), QStringLiteral("Default"));
        EXPECT_EQ(dialog.NameEdit(1)->accessibleName(), QStringLiteral("1."));
        dialog.NameEdit(2)->setText(QStringLiteral("Haus S\u00fcd"));
        // 35 characters meet a field of 31 bytes: 30 are kept and the last byte stays zero, as the
        // check of names[23] below expects.
        dialog.NameEdit(24)->setText(QString(35, QLatin1Char('x')));
        dialog.NameEdit(1)->clear();
        dialog.show();
        Render(dialog);
        Click(&dialog, QStringLiteral("closeButton"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Comparing all 31 bytes instead of the string shows that clearing "Default" leaves none of
    // its letters behind the terminator.
    EXPECT_EQ(QByteArray(g_project.segmentNames.names[0], 31), QByteArray(31, '\0'));
    // The umlaut is stored as the single byte FC. The literal is split because the d after it
    // would otherwise be read as another digit of the hexadecimal escape.
    EXPECT_EQ(QByteArray(g_project.segmentNames.names[1], 31), QByteArray("Haus S\xFC"
                                                                          "d")
                                                                   .leftJustified(31, '\0'));
    EXPECT_EQ(QByteArray(g_project.segmentNames.names[23], 31), QByteArray(30, 'x') + '\0');
    EXPECT_STREQ(g_project.segmentNames.names[2], "Haus C");

    BereichsdefinitionDlg dialog;
    dialog.NameEdit(3)->setText(QStringLiteral("changed"));
    dialog.reject();
    EXPECT_STREQ(g_project.segmentNames.names[2], "Haus C");
}

// The card texts of the column heads, and the matrix from the unit's entries.
TEST_F(OutputSegmentsTest, AssignmentDialogShowsCardsAndSegments) {
    CardRecord& twin = Place(0, 0x70, "Bouquet");
    // With 0x10 in byte 835 the second channel reads "no HF" while the first keeps its "K 21". The
    // card in slot 1 has the bit in byte 29 as well and reads "no HF" twice.
    twin.bytes()[835] = 0x10;
    std::strcpy(twin.programNameB, "Second");
    CardRecord& dark = Place(1, 0x58, "ARD");
    dark.bytes()[29] = dark.bytes()[835] = 0x10;
    // The eight marks lie four bytes apart, at 286, 290 and so on up to 314. With 0x80 in every
    // one of them the head reads "no HF".
    CardRecord& fm = Place(2, 0x80);
    for (int k = 0; k < 8; ++k)
        fm.bytes()[286 + 4 * k] = 0x80;
    CardRecord& four = Place(3, 0xA2); // four programs, all off; the bytes behind them are no programs
    for (int k = 0; k < 4; ++k)
        four.bytes()[286 + 4 * k] = 0x80;
    Place(4, 0x81);
    // For this type the first name comes from byte 852 and not from programNameA: the head expects
    // "Stream A" although programNameA holds "Package".
    CardRecord& converter = Place(5, 0xD1, "Package");
    std::strcpy(reinterpret_cast<char*>(converter.bytes() + 852), "Stream A");
    std::strcpy(converter.programNameB, "Package B");
    // A single mark is not enough for "no HF": the other programs are still on, so this head reads
    // "FM".
    CardRecord& oneOn = Place(6, 0x82);
    oneOn.bytes()[286] = 0x80;
    SetEntry(0, 0, {1, 3});
    SetEntry(0, 7, {2}); // an undefined segment: its box is hidden

    BereichszuordnungDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Assignment of the output segments"));
    const struct {
        int slot;
        const char* nameA;
        const char* nameB;
        const char* channels;
    } heads[] = {
        {0, "Bouquet", "Second", "K 21 | no HF"},
        {1, "ARD", "", "no HF | no HF"},
        {2, "", "", "no HF"},
        {3, "", "", "no HF"},
        {4, "", "", "ASI"},
        {5, "Stream A", "Package B", "K 21 | K 22"},
        {6, "", "", "FM"},
        {7, "", "", ""},
    };
    for (const auto& h : heads) {
        EXPECT_EQ(dialog.NameALabel(h.slot)->text(), QString::fromLatin1(h.nameA)) << h.slot;
        EXPECT_EQ(dialog.NameBLabel(h.slot)->text(), QString::fromLatin1(h.nameB)) << h.slot;
        EXPECT_EQ(dialog.ChannelLabel(h.slot)->text(), QString::fromLatin1(h.channels)) << h.slot;
    }
    EXPECT_EQ(dialog.RowLabel(1)->text(), QStringLiteral("Default"));
    EXPECT_EQ(dialog.RowLabel(2)->text(), QString());
    dialog.show();
    Render(dialog);
    for (int segment = 1; segment <= 24; ++segment)
        for (int slot = 0; slot < 8; ++slot) {
            const bool defined = segment == 1 || segment == 3;
            EXPECT_EQ(!dialog.Box(segment, slot)->isHidden(), defined) << segment << "/" << slot;
            // In slot 0 exactly the named segments 1 and 3 are assigned, so "defined" serves as
            // the expectation there too. Segment 2 in slot 7 must be checked although its box is
            // hidden: loading an entry does not depend on the segment having a name.
            EXPECT_EQ(dialog.Box(segment, slot)->isChecked(),
                      slot == 0 ? defined : segment == 2 && slot == 7);
        }
}

// OK refuses while a card has no segment, but keeps what it wrote; "inv."
// fills columns, also that of an empty slot.
TEST_F(OutputSegmentsTest, OkWritesEntriesAndRefusesCardsWithoutSegment) {
    // Slot 2 gets a card without an entry, which is what OK refuses. Slot 1 gets an entry without
    // a card, which OK stores without complaint.
    Place(0, 0x70);
    Place(2, 0x40);
    SetEntry(0, 0, {3});
    SetEntry(0, 1, {1});
    SetEntry(1, 0, {1}); // another unit is left alone

    BereichszuordnungDlg dialog;
    // open() shows the dialog and returns at once, so the test can click its buttons and see
    // whether it stays visible after a refused OK.
    dialog.open();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Please assign every card at least a output segment!"), platform::IDOK,
                     QStringLiteral("Information"));
        Click(&dialog, QStringLiteral("okButton"));
        boxes.Verify();
        // The flags can carry more than the icon, so the icon bits are masked out before the
        // comparison.
        EXPECT_EQ(boxes.Shown()[0].flags & platform::MB_ICONMASK, unsigned(platform::MB_ICONINFORMATION));
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Entry(0, 0), QByteArray("\x01\x03", 2));
    EXPECT_EQ(Entry(0, 1), QByteArray("\x01\x01", 2));
    EXPECT_EQ(Entry(0, 2), QByteArray(1, '\0'));

    // The button names count columns from 1, so invert3 belongs to slot 2. With only segments 1
    // and 3 named, an empty column ends as {1, 3} and a column holding {3} ends as {1}.
    Click(&dialog, QStringLiteral("invert3")); // slot 2: segments 1 and 3
    Click(&dialog, QStringLiteral("invert1")); // slot 0: 3 off, 1 on
    Click(&dialog, QStringLiteral("invert8")); // the empty slot 7
    Click(&dialog, QStringLiteral("invert2")); // the empty slot 1 swaps segment 1 for 3
    Click(&dialog, QStringLiteral("okButton"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());

    // All eight entries of the unit are compared in full, so the slots not touched here and the
    // bytes behind each list must be zero too.
    QByteArray expected(8 * kSegmentEntrySize, '\0');
    expected.replace(0, 2, QByteArray("\x01\x01", 2));
    expected.replace(1 * kSegmentEntrySize, 2, QByteArray("\x01\x03", 2));
    expected.replace(2 * kSegmentEntrySize, 3, QByteArray("\x02\x01\x03", 3));
    expected.replace(7 * kSegmentEntrySize, 3, QByteArray("\x02\x01\x03", 3));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(SegmentEntry(0, 0)), 8 * kSegmentEntrySize), expected);
    EXPECT_EQ(Entry(1, 0), QByteArray("\x01\x01", 2));
}

// A segment whose name is cleared keeps its entries until the next OK, where
// its hidden box no longer counts.
TEST_F(OutputSegmentsTest, ClearedSegmentNameLeavesTheCardUnassigned) {
    Place(0, 0x70);
    SetEntry(0, 0, {3});
    BereichszuordnungDlg dialog;
    dialog.open();
    testing_support::ModalDialogs modals;
    // The handler has to be registered before the click, because the name dialog is opened and
    // closed within it: the checks right after the click already look at the result.
    modals.Expect(QStringLiteral("dialog261"), [](QDialog* names) {
        auto* edit = names->findChild<QLineEdit*>(QStringLiteral("segmentName3"));
        ASSERT_TRUE(edit);
        edit->clear();
        Click(names, QStringLiteral("closeButton"));
    });
    Click(&dialog, QStringLiteral("editSegments"));
    EXPECT_EQ(g_project.segmentNames.names[2][0], '\0');
    EXPECT_TRUE(dialog.Box(3, 0)->isHidden());
    EXPECT_EQ(dialog.RowLabel(3)->text(), QString());
    EXPECT_EQ(Entry(0, 0), QByteArray("\x01\x03", 2));

    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Please assign every card at least a output segment!"));
    Click(&dialog, QStringLiteral("okButton"));
    boxes.Verify();
    // OK writes the entries before it refuses, so the old {3} is gone even though the dialog stays
    // open.
    EXPECT_EQ(Entry(0, 0), QByteArray(1, '\0'));
    dialog.reject();
}

// The segment row under the mouse pointer is shown bold.
TEST_F(OutputSegmentsTest, RowUnderThePointerIsBold) {
    BereichszuordnungDlg dialog;
    dialog.show();
    // Collects every bold row, so a row that stayed bold after the pointer had left it would fail
    // the comparison as well.
    auto boldRows = [&] {
        QList<int> rows;
        for (int segment = 1; segment <= 24; ++segment)
            if (dialog.RowLabel(segment)->font().bold()) rows << segment;
        return rows;
    };
    QCursor::setPos(dialog.Box(3, 5)->mapToGlobal(QPoint(4, 4)));
    // Called directly, so that the check does not have to wait for the timer.
    dialog.OnTimer();
    EXPECT_EQ(boldRows(), QList<int>{3});
    // Another column than before: the row alone decides which label turns bold.
    QCursor::setPos(dialog.Box(1, 0)->mapToGlobal(QPoint(2, 11)));
    dialog.OnTimer();
    EXPECT_EQ(boldRows(), QList<int>{1});
    QCursor::setPos(dialog.mapToGlobal(QPoint(5, dialog.height() - 5))); // below the matrix
    dialog.OnTimer();
    EXPECT_EQ(boldRows(), QList<int>{});
}

// With no segment named there is no box to tick, so a card cannot be assigned and OK has to
// refuse.
TEST_F(OutputSegmentsTest, AllNamesEmptyHidesEveryBox) {
    std::memset(&g_project.segmentNames, 0, sizeof g_project.segmentNames);
    Place(4, 0x70);
    BereichszuordnungDlg dialog;
    for (int segment = 1; segment <= 24; ++segment)
        EXPECT_TRUE(dialog.Box(segment, 4)->isHidden());
    dialog.open();
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Please assign every card at least a output segment!"));
    Click(&dialog, QStringLiteral("okButton"));
    boxes.Verify();
    dialog.reject();
}

// The unit overview's button runs the assignment for the shown unit; the
// channel overview checks again and the project counts as changed.
TEST_F(OutputSegmentsTest, UnitOverviewButtonRunsTheAssignment) {
    // Removes the names from SetUp, so that the "Default" found below can only come from
    // displaying the unit.
    std::memset(&g_project.segmentNames, 0, sizeof g_project.segmentNames);
    PlanUnits(2, kUnitTypeQ8);
    currentUnit = 1;
    auto* button = Window().findChild<QPushButton*>(QStringLiteral("1111"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_STREQ(g_project.segmentNames.names[0], "Default"); // the first display names segment 1
    Render(Window());
    // The first display also assigns segment 1, even to slot 2, which holds no card.
    EXPECT_EQ(Entry(1, 2), QByteArray("\x01\x01", 2));

    int changes = 0;
    QObject::connect(&Window(), &Q_SystemDlg::projectChanged, [&] { ++changes; });
    // Set to zero so that the 1 expected after the click can only come from the button. Cancelling
    // the assignment still requests the check, but it does not count as a change to the project.
    frequencyCheckPending = 0;
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog262"), [](QDialog* assignment) {
        EXPECT_EQ(assignment->objectName(), QStringLiteral("dialog262"));
        Click(assignment, QStringLiteral("cancelButton"));
    });
    button->click();
    EXPECT_EQ(frequencyCheckPending, 1);
    EXPECT_EQ(changes, 0);

    // The column held only segment 1, so inverting it leaves an empty entry. OK accepts that
    // because the slot has no card, and unit 0 keeps its own entry for the same slot.
    modals.Expect(QStringLiteral("dialog262"), [](QDialog* assignment) {
        Click(assignment, QStringLiteral("invert3")); // slot 2 holds no card
        Click(assignment, QStringLiteral("okButton"));
    });
    button->click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Entry(1, 2), QByteArray(1, '\0'));
    EXPECT_EQ(Entry(0, 2), QByteArray("\x01\x01", 2));

    cardSetupOptions = 0;
    // The unit is shown again so that the button takes up the cleared option.
    Window().ShowUnit();
    EXPECT_TRUE(button->isHidden());
}

// What the dialogs store goes into the two sections of the project file, laid
// out by hand here, and comes back from it.
TEST_F(OutputSegmentsTest, SectionsByteForByteThroughTheDialogs) {
    std::memset(&g_project.segmentNames, 0, sizeof g_project.segmentNames);
    {
        BereichsdefinitionDlg names;
        names.NameEdit(1)->setText(QStringLiteral("Nord"));
        names.NameEdit(24)->setText(QStringLiteral("S\u00fcd"));
        Click(&names, QStringLiteral("closeButton"));
    }
    Place(0, 0x70);
    Place(1, 0x40);
    {
        BereichszuordnungDlg assignment;
        assignment.Box(24, 0)->setChecked(true);
        assignment.Box(1, 1)->setChecked(true);
        assignment.Box(24, 1)->setChecked(true);
        Click(&assignment, QStringLiteral("okButton"));
        ASSERT_EQ(assignment.result(), QDialog::Accepted);
    }

    QByteArray expected = "\r\n[Netzsegmentnamen]\r\n";
    // The number of names, 0x18 = 24, as four bytes with the lowest first.
    expected += QByteArray("\x18\0\0\0", 4);
    for (int i = 1; i <= 24; ++i) {
        const QByteArray name = i == 1    ? "Nord"
                                : i == 24 ? "S\xFC"
                                            "d"
                                          : "";
        // Each name takes 33 bytes: CR LF and then 31 bytes padded with zeros. Unnamed segments
        // are written too, so the 24 names fill 792 bytes.
        expected += "\r\n" + name.leftJustified(31, '\0');
    }
    expected += "\r\n[Netzsegmentzuordnung]\r\n";
    // 6560 bytes are 160 entries of 41 bytes, so the entry of slot 1 begins at offset 41. Slot 0
    // holds one segment, 0x18 = 24; slot 1 holds two, 1 and 24.
    QByteArray table(6560, '\0');
    table.replace(0, 2, QByteArray("\x01\x18", 2));
    table.replace(41, 3, QByteArray("\x02\x01\x18", 3));
    expected += table;
    // The heading that follows is part of the comparison, so surplus bytes after the table would
    // be noticed.
    expected += "\r\n[SW-Informationen]\r\n";

    const QString path = QDir(programDir_.path()).filePath(QStringLiteral("segments.w16"));
    projectPath = path;
    ASSERT_EQ(SaveProjectFile(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    const qsizetype at = saved.indexOf("\r\n[Netzsegmentnamen]\r\n");
    ASSERT_GE(at, 0);
    EXPECT_EQ(saved.mid(at, expected.size()), expected);

    // With the project reset and the option cleared before loading, the option found on afterwards
    // has to come from the file.
    ResetProject();
    cardSetupOptions = 0;
    ASSERT_EQ(LoadProjectFile(path), 1);
    EXPECT_TRUE(OutputSegmentsEnabled());
    EXPECT_STREQ(g_project.segmentNames.names[23], "S\xFC"
                                                   "d");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&g_project.segmentAssignment), 6560), table);

    // Without the option the sections are not written.
    cardSetupOptions = 0;
    ASSERT_EQ(SaveProjectFile(), 1);
    // The earlier readAll() left this file at its end, so it is closed and opened again to read
    // the newly saved contents from the start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().indexOf("[Netzsegment"), -1);
}

} // namespace
} // namespace unit_test
