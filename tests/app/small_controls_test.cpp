/*
 * Exercises four small widgets through their public fields and child controls: a text prompt, an
 * interface chooser, a clickable label and a coloured tree. The two dialogs get their fields
 * filled before they appear, are driven through children found by object name, and hand the result
 * back in the same fields once button "1" is clicked. Label and tree are checked by the pixels
 * they paint, and link clicks by URL handlers that record instead of opening. The fixture holds
 * the script for modal dialogs and verifies it after each test.
 */
#include "app/seri_portdlg.h"
#include "widgets/clabel.h"
#include "widgets/texteingabe_dlg.h"
#include "widgets/tree_ctrl_color.h"

#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class SmallControlsTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::EnsureQApplication(); }
    void TearDown() override { modals_.Verify(); }

    testing_support::ModalDialogs modals_;
};

TEST_F(SmallControlsTest, TextInputTakesPromptTitleAndCallersLimit) {
    TexteingabeDlg dlg(15);
    dlg.promptText = "Name of the entry:";
    dlg.title = "New entry";
    dlg.enteredText = "Astra 19,2 Ost und West";
    // Scripted before exec(), which blocks in its own event loop until the callback's click on "1"
    // ends it.
    modals_.Expect("dialog136", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "New entry");
        EXPECT_EQ(d->findChild<QLabel*>("1101")->text(), "Name of the entry:");
        auto* edit = d->findChild<QLineEdit*>("1102");
        // The limit of 15 applies to the preset text too: "Astra 19,2 Ost " is 15 characters with
        // its trailing blank.
        EXPECT_EQ(edit->text(), "Astra 19,2 Ost ");
        EXPECT_EQ(edit->accessibleName(), "Name of the entry");
        edit->clear();
        // insert() takes the path of typed input, so a refused character leaves the cleared field
        // empty.
        edit->insert(QString::fromUtf8("\xE4\xB8\xAD")); // Windows-1252 has no place for it
        EXPECT_TRUE(edit->text().isEmpty());
        // Too long again: the cut at 15 leaves "Hotbird 13 Ost-", which is what the caller reads
        // back after exec().
        edit->setText("Hotbird 13 Ost-Sued-Nord");
        d->findChild<QPushButton*>("1")->click();
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.enteredText, "Hotbird 13 Ost-");
}

TEST_F(SmallControlsTest, InterfaceChoiceDisablesThePortsForUsb) {
    Seri_Portdlg dlg;
    dlg.comPort = 7;
    dlg.show();
    auto* ports = dlg.findChild<QComboBox*>("1644");
    auto* usb = dlg.findChild<QCheckBox*>("1773");
    EXPECT_EQ(ports->count(), 50);
    EXPECT_EQ(ports->currentText(), "COM 7");
    EXPECT_TRUE(ports->isEnabled());
    usb->click();
    EXPECT_FALSE(ports->isEnabled());
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dlg.useUsb, 1);
    // The disabled list still delivers its port, so choosing USB does not lose the earlier COM
    // choice.
    EXPECT_EQ(dlg.comPort, 7);

    Seri_Portdlg usbFirst;
    usbFirst.useUsb = 1;
    usbFirst.comPort = 50;
    usbFirst.show();
    EXPECT_FALSE(usbFirst.findChild<QComboBox*>("1644")->isEnabled());
    usbFirst.findChild<QCheckBox*>("1773")->click();
    // The index is the port number less one, so index 1 gives COM 2.
    usbFirst.findChild<QComboBox*>("1644")->setCurrentIndex(1);
    usbFirst.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(usbFirst.useUsb, 0);
    EXPECT_EQ(usbFirst.comPort, 2);
}

TEST_F(SmallControlsTest, LabelLinksOpenOnlyWebAndMailAddresses) {
    struct Case {
        const char* text;
        bool opens;
    } cases[] = {
        {"https://www.example.org/support", true},
        {"http://10.0.0.5/", true},
        {"mailto:service@example.org", true},
        {"file:///usr/bin/xterm", false},
        {"/usr/bin/xterm", false},
        {"setup.exe", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLabel::LinkTarget(c.text).isValid(), c.opens) << c.text;
}

// Stands in for the desktop's URL opener. QDesktopServices calls the slot by its name, so the
// class needs Q_OBJECT, and the .moc include at the end of the file supplies its meta-object.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(SmallControlsTest, OnlyNotifyingLabelsActOnClicks) {
    UrlCatcher catcher;
    // "file" is caught as well, so a wrongly opened path would show up in the list instead of
    // starting a program.
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    // sendEvent delivers at once, so the labels need not be shown; the press alone counts, no
    // release follows.
    auto click = [](CLabel& label) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &press);
    };
    CLabel plain("https://www.example.org");
    click(plain);
    CLabel link("https://www.example.org");
    link.SetNotify(true);
    click(link);
    CLabel file("/etc/passwd");
    file.SetNotify(true);
    click(file);
    // The handlers apply to the whole process, so they come off before the ASSERT, which leaves
    // the test at once when it fails.
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://www.example.org"));
}

TEST_F(SmallControlsTest, LabelBackgroundShowsAtTheNextRepaint) {
    // Blank text keeps glyphs off the sampled pixel (1, 1), so it shows the background alone.
    CLabel label("  ");
    label.resize(40, 16);
    label.SetBackgroundColor(Qt::red);
    EXPECT_EQ(label.grab().toImage().pixelColor(1, 1), QColor(Qt::red));
    label.SetBackgroundColor(Qt::blue);
    EXPECT_EQ(label.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
    label.SetTextColor(Qt::green);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::green));
    label.SetBold(true);
    EXPECT_EQ(label.font().weight(), QFont::Bold);
    label.SetUnderline(true);
    EXPECT_TRUE(label.font().underline());
}

// Counts the pixels of one colour in an item's row.
int PixelsOfColour(CTreeCtrlColor& tree, QTreeWidgetItem* item, const QColor& colour) {
    // visualItemRect answers in viewport coordinates, so the viewport is grabbed rather than the
    // whole tree. Points and image pixels coincide at a device pixel ratio of 1.
    const QImage image = tree.viewport()->grab().toImage();
    const QRect row = tree.visualItemRect(item);
    int n = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(SmallControlsTest, TreeItemsKeepTheirColourUnlessSelected) {
    CTreeCtrlColor tree;
    tree.resize(300, 200);
    auto* coloured = new QTreeWidgetItem(&tree, {"Programm 1 HD"});
    auto* plain = new QTreeWidgetItem(&tree, {"Programm 2 HD"});
    tree.show();
    const QColor red(255, 0, 0);
    tree.SetItemColor(coloured, red);
    tree.SetItemBold(coloured, true);
    // Only exact matches count, and smoothed glyph edges blend with the background, so the test
    // asks for a few pure red pixels rather than a fixed number.
    EXPECT_GT(PixelsOfColour(tree, coloured, red), 5);
    EXPECT_EQ(PixelsOfColour(tree, plain, red), 0);
    EXPECT_TRUE(tree.ItemBold(coloured));
    tree.SetItemFont(coloured, QFont("DejaVu Sans", 14));
    EXPECT_EQ(tree.ItemColor(coloured), red); // the font keeps the colour
    coloured->setSelected(true);
    EXPECT_EQ(PixelsOfColour(tree, coloured, red), 0);
}

} // namespace

#include "small_controls_test.moc"
