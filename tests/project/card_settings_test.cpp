/*
 * Checks how the favoured card types, the setup options and the project folder are saved to
 * Karten.cfg and read back. The values live in globals, and the file is looked for in
 * programDirectory, which each test points at its own temporary folder. Favourites are written in
 * table order, so the catalogue is sorted before a file image is compared byte for byte.
 */
#include "project/card_settings.h"

#include "project/card_catalogue.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace project;

namespace {

class CardSettingsTest : public ::testing::Test {
protected:
    // Everything the settings code reads or changes is global, so it is set to a known state here.
    // Sorting comes after the reset, which would undo it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        programDirectory = dir_.path();
        projectDirectory.clear();
        cardSetupOptions = 0;
        markerFilePresent = 0;
        ResetProject();
        ResetCardCatalogue();
        SortCardCatalogue();
    }
    void TearDown() override {
        ResetCardCatalogue();
        projectDirectory.clear();
        cardSetupOptions = 0;
        markerFilePresent = 0;
        ResetProject();
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing file fails a comparison with the
    // fixture.
    QByteArray Read(const QString& name) {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int FavouredCount() {
        int n = 0;
        for (const auto& row : cardCatalogue)
            n += row.favoured;
        return n;
    }
    QTemporaryDir dir_;
};

// Hand-made image: row 0, then the favourites in name order
// ("Analog 43-8" < "D-QAM 60" < "no card"), the options byte and the folder.
QByteArray FixtureFile() {
    // An entry is the type code, the subtype and CR LF; 0xFF 0xFF ends the list. Lengths are given
    // explicitly because a zero byte would cut a C string short.
    QByteArray b("[Kartentypen]\r\n");
    b += QByteArray("\x00\x00\r\n", 4);
    b += QByteArray("\x43\x38\r\n", 4);
    b += QByteArray("\x60\x00\r\n", 4);
    b += QByteArray("\x01\x00\r\n", 4);
    b += QByteArray("\xFF\xFF\r\n", 4);
    b += "[Kartensetup]\r\n";
    b += QByteArray("\x09\r\n", 3);
    b += "[Projektverzeichnis]\r\n";
    // The hex escape ends at 'n' only because that is no hex digit; a letter from a to f in its
    // place would be taken into the escape.
    b += "/home/anlage/Projekte \xC4nderung\r\n"; // 1252: A umlaut
    return b;
}

TEST_F(CardSettingsTest, WritesTheHandMadeImage) {
    // Row 0 is already favoured in the compiled table, so all marks are cleared to let the file
    // depend on the calls below alone.
    for (auto& row : cardCatalogue)
        row.favoured = 0;
    StoreFavouredFromCheckBox(0x00, 0, true);
    StoreFavouredFromCheckBox(0x01, 0, true);
    // Marked before 0x43 although the file lists it after, which shows that the order comes from
    // the table and not from the calls.
    StoreFavouredFromCheckBox(0x60, 0, true);
    StoreFavouredFromCheckBox(0x43, '8', true);
    cardSetupOptions = 0x09;
    projectDirectory = QString::fromUtf8("/home/anlage/Projekte \xC3\x84nderung");
    SaveCardFavourites();
    EXPECT_EQ(Read("Karten.cfg").toHex(' '), FixtureFile().toHex(' '));
}

TEST_F(CardSettingsTest, ReadsAndWritesBackByteForByte) {
    Write("Karten.cfg", FixtureFile());
    ReadCardSettings();
    EXPECT_EQ(FavouredCount(), 4);
    EXPECT_TRUE(IsCardTypeFavoured(0x43, '8'));
    EXPECT_FALSE(IsCardTypeFavoured(0x43, '6'));
    EXPECT_EQ(cardSetupOptions, 0x09);
    EXPECT_EQ(projectDirectory, QString::fromUtf8("/home/anlage/Projekte \xC3\x84nderung"));
    // Removed so that the last comparison sees a newly written file and not the fixture still
    // lying there.
    QFile::remove(dir_.filePath("Karten.cfg"));
    SaveCardFavourites();
    EXPECT_EQ(Read("Karten.cfg").toHex(' '), FixtureFile().toHex(' '));
}

TEST_F(CardSettingsTest, FallsBackToTheOlderFileName) {
    Write("orvan.ini", FixtureFile());
    ReadCardSettings();
    EXPECT_EQ(FavouredCount(), 4);
    EXPECT_EQ(cardSetupOptions, 0x09);
}

TEST_F(CardSettingsTest, PrefersKartenCfgOverTheOlderFile) {
    Write("orvan.ini", FixtureFile());
    // The two files are not merged: the options stay 0 although the older one holds 0x09.
    Write("Karten.cfg", QByteArray("[Kartentypen]\r\n\x60\x00\r\n\xFF\xFF\r\n", 23));
    ReadCardSettings();
    EXPECT_EQ(FavouredCount(), 2); // row 0 stays favoured from the compiled table
    EXPECT_TRUE(IsCardTypeFavoured(0x60, 0));
    EXPECT_EQ(cardSetupOptions, 0);
}

TEST_F(CardSettingsTest, DefaultsWithoutFileOrSection) {
    // The first pass has no file at all, the second one without a list of card types. In both,
    // each row but 0x40 and 0x41 becomes favoured, and the options byte 0x0F of the second file is
    // not taken over.
    for (const QByteArray& content : {QByteArray(), QByteArray("[Kartensetup]\r\n\x0F\r\n")}) {
        // The first pass leaves nearly all rows favoured, so the table has to be reset for the
        // second to prove anything.
        ResetCardCatalogue();
        cardSetupOptions = 0;
        QFile::remove(dir_.filePath("Karten.cfg"));
        if (!content.isEmpty()) Write("Karten.cfg", content);
        ReadCardSettings();
        EXPECT_EQ(FavouredCount(), kCardCatalogueRows - 2);
        EXPECT_FALSE(IsCardTypeFavoured(0x40, 0));
        EXPECT_FALSE(IsCardTypeFavoured(0x41, 0));
        EXPECT_TRUE(IsCardTypeFavoured(0x00, 0));
        EXPECT_EQ(cardSetupOptions, 0);
        EXPECT_TRUE(projectDirectory.isEmpty());
    }
}

TEST_F(CardSettingsTest, IgnoresUnknownPairsAndStopsAtTheEnd) {
    // 0x95 and 0x43 without subtype have no row; the list has no end marker
    // and its last entry is cut short.
    Write("Karten.cfg", QByteArray("[Kartentypen]\r\n\x95\x00\r\n\x43\x00\r\n\xF8\x00\r\n\xFA", 28));
    ReadCardSettings();
    // Row 0 and 0xF8. The lone 0xFA at the end has no subtype byte and is not taken as an entry.
    EXPECT_EQ(FavouredCount(), 2);
    EXPECT_TRUE(IsCardTypeFavoured(0xF8, 0));
    EXPECT_FALSE(IsCardTypeFavoured(0xFA, 0));
}

TEST_F(CardSettingsTest, BoundsTheProjectDirectory) {
    QByteArray b("[Kartentypen]\r\n\xFF\xFF\r\n[Projektverzeichnis]\r\n");
    b += QByteArray(400, 'x'); // no CR before the end of the file
    Write("Karten.cfg", b);
    ReadCardSettings();
    // The 400 characters are cut to one less than kMaxPath.
    EXPECT_EQ(projectDirectory, QString(kMaxPath - 1, 'x'));
}

TEST_F(CardSettingsTest, NotesTheMarkerFileWhateverItsCase) {
    Write("q8_VX12.DAT", "x");
    ReadCardSettings();
    EXPECT_EQ(markerFilePresent, 1);
}

TEST_F(CardSettingsTest, UnwritableFolderWritesNothingAndSaysNothing) {
    // The parent folder does not exist either, so the file cannot be created, and saving must not
    // create the folders.
    programDirectory = dir_.filePath("missing/folder");
    SaveCardFavourites();
    EXPECT_FALSE(QFile::exists(programDirectory + "/Karten.cfg"));
}

TEST_F(CardSettingsTest, CardsOfTheProjectLockTheirType) {
    // Only units 0 and 1 count as part of the project, so the card placed in unit 2 must not lock
    // its type.
    Header().unitCount = 2;
    Card(1, 7).cardType = 0xF8;
    Card(0, 2).cardType = 0x43;
    Card(0, 2).cardSubtype = '6';
    Card(0, 3).cardType = 0x4B;
    Card(0, 3).cardSubtype = '2';
    Card(2, 0).cardType = 0x60; // beyond unitCount
    EXPECT_TRUE(CardTypeInProject(0xF8, 0));
    EXPECT_TRUE(CardTypeInProject(0x43, '6'));
    EXPECT_FALSE(CardTypeInProject(0x43, '8'));
    EXPECT_TRUE(CardTypeInProject(0x4B, '2'));
    // For 0x4B a card of either subtype locks both, whereas 0x43 is compared with its subtype.
    EXPECT_TRUE(CardTypeInProject(0x4B, '8'));
    EXPECT_FALSE(CardTypeInProject(0x60, 0));
}

} // namespace
