// Program System's network information: the cards that feed the cable NIT
// are prepared to report the transport-stream ids they receive, and the ids
// are read back into the project before the cards are programmed.
#include "unit/q_system_dlg.h"

#include "link/card_chains.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <QLabel>
#include <QProgressBar>
#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace {

// Types that get an extra parameter write in the first pass, before telegram 0x03.
constexpr TypeSet kPreparedStreams{0x6E, {0x95, 0x9C}, {0xC0, 0xC3}, {0xF8, 0xFA}};
// Types that get 5 s more before their first query, 7 s in all instead of 2 s.
constexpr TypeSet kSlowReporters{0x6E, 0x6F, 0x76, {0x95, 0x9C}, {0xC0, 0xC3}, 0xF4, {0xF7, 0xFC}};
// Cards at this version or above fail Reporting(), so neither pass touches them and their ids stay
// as the project has them.
constexpr uint8_t kSpecialVersion = 0x50;

// True when bit 0 of the NIT options is set, bit 3 is clear and the card's version is below 0x50:
// options 0x01 pass, 0x09 do not. Both passes use this test, so a card is queried only under the
// condition it was prepared under.
bool Reporting(int unit, int slot) {
    return (Header().nitOptions & 0x01) && !(Header().nitOptions & 0x08) &&
           g_project.unitIdent[unit].cards[slot].cardVersion < kSpecialVersion;
}

bool Ask(const QString& text, const QString& title) {
    return platform::MessageBox(text, title, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
           platform::IDYES;
}

} // namespace

// Works in two passes: every unit is prepared before the first one is read. Returns 1 to go on and
// 0 when an exchange fails or the user declines. `marks` selects the cards and is changed here; it
// has 20 rows, so `units` must not exceed 20. currentUnit and identifiedSlotCount are left at the
// last unit visited.
int Q_SystemDlg::prepareNetworkInformation(int units, int skipUnit, ProgramMarks& marks) {
    for (int u = 0; u < units; ++u) {
        if (u == skipUnit || Unit(u).unitType == kUnitTypeExternal) continue;
        update(); // drawn while the next exchange waits
        currentUnit = u;
        identifiedSlotCount = SlotsOfUnitType(Unit(u).unitType);
        setProgress(2);
        for (int s = 0; s < identifiedSlotCount; ++s) {
            const uint8_t t = Card(u, s).cardType;
            if (!marks[size_t(u)][size_t(s)] || !kNitCardTypes.Has(t) || !Reporting(u, s)) continue;
            setStatus(
                QStringLiteral("Preparation for reading the network information of the %1. Base-unit...")
                    .arg(u + 1));
            if (bus::SendNetworkInformationRequest(u, s) != bus::kResultOk) return 0;
            if ((kKxpTypes.Has(t) || t == 0xF8) && !bus::SetCardConfigMode(u, s, true, false)) return 0;
            // With a factor of 1, slot 2 gives 30; the parameter write gets 29, which leaves the
            // last step to setProgress below.
            const int position = (s + 1) * progressFactor * 10;
            if (kPreparedStreams.Has(t) && bus::WriteTlvCardParameters(this, position - 1, u, s, true) != 0)
                return 0;
            // An empty slot is no failure: its mark is cleared, so the second pass skips it and
            // the caller sees the change. Any other bad result ends the run.
            const int result = bus::SendTelegram(0x03, u, s, nullptr, Header().busAddress[u]);
            if (result == bus::kResultNoCard)
                marks[size_t(u)][size_t(s)] = false;
            else if (result != bus::kResultOk)
                return 0;
            setProgress(position);
        }
    }

    // Collected over all units, so that the question about it comes once, after the last card.
    bool specialModeSeen = false;
    for (int u = 0; u < units; ++u) {
        if (u == skipUnit || Unit(u).unitType == kUnitTypeExternal) continue;
        update();
        setProgress(2);
        currentUnit = u;
        if (!IdentifyUnit(u)) return 0;
        for (int s = 0; s < identifiedSlotCount; ++s) {
            CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (!marks[size_t(u)][size_t(s)] || !kNitCardTypes.Has(t) || !Reporting(u, s)) continue;
            uint8_t* ext = Extended(u, s).bytes();
            progressStep_ = 2;
            setStatus(QStringLiteral("Reading the network information of the %1. Base-unit...").arg(u + 1));
            bus::WaitInterruptible(2000);
            if (kSlowReporters.Has(t)) bus::WaitInterruptible(5000);

            // Channels A, B, 3 and 4: true once done.
            const bool fourInputs = kFourInputTypes.Has(t);
            const int channels = fourInputs ? 4 : (t == 0x62 || t == 0x6E) ? 1 : 2;
            // Channels the card does not have start as done, so the tests over all four entries
            // work for one, two or four channels.
            bool done[4] = {true, true, true, true};
            bool valid[4] = {};
            // A channel without a program name, or with flag 0x10, needs no ids from the card.
            done[0] = card.programNameA[0] == 0 || (card.byte(field::kChannelFlags) & 0x10);
            if (channels > 1)
                done[1] = card.programNameB[0] == 0 || (card.byte(field::kChannelFlags, Channel::B) & 0x10);
            // Channels 3 and 4 live in the extended record: the name starts at byte 142 or 170,
            // and bit 0 of byte 82 or 84 enables the input.
            for (int i = 2; i < channels; ++i)
                done[i] = ext[86 + 28 * i] == 0 || !(ext[78 + 2 * i] & 0x01);
            const uint8_t version = g_project.unitIdent[u].cards[s].cardVersion;
            // Older router firmware cannot report; every other card is asked
            // at least once, also when none of its channels is to be filled.
            const bool reports =
                !((t == 0xF8 && version < 0x12) || ((t == 0xF9 || t == 0xFA) && version < 0x11));
            // Keeps a card that cannot report from being listed as unread further down.
            if (!reports) done[0] = done[1] = true;

            bool noSignal = false;
            bool failed = false;
            // Each full turn waits 2 s, so 25 queries take about 50 s plus the exchanges.
            for (int query = 0; query < 25; ++query) {
                bus::WaitInterruptible(500);
                StepProgressUpTo(100);
                if (!reports) break;
                // A card that refuses the query is passed over like one that
                // does not answer: its refusal is this pass's answer.
                const bus::RefusalIsAnswer passedOver;
                if (bus::ExchangeCardSubFrame(u, s, 0x42, nullptr, 0) != bus::kResultOk) {
                    failed = true; // this card is passed over
                    break;
                }
                // After two leading bytes the answer has five bytes per channel: two 16-bit ids,
                // high byte first, then flags. Channel B's flags are therefore r[9].
                const uint8_t* r = bus::CardSubFrame + 2;
                // Reset for each query, so only the latest answer decides whether a signal is
                // missing.
                noSignal = false;
                for (int c = 0; c < channels; ++c) {
                    if (done[c]) continue;
                    const uint8_t flags = r[5 * c + 4];
                    // Without a signal the channel stays open and is looked at again in the next
                    // query.
                    if (flags & 0x02) {
                        noSignal = true;
                        continue;
                    }
                    // The channel is finished, but its ids in the project are left alone.
                    if (flags & 0x10) {
                        specialModeSeen = true;
                    } else if (flags & 0x01) {
                        const uint16_t ids[2] = {uint16_t(r[5 * c] << 8 | r[5 * c + 1]),
                                                 uint16_t(r[5 * c + 2] << 8 | r[5 * c + 3])};
                        if (c == 0) std::memcpy(card.area(field::kLockIds), ids, 4);
                        // For these types channel B's ids count as read but are not stored.
                        if (c == 1 && !kKxpTypes.Has(t))
                            std::memcpy(card.area(field::kLockIds, Channel::B), ids, 4);
                        // Bytes 166 to 169 for channel 3, 194 to 197 for channel 4.
                        if (c >= 2) std::memcpy(ext + 86 + 28 * c + 24, ids, 4);
                        valid[c] = true;
                    }
                    done[c] = true;
                }
                if (std::all_of(done, done + 4, [](bool d) { return d; })) break;
                // A missing signal ends the wait after the sixth query, about 10.5 s of waiting,
                // instead of using all 25.
                if (query >= 5 && noSignal) break;
                bus::WaitInterruptible(1500);
            }
            // A failed query raises no question; the card keeps the ids read so far or already in
            // the project.
            if (failed || std::all_of(done, done + 4, [](bool d) { return d; })) continue;

            QString caption = QStringLiteral("%1. Base-unit / %2. Plug-in card").arg(u + 1).arg(s + 1);
            static const char* const kNames[4] = {" / Chan. A", " / Chan. B", "", ""};
            for (int c = 0; c < channels; ++c) {
                if (valid[c]) continue;
                // Four-input cards number their inputs: the third is "Chan. A3" on type 0x97 and
                // "Chan. B1" on the others.
                if (fourInputs)
                    caption += c < 2 ? QStringLiteral(" / Chan. A%1").arg(c + 1)
                                     : (t == 0x97 ? QStringLiteral(" / Chan. A%1").arg(c + 1)
                                                  : QStringLiteral(" / Chan. B%1").arg(c - 1));
                else
                    caption += QLatin1String(kNames[c]);
            }
            QString text = QStringLiteral("It was not possible to read the network information!\n\n");
            if (noSignal)
                text += version < kSpecialVersion ? QStringLiteral("Reason: No Input-Signal!\n\n")
                                                  : QStringLiteral("Reason: Special software version!\n\n");
            text += QStringLiteral(
                "The network information of the database will be taken.\n"
                "Please ensure, that the database is up to date!\n\nDo continue with the other "
                "cards?");
            // Yes goes on with the next card; No ends the whole run.
            if (!Ask(text, caption)) return 0;
            repaint();
        }
    }
    if (specialModeSeen &&
        !Ask(QStringLiteral("The network information of the database will be taken.\nPlease ensure, that the "
                            "database is up to date!\n\nDo continue ?"),
             QStringLiteral("Special software mode recognized!")))
        return 0;
    return 1;
}

// Acts only on types 0xC0 to 0xC3. inputWaits_ is not reset here, so the limit of ten is shared by
// successive calls, not granted to each card.
void Q_SystemDlg::waitForInputs(int unit, int slot) {
    const uint8_t t = Card(unit, slot).cardType;
    if (t < 0xC0 || t > 0xC3) return;
    const uint8_t* ext = Extended(unit, slot).bytes();
    // Evaluated afresh on each turn, so it sees the status just read. An input whose enable bit
    // (bytes 78, 80, 82, 84) is clear never holds up the wait.
    auto waiting = [&] {
        for (int k = 0; k < 4; ++k)
            if ((ext[78 + 2 * k] & 0x01) && (unit_status::StatusByte(unit, slot, k) & 0x02)) return true;
        return false;
    };
    bool any = false;
    for (int k = 0; k < 4; ++k)
        any = any || (unit_status::StatusByte(unit, slot, k) & 0x02);
    if (!any) return;
    while (inputWaits_ < 10 && waiting()) {
        ++inputWaits_;
        bus::WaitInterruptible(1000);
        // A failed status read ends the wait without reporting an error.
        if (bus::ReadCardStatus(unit, slot, false) != bus::kResultOk) return;
    }
}
