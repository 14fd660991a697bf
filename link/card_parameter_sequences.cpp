// Whole-card read and program sequences of the parameter-stream and XML card
// families, and the configuration-mode switch.
#include "link/card_record_snapshot.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "link/tlv_transfer.h"
#include "project/card_type_defaults.h"
#include "project/collected_service_filters.h"
#include "project/exchange_journal.h"
#include "project/extended_sections.h"
#include "project/project_state.h"
#include "project/router_record.h"

#include <cstring>
#include <memory>
#include <vector>

namespace bus {

using project::Card;
using project::CardRecord;

namespace {

// Results of the two sequences. Both failures are nonzero, so a caller that tests for 0 treats
// them alike, while 1 lets it tell that the network item (tag 32) was the one refused during
// programming.
constexpr int kDone = 0;
constexpr int kFailed = 255;
constexpr int kNetworkItemFailed = 1;
constexpr int kParameterMessage = 3;
constexpr int kStatusMessage = 2;
constexpr int kConfigModeMessage = 6;

// One text shared by all cards and both sequences. Each sequence clears it on entry, so it has to
// be fetched before the next one starts.
QString lastFailure;

bool in(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

// Configuration byte k of the extended record.
uint8_t extendedByte(int unit, int slot, int k) {
    // The configuration begins at byte 72 of the extended record, so k = 2 reads byte 74.
    return project::Extended(unit, slot).bytes()[72 + k];
}

// One transfer of a sequence, or a progress step.
struct Op {
    // Step and Status leave the tag at 0, so the tests for tags 4, 8 and 32 in the loops below
    // never match them.
    enum Kind { Item, Step, Status } kind = Item;
    int tag = 0, first = 0, second = 0;
};
using Ops = std::vector<Op>;

Op item(int tag, int first = 0, int second = 0) {
    return {Op::Item, tag, first, second};
}
const Op kStep{Op::Step};
const Op kStatus{Op::Status};

// The two indexes are left out when both are 0: item 4 reads "tag 4", while tag 72 for input 1
// reads "tag 72 (0, 1)".
QString describe(const Op& op) {
    if (op.kind == Op::Status) return QStringLiteral("status");
    QString text = QStringLiteral("tag %1").arg(op.tag);
    if (op.first || op.second) text += QStringLiteral(" (%1, %2)").arg(op.first).arg(op.second);
    return text;
}

// The two groups below split this range without overlap, so inside it a type that is not a
// two-output one has four outputs.
bool twinFour(uint8_t t) {
    return in(t, 0x95, 0x9C);
}
bool fourOutputTwin(uint8_t t) {
    return in(t, 0x95, 0x97);
}
bool twoOutputTwin(uint8_t t) {
    return in(t, 0x98, 0x9C);
}
// Bit 7 of configuration byte 2 counts only on these types; on others it is ignored.
bool camInformation(uint8_t t, int unit, int slot) {
    return (t == 0xC4 || in(t, 0xF9, 0xFC)) && (extendedByte(unit, slot, 2) & 0x80);
}

// Input tag of input 1 or 2 by card type and input mode.
int inputTag(uint8_t t, int unit, int slot, int input) {
    // Input 1 is judged by configuration byte 0 and input 2 by byte 1; 16 and above gives tag 74,
    // anything lower 73.
    const auto byMode = [&] { return extendedByte(unit, slot, input - 1) > 15 ? 74 : 73; };
    if (t == 0x9A || t == 0x9B) return byMode();
    if (t == 0x9C) return 75;
    if (t == 0xC4 || in(t, 0xF8, 0xFC)) {
        // The low four bits of byte 0 decide for both inputs, and only the value 5 passes the
        // choice on to each input's own byte. With byte 0 = 0x15 and byte 1 = 0x05, input 1 gets
        // tag 74 and input 2 tag 73.
        const int mode = extendedByte(unit, slot, 0) & 0x0F;
        return mode == 5 ? byMode() : mode == 4 ? 75 : 72;
    }
    return 72;
}

// Tag of the first output group: 70 for 0xC4, 77 for 0xFB/0xFC, else 69.
int outputTag(uint8_t t) {
    return t == 0xC4 ? 70 : (t == 0xFB || t == 0xFC) ? 77 : 69;
}

// Builds the plan of a read without transferring anything. The plan depends on configuration bytes
// in the record as well as on the type, so ReadTlvCardParameters builds it again once item 4 has
// arrived and carries on at the second entry. Item 4 must therefore stay first in every variant,
// or an entry would be skipped or read twice.
Ops readOps(uint8_t t, int unit, int slot) {
    Ops ops{item(4)};
    if (t == 0x6E || t == 0x6F) {
        for (const Op& op : {item(t == 0x6E ? 69 : 77, 1), item(70, 1), item(76, 1), item(80, 1)}) {
            ops.push_back(kStep);
            ops.push_back(op);
        }
        ops.push_back(kStep);
        ops.push_back(kStatus);
        return ops;
    }
    const bool withProgramme = fourOutputTwin(t) || in(t, 0xC0, 0xC3);
    if (withProgramme) {
        ops.push_back(kStep);
        ops.push_back(item(16));
    }
    if (camInformation(t, unit, slot)) {
        ops.push_back(item(135, 1, 1));
        ops.push_back(item(135, 2, 2));
    }
    ops.push_back(kStep);
    ops.push_back(item(inputTag(t, unit, slot, 1), 0, 1));
    ops.push_back(item(inputTag(t, unit, slot, 2), 0, 2));
    if (withProgramme) {
        ops.push_back(kStep);
        ops.push_back(item(72, 0, 3));
        ops.push_back(kStep);
        ops.push_back(item(72, 0, 4));
    } else if (!twoOutputTwin(t)) {
        ops.push_back(item(75, 0, 3));
        ops.push_back(item(75, 0, 4));
    }
    if (!twinFour(t))
        for (int k = 1; k <= 4; ++k)
            ops.push_back(item(71, k));
    ops.push_back(item(outputTag(t), 1));
    ops.push_back(kStep);
    ops.push_back(item(outputTag(t), 2));
    if (fourOutputTwin(t) || t == 0xC0 || t == 0xC3) {
        ops.push_back(item(69, 3));
        ops.push_back(item(69, 4));
    }
    if (t == 0xF8 || t == 0xC4) {
        ops.push_back(item(70, 3));
        ops.push_back(item(70, 4));
    }
    // Here these tags are asked for per output, so 0x98 yields 2 x 3 = 6 items and 0x95 yields 4 x
    // 3 = 12. The other types ask for them once, without an index.
    if (twinFour(t)) {
        const int outputs = twoOutputTwin(t) ? 2 : 4;
        for (int k = 1; k <= outputs; ++k) {
            ops.push_back(kStep);
            for (const int tag : {76, 131, 134})
                ops.push_back(item(tag, k));
        }
    } else {
        for (const int tag : {76, 129, 130, 131, 132})
            ops.push_back(item(tag));
        if (t == 0xC1 || t == 0xC2) {
            ops.push_back(item(137, 1));
            ops.push_back(item(137, 2));
        }
        ops.push_back(item(133));
        ops.push_back(item(134));
    }
    ops.push_back(item(32));
    ops.push_back(kStatus);
    return ops;
}

// Gate for both directions: a type not listed is reported as done without a transfer. 0xC5 lies
// between two of the ranges and is left out.
bool readsParameters(uint8_t t) {
    return t == 0x6E || t == 0x6F || in(t, 0x95, 0x9C) || in(t, 0xC0, 0xC4) || in(t, 0xC6, 0xCE) ||
           in(t, 0xF8, 0xFC);
}

// The items of a parameter message, in order. `building`: the message goes to
// the project file, not to the card.
Ops writeOps(uint8_t t, int unit, int slot, bool building) {
    // For types that collect their items in one message the order also controls the transfer: the
    // first entry opens the message and, when programming, the last one sends it.
    Ops ops{item(4)};
    if (t == 0x6E || t == 0x6F) {
        for (const Op& op : {item(32), item(76, 1), item(t == 0x6E ? 69 : 77, 1), item(70, 1), item(80, 1)})
            ops.push_back(op);
        return ops;
    }
    if (twinFour(t)) {
        const bool four = !twoOutputTwin(t);
        if (four) ops.push_back(item(16));
        ops.push_back(item(inputTag(t, unit, slot, 1), 0, 1));
        ops.push_back(item(inputTag(t, unit, slot, 2), 0, 2));
        if (fourOutputTwin(t)) {
            ops.push_back(item(72, 0, 3));
            ops.push_back(item(72, 0, 4));
        }
        const int outputs = four ? 4 : 2;
        for (const int tag : {69, 76, 131})
            for (int k = 1; k <= outputs; ++k)
                ops.push_back(item(tag, k));
        ops.push_back(item(32));
        // Tag 78 goes only into the message for the project file; programming a card leaves it
        // out.
        if (building && four) {
            ops.push_back(item(78, 3));
            ops.push_back(item(78, 4));
        }
        ops.push_back(item(134, 1));
        if (four) {
            ops.push_back(item(134, 2));
            ops.push_back(item(134, 3));
        }
        // Added outside the condition so that both groups end complete: two-output types get
        // indexes 1 and 2, four-output types 1 to 4.
        ops.push_back(item(134, four ? 4 : 2));
        return ops;
    }
    if (in(t, 0xC6, 0xCE)) {
        // The assignment drops item 4, so these messages open with tag 79. For the project file
        // the order is 79/1, 79/2, 78/3, 78/4, 79/3, 79/4.
        ops = {item(79, 1), item(79, 2)};
        if (building) {
            ops.push_back(item(78, 3));
            ops.push_back(item(78, 4));
        }
        ops.push_back(item(79, 3));
        ops.push_back(item(79, 4));
        return ops;
    }
    // 0xC0-0xC4, 0xF8-0xFC
    if (camInformation(t, unit, slot)) {
        ops.push_back(item(135, 1, 1));
        ops.push_back(item(135, 2, 2));
    }
    if (in(t, 0xC0, 0xC3)) ops.push_back(item(16));
    ops.push_back(item(inputTag(t, unit, slot, 1), 0, 1));
    ops.push_back(item(inputTag(t, unit, slot, 2), 0, 2));
    const int laterInputs = in(t, 0xC0, 0xC3) ? 72 : 75;
    ops.push_back(item(laterInputs, 0, 3));
    ops.push_back(item(laterInputs, 0, 4));
    for (int k = 1; k <= 4; ++k)
        ops.push_back(item(71, k));
    ops.push_back(item(outputTag(t), 1));
    ops.push_back(item(outputTag(t), 2));
    if (t == 0xC0 || t == 0xC3) {
        ops.push_back(item(69, 3));
        ops.push_back(item(69, 4));
    }
    if (t == 0xF8 || t == 0xC4) {
        ops.push_back(item(70, 3));
        ops.push_back(item(70, 4));
    }
    ops.push_back(item(76));
    // Written tag by tag with four indexes each, 16 items in all, whereas a read asks for each of
    // these tags once.
    for (const int tag : {129, 130, 131, 132})
        for (int k = 1; k <= 4; ++k)
            ops.push_back(item(tag, k));
    if (t == 0xC1 || t == 0xC2) {
        ops.push_back(item(137, 1));
        ops.push_back(item(137, 2));
    }
    for (int k = 1; k <= 4; ++k)
        ops.push_back(item(133, k));
    // The caller collects the service filters just before it transfers this item, and may leave
    // the item out when saving.
    ops.push_back(item(8));
    ops.push_back(item(32));
    for (int k = 1; k <= 4; ++k)
        ops.push_back(item(134, k));
    if (building && (t == 0xC0 || t == 0xC3)) {
        ops.push_back(item(78, 3));
        ops.push_back(item(78, 4));
    }
    // Has to stay last: when programming, the final entry carries the mode that sends the whole
    // message.
    ops.push_back(item(9));
    return ops;
}

bool writesParameters(uint8_t t) {
    return readsParameters(t);
}

// Reads the output information the card keeps before the first write to it.
bool readOutputInformation(uint8_t t, int unit, int slot) {
    if (Card(unit, slot).deviceParamsStored) return true;
    // The information is asked for under tag 69 on every type, even where the item lists use tag
    // 70 or 77 for the outputs.
    const int outputs = (t == 0x6E || t == 0x6F) ? 1 : (fourOutputTwin(t) || t == 0xC0 || t == 0xC3) ? 4 : 2;
    for (int k = 1; k <= outputs; ++k)
        if (TransferTlvMessage(unit, slot, kTlvRead, kParameterMessage, 69, k, 0, nullptr, 1) != 0) {
            lastFailure = describe(item(69, k));
            return false;
        }
    return true;
}

// Last configuration mode sent, and to which card.
struct ConfigModeMemory {
    bool on = false;
    // -1 matches no real unit or slot, so the first switch is sent even when it asks for off.
    int unit = -1;
    int slot = -1;
};
ConfigModeMemory lastConfigMode;

} // namespace

QString LastSequenceFailure() {
    return lastFailure;
}

void SetSequenceFailure(const QString& step) {
    lastFailure = step;
}

int ReadTlvCardParameters(SequenceProgress* progress, int limit, int unit, int slot) {
    lastFailure.clear();
    const uint8_t t = Card(unit, slot).cardType;
    if (!readsParameters(t)) return kDone;
    // Taken before the first item, so that a read that fails halfway puts the record back instead
    // of leaving a mix of old and new values.
    const CardRecordSnapshot before(unit, slot);
    Ops ops = readOps(t, unit, slot);
    for (size_t i = 0; i < ops.size(); ++i) {
        // A copy, because `ops` may be replaced further down in the same pass.
        const Op op = ops[i];
        if (op.kind == Op::Step) {
            StepProgressUpTo(progress, limit);
            continue;
        }
        const int result =
            op.kind == Op::Status
                ? TransferTlvMessage(unit, slot, kTlvRead, kStatusMessage, 2, 0, 0)
                : TransferTlvMessage(unit, slot, kTlvRead, kParameterMessage, op.tag, op.first, op.second);
        if (result != 0) {
            lastFailure = describe(op);
            before.Restore();
            return kFailed;
        }
        // Item 4 has just brought the input modes that choose the later
        // items; it stays the first item of the new list.
        if (op.tag == 4) ops = readOps(t, unit, slot);
    }
    // What the encoder puts out is what the network list names.
    if (t == 0x6E || t == 0x6F) project::CopyEncoderStreamIds(unit, slot, project::StoreRecordBytes);
    return kDone;
}

// Transfers the items of writeOps. With `program` they go to the card, either each in a message of
// its own or collected in one that the last item sends; without it the message is only built for
// the project file. Type defaults are applied to the record first in both cases, so a save can
// change the record too.
int WriteTlvCardParameters(SequenceProgress* progress, int limit, int unit, int slot, bool program) {
    lastFailure.clear();
    const uint8_t t = Card(unit, slot).cardType;
    if (!writesParameters(t)) return kDone;
    if (project::HasCardTypeDefaults(t)) project::ApplyCardTypeDefaults(unit, slot);
    const bool eachItemAlone = t == 0x6E || t == 0x6F || twinFour(t);
    if (program && eachItemAlone) {
        const uint8_t nit = project::Header().nitOptions;
        // Options 0x01 send the stream list, 0x00 and 0x09 do not. 0xFF is the list's failure
        // value; any other result lets the sequence go on.
        if ((nit & 0x01) && !(nit & 0x08) && SendTransportStreamList(unit, slot) == 0xFF) {
            lastFailure = QStringLiteral("transport streams");
            return kFailed;
        }
    }
    // Types 0xC6 to 0xCE match none of these groups and go straight to their items.
    if (program && (eachItemAlone || in(t, 0xC0, 0xC4) || in(t, 0xF8, 0xFC)) &&
        !readOutputInformation(t, unit, slot))
        return kFailed;
    // This changes the record itself, and must happen before the items are transferred from it.
    // Offsets count from the start of the configuration, so 388 and 344 are bytes 460 and 416 of
    // the extended record.
    if (t == 0xF8 && (extendedByte(unit, slot, 2) & 0x01)) {
        uint8_t* e = project::Extended(unit, slot).bytes() + 72;
        std::memset(e + 388, 0, 2);
        if (extendedByte(unit, slot, 3) & 0x01) std::memset(e + 344, 0, 2);
    }

    const Ops ops = writeOps(t, unit, slot, !program);
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        const bool last = i + 1 == ops.size();
        int mode;
        // Three collected items go out as start, append, append-write when programming, and as
        // start, append, append for the project file. Types with separate items get three plain
        // writes when programming.
        if (eachItemAlone && program)
            mode = kTlvWrite;
        else if (i == 0)
            mode = kTlvStart;
        else
            mode = program && last ? kTlvAppendWrite : kTlvAppend;
        if (eachItemAlone && i > 0) StepProgressUpTo(progress, limit);
        // Too many filters on the other cards: the message is never sent.
        // The project file is still saved whole, without the list: a save
        // is never stopped by it, and programming the card says why.
        if (op.tag == 8 && !project::CollectServiceFilters(unit, slot, program)) {
            if (!program) continue;
            lastFailure = QStringLiteral("collected service filters");
            return kFailed;
        }
        if (TransferTlvMessage(unit, slot, mode, kParameterMessage, op.tag, op.first, op.second) != 0) {
            lastFailure = describe(op);
            // Only programming tells a refused network item apart; a save returns 255 for it like
            // for any other item.
            return op.tag == 32 && program ? kNetworkItemFailed : kFailed;
        }
    }
    return kDone;
}

// Speaks of the card switched last, whichever that was, and tells nothing about a particular slot.
bool CardConfigModeOn() {
    return lastConfigMode.on;
}

// Returns 1 when the card took the mode and also when nothing had to be sent: the type has no such
// mode, or the same card was last put into it. Only one card is remembered, so switching on A,
// then B, then A again sends three times. `force` sends in spite of the memory.
int SetCardConfigMode(int unit, int slot, bool on, bool force) {
    const uint8_t t = Card(unit, slot).cardType;
    if (t != 0x76 && t != 0xF4 && t != 0xF7 && t != 0xF8) return 1;
    const ConfigModeMemory& last = lastConfigMode;
    if (on == last.on && unit == last.unit && slot == last.slot && !force) return 1;
    uint8_t mode = 0;
    if (on) mode = (project::modemOnline || project::sessionOpen) ? 2 : 1;
    // With an open session, a forced switch-on sends 2 | 0x80 = 0x82 to the filter types, while
    // 0xF8 gets the plain 2.
    if (force && t != 0xF8) mode |= 0x80;
    const bool done = t == 0xF8
                          ? TransferTlvMessage(unit, slot, kTlvWrite, kConfigModeMessage, 6, mode, 0) == 0
                          : ExchangeCardSubFrame(unit, slot, 0x79, &mode, 1) == kResultOk;
    // Remembered only once the card has it, so that a retry is sent again.
    if (!done) return 0;
    lastConfigMode = {on, unit, slot};
    return 1;
}

} // namespace bus
