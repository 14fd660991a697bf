// The records a card dialog returns to on Cancel take what the device link
// notes of that card while the dialog listens, byte for byte (bit for bit
// where the card told some bits of a byte), and nothing else: not another card's exchange, not a note made
// while no dialog listened, not a run that lies outside the record, not a write the card never took.
#include "cards/card_dialogs.h"
#include "project/exchange_journal.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace project;

namespace {

class KeptRecords : public testing::Test {
protected:
    void SetUp() override {
        ResetProject();
        Card(2, 3).bytes()[10] = 0x11;
        Card(2, 3).bytes()[11] = 0x22;
        Extended(2, 3).bytes()[72] = 0x33;
    }
    void TearDown() override {
        cards::SetOpenDialogRecords(nullptr);
        ResetProject();
    }
    // The dialog's edits: every byte of both records of unit 3, slot 4 and
    // of its neighbour in slot 5 changes.
    static void EditAll() {
        for (int slot : {3, 4})
            for (std::size_t i = 0; i < sizeof(CardRecord); ++i)
                Card(2, slot).bytes()[i] ^= 0xFF;
        Extended(2, 3).bytes()[72] ^= 0xFF;
        Extended(2, 3).bytes()[73] ^= 0xFF;
    }
};

TEST_F(KeptRecords, CancelKeepsOnlyTheNotedBytesOfItsOwnCard) {
    cards::KeptCardRecords kept(2, 3);
    cards::SetOpenDialogRecords(&kept);
    EditAll();
    NoteExchanged(2, 3, {{11, 1}, {72, 1, true}});
    NoteExchanged(2, 4, {{10, 1}});                          // another card's exchange
    NoteExchanged(2, 3, {{int(sizeof(CardRecord)) - 1, 2}}); // beyond the record: ignored
    CarriedBytes refused(2, 3);
    refused.Add(&Card(2, 3).bytes()[12], 1); // built, never taken
    kept.Restore();

    EXPECT_EQ(Card(2, 3).bytes()[10], 0x11);
    EXPECT_EQ(Card(2, 3).bytes()[11], uint8_t(0x22 ^ 0xFF));
    EXPECT_EQ(Card(2, 3).bytes()[12], 0x00);
    EXPECT_EQ(Card(2, 3).bytes()[sizeof(CardRecord) - 1], 0x00);
    EXPECT_EQ(g_project.extendedFor(2, 3).bytes()[72], uint8_t(0x33 ^ 0xFF));
    EXPECT_EQ(g_project.extendedFor(2, 3).bytes()[73], 0x00);
}

TEST_F(KeptRecords, NothingIsNotedWhileNoDialogListens) {
    cards::KeptCardRecords kept(2, 3);
    EditAll();
    NoteExchanged(2, 3, {{10, 2}});
    EXPECT_FALSE(ExchangesListened());
    cards::SetOpenDialogRecords(&kept);
    kept.Restore();
    EXPECT_EQ(Card(2, 3).bytes()[10], 0x11);
    EXPECT_EQ(Card(2, 3).bytes()[11], 0x22);
}

// The pointer forms find the record a field lies in; a taken write and a
// read's store note exactly their bytes, also when they hold the value that
// was there before.
TEST_F(KeptRecords, PointerFormsNoteTheFieldsTheyName) {
    cards::KeptCardRecords kept(2, 3);
    cards::SetOpenDialogRecords(&kept);
    EditAll();
    CarriedBytes write(2, 3);
    write.Add(&Card(2, 3).bytes()[10], 1);
    write.Add(&Card(2, 3).bytes()[11], 1);
    write.Add(&Card(2, 4).bytes()[0], 1); // not this card's: dropped
    ASSERT_EQ(write.Runs().size(), 1u);
    EXPECT_EQ(write.Runs()[0].at, 10);
    EXPECT_EQ(write.Runs()[0].size, 2);
    write.Taken();
    const uint8_t same = Extended(2, 3).bytes()[73];
    StoreRecordBytes(2, 3, &Extended(2, 3).bytes()[73], &same, 1);
    kept.Restore();
    EXPECT_EQ(Card(2, 3).bytes()[10], uint8_t(0x11 ^ 0xFF));
    EXPECT_EQ(Card(2, 3).bytes()[11], uint8_t(0x22 ^ 0xFF));
    EXPECT_EQ(g_project.extendedFor(2, 3).bytes()[72], 0x33);
    EXPECT_EQ(g_project.extendedFor(2, 3).bytes()[73], 0xFF);
}

// Bits told of one byte stay a run of their own, joined to the other bits
// of that byte only; Cancel takes those bits and gives the rest of the byte
// back.
TEST_F(KeptRecords, BitsRunsKeepOnlyTheirBits) {
    cards::KeptCardRecords kept(2, 3);
    cards::SetOpenDialogRecords(&kept);
    EditAll();
    uint8_t* b = Card(2, 3).bytes();
    CarriedBytes told(2, 3);
    told.AddBits(&b[10], 0x0F);
    told.AddBits(&b[10], 0x30);
    told.Add(&b[11], 1);
    ASSERT_EQ(told.Runs().size(), 2u);
    EXPECT_EQ(told.Runs()[0].bits, 0x3F);
    EXPECT_TRUE(told.Runs()[1].Whole());
    NoteExchanged(2, 3, told.Runs());
    StoreRecordBits(2, 3, &Extended(2, 3).bytes()[72], 0xFF, 0x80);
    kept.Restore();
    EXPECT_EQ(b[10], 0x2E);
    EXPECT_EQ(b[11], uint8_t(0x22 ^ 0xFF));
    EXPECT_EQ(g_project.extendedFor(2, 3).bytes()[72], 0xB3);
}

} // namespace
