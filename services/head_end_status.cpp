/*
 * Polls one position of the head-end at a time and turns the answers into an indicator and a
 * temperature. ReadPositionStatus picks the query by device type, stores the answers in the
 * project record, and for base units lets UnitErrorBits judge the stored bytes. For a splitter the
 * status poll also refreshes the configuration byte that ReadPositionTemperature evaluates, so the
 * status has to be read first.
 */
#include "services/head_end_status.h"

#include "link/send_telegram.h"
#include "link/telegram.h"
#include "link/tlv_transfer.h"
#include "project/card_families.h"
#include "project/project_record.h"
#include "project/router_record.h"
#include "project/unit_status.h"

#include <cstring>

namespace head_end_status {

uint8_t splitterStatus[kPositions];

namespace {

using namespace project;
namespace st = project::status;
namespace us = project::unit_status;

// Every answer lands in a buffer that holds the longest answer a device may
// send, whatever the command promises.
struct Answer {
    uint8_t bytes[bus::kTelegramBuffer] = {};
};

int Send(int command, int index, int slot, Answer& a, uint8_t address) {
    // Cleared before each query, so bytes that a short answer does not fill read as 0 and not as
    // remains of an earlier one.
    std::memset(a.bytes, 0, sizeof a.bytes);
    return bus::SendTelegram(command, index, slot, a.bytes, address);
}

uint8_t InputState(int unit, int slot, int c) {
    return st::StatusBytes(unit)[st::ModuleStatus(slot, c)];
}
uint8_t InputFlags(int unit, int slot, int c) {
    return st::StatusBytes(unit)[st::FurtherGroups(slot) + c];
}
// Input and output flags share one block: the inputs lie at offsets 0 to 3, the outputs at 4 to 7,
// with c counted from 0.
uint8_t OutputFlags(int unit, int slot, int c) {
    return st::StatusBytes(unit)[st::FurtherGroups(slot) + 4 + c];
}

int ReadSplitter(int index, Indicator* shown) {
    SplitterRecord& splitter = g_project.splitters[index];
    Answer a;
    if (Send(0xF0, index, 0, a, splitter.busAddress) != bus::kResultOk) return 0;
    // Stored as soon as it arrives, so it stays updated even if the status query after it fails.
    splitter.configuration[0] = a.bytes[0];
    if (Send(0xF2, index, 0, a, splitter.busAddress) != bus::kResultOk) return 0;
    splitterStatus[index] = a.bytes[0];
    *shown = a.bytes[0] ? Indicator::Error : Indicator::Ok;
    return 1;
}

// Units that report the status of all their slots in one answer.
int ReadUnitAnswer(int unit, uint8_t address) {
    BaseUnitRecord& u = Unit(unit);
    Answer a;
    if (u.unitType == kUnitTypeW16) {
        if (Send(0xF0, unit, 0, a, address) != bus::kResultOk) return 0;
        const uint8_t w = a.bytes[0];
        // Replaces bits 0x80, 0x02 and 0x01 and keeps the rest. Bit 0x80 is taken over as it is,
        // 0x10 becomes 0x01, and 0x20 is inverted into 0x02. An answer of 0x90 therefore gives
        // 0x83, and 0xA0 gives 0x80.
        u.unitOptionFlags = uint8_t((u.unitOptionFlags & ~0x83) | (w & 0x80) | ((w & 0x20) ? 0 : 0x02) |
                                    ((w & 0x10) ? 0x01 : 0));
    }
    if (Send(0xF2, unit, 0, a, address) != bus::kResultOk) return 0;
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        // Each slot has two adjacent bytes, one per channel, so slot 3 uses bytes 6 and 7. A value
        // of 0xFF leaves the stored status as it was.
        for (int c = 0; c < 2; ++c)
            if (a.bytes[2 * s + c] != 0xFF) us::StatusByte(unit, s, c) = a.bytes[2 * s + c];
        // A failing status query leaves the stored bytes as they were.
        if (kHeadEndTlvStatusTypes.Has(Card(unit, s).cardType))
            bus::TransferTlvMessage(unit, s, bus::kTlvRead, 2, 2, 0, 0);
    }
    us::UnitFaults(unit) = (u.unitType == kUnitTypeW16 || u.unitType == kUnitTypeP1) ? a.bytes[16] : 0;
    return 1;
}

// Units whose cards are asked one by one; a card that does not answer is
// skipped. True when at least one card was read.
bool ReadCards(int unit, uint8_t address) {
    const int slots = Unit(unit).unitType == kUnitTypeQ2Twin ? 2 : kSlotsPerUnit;
    bool read = false;
    for (int s = 0; s < slots; ++s) {
        const uint8_t t = Card(unit, s).cardType;
        // Slots with these types are not queried and do not count as read, so a unit holding
        // nothing else makes the function return false.
        if (t == 0 || t == 1 || t == 0x67) continue;
        Answer image, status;
        // Both answers must be there before anything is stored, so a card that fails halfway keeps
        // its previous status as a whole.
        if (Send(0xA0, unit, s, image, address) != bus::kResultOk) continue;
        if (Send(0xE8, unit, s, status, address) != bus::kResultOk) continue;
        read = true;
        st::SetReadFlag(unit, s, 0);
        const uint8_t* m = image.bytes;
        // Bit 0x10 in byte 3 of the card image suppresses the lower four status bits: a status of
        // 0x83 is stored as 0x80, and 0x03 as 0.
        us::StatusByte(unit, s, 0) = uint8_t(status.bytes[0] & ((m[3] & 0x10) ? 0xF0 : 0xFF));
        if (HasSecondChannel(m[0])) {
            st::SetReadFlag(unit, s, 1);
            // The same suppression for the second channel, governed by byte 16, except that a
            // value of 0x75 in byte 7 keeps all the bits.
            const bool off = (m[16] & 0x10) && m[7] != 0x75;
            us::StatusByte(unit, s, 1) = uint8_t(status.bytes[1] & (off ? 0xF0 : 0xFF));
        }
    }
    return read;
}

} // namespace

bool HasTlvStatus(uint8_t cardType) {
    return kHeadEndTlvStatusTypes.Has(cardType);
}

// n counts from 1, unlike the zero-based channel index in UnitErrorBits, which is why the calls
// there add 1.
bool InputActive(int unit, int slot, int n) {
    return Extended(unit, slot).header[ext::InputSettings(n)] & 1;
}
bool OutputActive(int unit, int slot, int n) {
    return Extended(unit, slot).header[ext::OutputFlags(n)] & 1;
}

bool PositionPolled(int view, int index) {
    return index < (view == kSplitters ? int(Header().splitterCount) : Header().unitCount);
}

bool TemperaturePolled(int view, int index) {
    if (!PositionPolled(view, index)) return false;
    if (view == kSplitters) return true;
    const uint8_t type = Unit(index).unitType;
    return type != kUnitTypeQ5 && type != kUnitTypeQ2Twin && type != kUnitTypeExternal;
}

// Collects the bits by OR without querying the device, so the result is as old as the last poll.
// Bits from different sources overlap, so a bit in the sum does not tell which card it came from.
uint32_t UnitErrorBits(int unit) {
    uint32_t acc = 0;
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        const uint8_t t = Card(unit, s).cardType;
        if (t == 1 || t == 0x67) continue;
        acc |= us::StatusByte(unit, s, 0) | us::StatusByte(unit, s, 1);
        if (!kHeadEndTlvStatusTypes.Has(t)) continue;
        for (int c = 0; c < 2; ++c)
            if (OutputActive(unit, s, c + 1))
                acc |= (OutputFlags(unit, s, c) & 0x11) | (InputFlags(unit, s, c) & 0x01);
        for (int c = 2; c < 4; ++c) {
            // The further channels count only once they have been read; otherwise their stored
            // bytes say nothing about the present state.
            if (!st::IsRead(unit, s, c)) continue;
            const bool in = InputActive(unit, s, c + 1), out = OutputActive(unit, s, c + 1);
            // Here input and output are judged independently of each other. For the filter types
            // below, an output that is switched off hides the input faults too.
            if (t == 0xF8) {
                if (in) acc |= (InputState(unit, s, c) & 0x80) | (InputFlags(unit, s, c) & 0x03);
                if (out) acc |= OutputFlags(unit, s, c);
            } else if (kFourInputFilterTypes.Has(t) && out) {
                acc |= (InputFlags(unit, s, c) & 0x03) | OutputFlags(unit, s, c);
                if (in) acc |= InputState(unit, s, c) & 0x80;
            }
        }
    }
    const uint8_t type = Unit(unit).unitType;
    if (type == kUnitTypeP1) acc |= us::UnitFaults(unit) & 0x08;
    // Only the masked bits count for these types: a W16 fault byte of 0x04 adds nothing, 0x05 adds
    // 0x01.
    if (type == kUnitTypeW16 || type == kUnitTypeQ8) acc |= us::UnitFaults(unit) & 0x03;
    return acc;
}

// A return of 0 is kept for a device that failed as a whole. A unit whose cards all stay silent
// returns 1 with the indicator Unchanged, so the caller can show it without asking the user
// whether to go on.
int ReadPositionStatus(int view, int index, Indicator* shown) {
    *shown = Indicator::Unchanged;
    if (!PositionPolled(view, index)) return 1;
    // A refused query leaves the position or the card unread, as a silent one.
    const bus::RefusalIsAnswer unread;
    if (view == kSplitters) return ReadSplitter(index, shown);
    const uint8_t type = Unit(index).unitType;
    const uint8_t address = Header().busAddress[index];
    if (type == kUnitTypeExternal) {
        *shown = Indicator::NotAvailable;
        return 1;
    }
    if (type == kUnitTypeW16 || type == kUnitTypeQ8 || type == kUnitTypeP1) {
        if (!ReadUnitAnswer(index, address)) return 0;
    } else if (!ReadCards(index, address)) {
        return 1;
    }
    *shown = UnitErrorBits(index) ? Indicator::Error : Indicator::Ok;
    return 1;
}

// A base unit reports two values and the higher one counts. A splitter's second value is used only
// if configuration bit 0x04 is set: 41 and 47 give 47 with the bit and 41 without it. Both are
// unsigned bytes, so a real reading cannot be mistaken for one of the negative marks.
int ReadPositionTemperature(int view, int index) {
    if (!TemperaturePolled(view, index)) return kTemperatureSkipped;
    const bus::RefusalIsAnswer unread;
    const bool splitter = view == kSplitters;
    const uint8_t address = splitter ? g_project.splitters[index].busAddress : Header().busAddress[index];
    Answer a;
    if (Send(0xF4, index, 0, a, address) != bus::kResultOk) return kTemperatureFailed;
    const uint8_t first = a.bytes[0], second = a.bytes[2];
    if (!splitter) return first > second ? first : second;
    const bool secondSensor = g_project.splitters[index].configuration[0] & 0x04;
    return secondSensor && second > first ? second : first;
}

} // namespace head_end_status
