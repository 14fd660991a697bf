/*
 * Drives the card type selection dialog and the two dialogs opened from it, and checks the results
 * in the favoured flags, the setup options and Karten.cfg. The dialogs work on global project,
 * catalogue and option state, so the fixture resets it around each test and points the program
 * directory at a temporary folder. Accepting a sub-dialog changes the values in memory, while the
 * file is written only when the main dialog is closed with its button "1".
 */
#include "app/kartenarchivauswahl_dlg.h"
#include "app/kartenauswahl_dlg.h"
#include "app/kartenfunktionen_dlg.h"

#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace project;

namespace {

class CardFavouritesDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ASSERT_TRUE(dir_.isValid());
        programDirectory = dir_.path();
        ResetProject();
        ResetCardCatalogue();
        SortCardCatalogue();
        cardSetupOptions = 0;
    }
    // Verify comes first so that a sub-dialog a test expected but never opened is reported; the
    // resets then keep favoured flags and cards from reaching the next test in the same process.
    void TearDown() override {
        modals_.Verify();
        ResetCardCatalogue();
        ResetProject();
        cardSetupOptions = 0;
    }
    QTemporaryDir dir_;
    testing_support::ModalDialogs modals_;
};

TEST_F(CardFavouritesDlgTest, BoxesShowFavouredAndLockTypesInUse) {
    StoreFavouredFromCheckBox(0xF8, 0, true);
    Header().unitCount = 1;
    Card(0, 4).cardType = 0x60; // in the archive dialog
    Card(0, 1).cardType = 0xFA;
    KartenauswahlDlg dlg;
    // A child of an unshown window is never visible, so without this the isVisible checks below
    // would pass for any box.
    dlg.show();
    // findChildren ignores visibility, so the hidden boxes are part of this count.
    EXPECT_EQ(dlg.findChildren<QCheckBox*>().size(), 81);
    EXPECT_TRUE(dlg.Box(1461)->isChecked()); // 0xF8
    EXPECT_FALSE(dlg.Box(1474)->isChecked());
    EXPECT_FALSE(dlg.Box(1475)->isEnabled()); // 0xFA in use
    EXPECT_TRUE(dlg.Box(1461)->isEnabled());
    EXPECT_EQ(dlg.Box(1461)->text(), CardTypeName(0xF8, 0));
    for (int hidden : {1485, 1494, 1504, 1509})
        EXPECT_FALSE(dlg.Box(hidden)->isVisible()) << hidden;
}

TEST_F(CardFavouritesDlgTest, CloseStoresTheBoxesAndWritesTheFile) {
    currentUnit = 3;
    currentSlot = 2;
    KartenauswahlDlg dlg;
    dlg.show();
    // Moved away while the dialog is open, so that finding 3 again after the close proves the
    // dialog put it back.
    currentUnit = 0;
    dlg.Box(1461)->click();          // 0xF8 on
    dlg.Box(1494)->setChecked(true); // 0x95 has no row: nothing happens
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_TRUE(IsCardTypeFavoured(0xF8, 0));
    EXPECT_EQ(currentUnit, 3);
    EXPECT_EQ(currentSlot, 2);
    QFile file(dir_.filePath("Karten.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 15 bytes of heading line, then two 4-byte records of type, subtype and CR LF, make 23. The
    // length is explicit because the zero bytes would otherwise end the literal.
    EXPECT_EQ(file.readAll().left(23), QByteArray("[Kartentypen]\r\n\0\0\r\n\xF8\0\r\n", 23));
}

TEST_F(CardFavouritesDlgTest, EscapeLeavesTheFlags) {
    KartenauswahlDlg dlg;
    dlg.show();
    dlg.Box(1461)->click();
    dlg.reject();
    EXPECT_FALSE(IsCardTypeFavoured(0xF8, 0));
    EXPECT_FALSE(QFile::exists(dir_.filePath("Karten.cfg")));
}

TEST_F(CardFavouritesDlgTest, ArchiveAndFunctionsAreSavedWithTheSelection) {
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x4B;
    Card(0, 0).cardSubtype = '8';
    KartenauswahlDlg dlg;
    dlg.show();
    // Registered before the click, since the click does not return until the modal dialog has been
    // answered.
    modals_.Expect("dialog278", [](QDialog* archive) {
        // Either 0x4B subtype locks both boxes; 0x43 boxes are told apart.
        EXPECT_FALSE(archive->findChild<QCheckBox*>("1411")->isEnabled());
        EXPECT_FALSE(archive->findChild<QCheckBox*>("1412")->isEnabled());
        archive->findChild<QCheckBox*>("1402")->click(); // 0x43 '8'
        archive->findChild<QPushButton*>("1")->click();
    });
    dlg.findChild<QPushButton*>("1398")->click();
    EXPECT_TRUE(IsCardTypeFavoured(0x43, '8'));
    EXPECT_FALSE(IsCardTypeFavoured(0x43, '6'));
    EXPECT_FALSE(QFile::exists(dir_.filePath("Karten.cfg")));

    cardSetupOptions = 0xF2; // bits beyond the four boxes are dropped
    modals_.Expect("dialog215", [](QDialog* functions) {
        EXPECT_TRUE(functions->findChild<QCheckBox*>("1658")->isChecked());
        EXPECT_FALSE(functions->findChild<QCheckBox*>("1657")->isChecked());
        functions->findChild<QCheckBox*>("1660")->click();
        functions->findChild<QPushButton*>("1")->click();
    });
    dlg.findChild<QPushButton*>("1397")->click();
    // Of 0xF2 the low four bits leave 0x02 (box 1658); ticking 1660 adds 0x08, which gives 0x0A.
    EXPECT_EQ(cardSetupOptions, 0x0A);

    dlg.findChild<QPushButton*>("1")->click();
    QFile file(dir_.filePath("Karten.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(QByteArray("\x43\x38\r\n", 4)));
    // The options are stored as one raw byte, not as digits; here it happens to equal a line feed.
    EXPECT_TRUE(bytes.contains(QByteArray("[Kartensetup]\r\n\x0A\r\n")));
}

} // namespace
