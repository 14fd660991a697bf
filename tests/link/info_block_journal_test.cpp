// The mark that the card's information block and the record's are one is
// noted with the block when the card took the block's write, so that a card
// dialog's Cancel keeps it and the next Program card does not read the block
// again; a write the card refused notes and sets nothing.
#include "tests/link/link_fixture.h"

#include "link/classic_card_steps.h"
#include "link/transport.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QString>
#include <cstddef>
#include <vector>

using project::Card;
using project::CardRecord;

namespace info_block_journal {
namespace {

constexpr int kStoredMark = int(offsetof(CardRecord, deviceParamsStored));

// Whether a note of unit 1, slot 1 named the mark.
class MarkJournal : public project::ExchangeListener {
public:
    MarkJournal() : previous_(project::SetExchangeListener(this)) {}
    ~MarkJournal() override { project::SetExchangeListener(previous_); }
    void Exchanged(int unit, int slot, const std::vector<project::RecordBytes>& runs) override {
        for (const project::RecordBytes& run : runs)
            if (unit == 0 && slot == 0 && !run.extended && run.at <= kStoredMark &&
                kStoredMark < run.at + run.size)
                markNoted = true;
    }
    bool markNoted = false;

private:
    project::ExchangeListener* previous_;
};

class InfoBlockJournalTest : public link_test::LinkTest {
protected:
    headend_sim::PtySimulator sim_;
};

TEST_F(InfoBlockJournalTest, TakenWriteNotesTheMarkRefusedWriteNothing) {
    const struct {
        const char* what;
        const char* unitFaults;
        const char* box; // none: the card takes the block
        bool taken;
    } cases[] = {
        {"taken", "", nullptr, true},
        {"refused", "refuse=224:0xE7:0xA5", "The card refused the sub-command 0xA5!\n\nError code: 0xE0",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseSimulatorForSequences(
            sim_, QString("unit 1 model=0x6005 %1\n  card 1 type=0x57 hw=0x20 sw=0x24\n").arg(c.unitFaults));
        Card(0, 0).cardType = 0x57;
        project::g_project.unitIdent[0].cards[0] = {0x57, 0x20, 0x24, 0, 0};
        Card(0, 0).deviceParamsStored = 0;
        testing_support::ScriptedMessageBoxes boxes;
        if (c.box) boxes.Expect(QString::fromLatin1(c.box));
        MarkJournal journal;
        EXPECT_EQ(bus::WriteCardInfoBlock(0, 0) == 0, c.taken);
        boxes.Verify();
        EXPECT_EQ(Card(0, 0).deviceParamsStored, c.taken ? 1 : 0);
        EXPECT_EQ(journal.markNoted, c.taken);
        sim_.Stop();
        bus::CloseSerialPort();
    }
}

} // namespace
} // namespace info_block_journal
