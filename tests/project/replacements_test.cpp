// The controller's replacement list applied to and taken out of the card records.
#include "project/replacements.h"

#include "project/project_record.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

class Replacements : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProject();
        programDirectory = dir_.path();
        Header().unitCount = 2;
        Header().busAddress[0] = 1;
        Header().busAddress[1] = 5;
        Unit(0).unitType = kUnitTypeQ8;
        Unit(1).unitType = kUnitTypeQ8;
        replacementsApplied = 0;
    }
    void WriteList(const QByteArray& text) {
        QDir().mkpath(dir_.path() + "/BC_Import/tmp");
        QFile file(dir_.path() + "/BC_Import/tmp/replace_status.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(Replacements, SpareTakesTheFailedCardAndRevertMarksItOff) {
    CardRecord& failed = Card(0, 1);
    failed.cardType = 0x20;
    failed.bytes()[29] = 0x01;
    failed.bytes()[835] = 0x10; // channel B was off before
    failed.bytes()[100] = 0xAB; // a parameter
    failed.bytes()[396] = 26;   // the spare's count comes with the copy
    Card(1, 2).cardType = 0x20;
    WriteList("Card,1,2,5,3\r\n");

    ApplyReplaceStatusFile();
    EXPECT_EQ(replacementsApplied, 1);
    EXPECT_EQ(failed.bytes()[29], 0x11);
    EXPECT_EQ(failed.bytes()[835], 0x10);
    const CardRecord& spare = Card(1, 2);
    EXPECT_EQ(spare.bytes()[100], 0xAB);
    EXPECT_EQ(spare.bytes()[29], 0x41);  // a spare, on
    EXPECT_EQ(spare.bytes()[835], 0x50); // a spare, off as the failed channel was
    EXPECT_EQ(spare.bytes()[396], 29);
    EXPECT_EQ(Marks(0, 1).replacedByPartner, 1);
    EXPECT_EQ(Marks(0, 1).partnerUnit, 1);
    EXPECT_EQ(Marks(0, 1).partnerSlot, 2);
    EXPECT_EQ(Marks(1, 2).replacingPartner, 1);
    EXPECT_EQ(Marks(1, 2).partnerSlot, 1);

    RevertReplacements();
    EXPECT_EQ(replacementsApplied, 0);
    EXPECT_EQ(failed.bytes()[29], 0x01);
    EXPECT_EQ(failed.bytes()[835], 0x10);
    EXPECT_EQ(spare.bytes()[29], 0x51); // keeps the copy, output off
    EXPECT_EQ(spare.bytes()[100], 0xAB);
    EXPECT_EQ(Marks(0, 1).replacedByPartner, 0);
    EXPECT_EQ(Marks(1, 2).replacingPartner, 0);
}

TEST_F(Replacements, FmProgramFlagsCarryTheirOffState) {
    CardRecord& failed = Card(0, 0);
    failed.cardType = 0x80;
    failed.bytes()[286 + 4 * 3] = 0x80; // program 3 was off
    failed.bytes()[29] = 0x40;          // itself a spare already
    failed.bytes()[396] = 10;
    WriteList("Card,1,1,1,6\n");
    ApplyReplaceStatusFile();
    const CardRecord& spare = Card(0, 5);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(spare.bytes()[286 + 4 * k] & 0x80, k == 3 ? 0x80 : 0) << k;
    EXPECT_EQ(spare.bytes()[34] & 0x80, 0);
    EXPECT_EQ(failed.bytes()[34] & 0x80, 0x80);
    EXPECT_EQ(spare.bytes()[396], 10); // a spare replacing a spare is not counted again
    RevertReplacements();
    EXPECT_EQ(failed.bytes()[286 + 4 * 3], 0x80);
    EXPECT_EQ(failed.bytes()[286], 0x00);
}

TEST_F(Replacements, LinesThatNameNoCardOfTheProjectAreSkipped) {
    const QByteArray before(reinterpret_cast<const char*>(g_project.units), sizeof g_project.units);
    WriteList("Note,1,1,5,1\n"
              "Card,9,1,5,1\n" // no unit at address 9
              "Card,1,0,5,1\n" // slot 0
              "Card,1,9,5,1\n" // slot 9
              "Card,1,x,5,1\n" // not a number
              "Card,1,1,5\n"   // a field short
              "Card,5,1,99999999999,1\n");
    ApplyReplaceStatusFile();
    EXPECT_EQ(replacementsApplied, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(g_project.units), sizeof g_project.units), before);
}

TEST_F(Replacements, MissingListChangesNothingAndRevertSeesOnlyTheUnitsSlots) {
    ApplyReplaceStatusFile();
    EXPECT_EQ(replacementsApplied, 0);
    Unit(0).unitType = kUnitTypeP1;
    Marks(0, 0).replacingPartner = 1;
    Marks(0, 3).replacingPartner = 1;
    RevertReplacements();
    EXPECT_EQ(Card(0, 0).bytes()[29], 0x10);
    EXPECT_EQ(Marks(0, 3).replacingPartner, 1); // a one-slot unit has no slot 4
    EXPECT_EQ(Card(0, 3).bytes()[29], 0);
}

} // namespace
