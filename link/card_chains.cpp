/*
 * Picks a card's family by its type code and runs that family's sequence of bus sub-commands, and
 * holds the QAM family's own sequences. Both dispatchers search one table, so a type found in no
 * row counts as done with nothing sent. Steps run strictly in order and the first failure ends a
 * chain with 0; nothing here rolls back what earlier steps stored in the record or sent to the
 * card. Query answers stand in the shared CardSubFrame and must be picked up before the next
 * exchange.
 */
#include "link/card_chains.h"
#include "link/card_chains_analog.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_chains_dvbt_pal.h"
#include "link/card_chains_encoder.h"
#include "link/card_chains_fmq.h"
#include "link/card_chains_qpsk_pal.h"
#include "link/card_chains_quad_sf.h"
#include "link/card_chains_router.h"
#include "link/card_chains_septra.h"
#include "link/card_chains_servfilter.h"
#include "link/card_chains_twin4.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"

#include <cstring>

namespace bus {

namespace field = project::card_field;
using project::Card;

namespace {

bool In(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

bool HasRemapLists(uint8_t t) {
    return t == 0x79 || t == 0x7B;
}

// Stream identities of the record: TS-ID and ON-ID of channel A at +244, of B at +1050.
constexpr int kLockIds[2] = {244, 1050};

uint16_t BigEndian(const uint8_t* b) {
    return uint16_t(b[0] << 8 | b[1]);
}

} // namespace

bool IsQamTwinFamily(uint8_t t) {
    return t == 0x62 || In(t, 0x70, 0x74) || In(t, 0x78, 0x7C) || In(t, 0x90, 0x94) || t == 0xD0 ||
           t == 0xF2 || t == 0xF5 || t == 0xF6;
}

// The three excluded codes stay in the family: they still exchange the CA descriptor, and their
// chains then end with 1.
bool HasQamOptionSteps(uint8_t t) {
    return IsQamTwinFamily(t) && t != 0x71 && t != 0x74 && t != 0x7C;
}

// A failed exchange leaves `ids` untouched, so callers must look at the result before using it.
int QueryNetworkIds(int unit, int slot, NetworkIds& ids) {
    const int result = ExchangeCardSubFrame(unit, slot, 0x42, nullptr, 0);
    if (result != kResultOk) return result;
    const uint8_t* frame = CardSubFrame;
    for (int c = 0; c < 2; ++c) {
        // Five bytes per channel behind two leading ones: A fills frame bytes 2 to 6, B bytes 7 to
        // 11, each as TS-ID, ON-ID, status, with the high byte of each identity first.
        const uint8_t* at = frame + 2 + 5 * c;
        ids.tsId[c] = BigEndian(at);
        ids.onId[c] = BigEndian(at + 2);
        ids.status[c] = at[4];
    }
    return result;
}

int SendNetworkInformationRequest(int unit, int slot) {
    // The same word as the NIT settings of 0x35 carry.
    const auto word = uint16_t(project::Header().networkId);
    // The byte behind 0x80 is sent as 0: nothing in the project sets it.
    const uint8_t data[4] = {0x80, 0x00, uint8_t(word >> 8), uint8_t(word)};
    return ExchangeCardSubFrame(unit, slot, 0x35, data, 4);
}

int ReadQamChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const uint8_t t = Card(unit, slot).cardType;
    if (!SendCardSubCommand(0x44, unit, slot)) return 0;
    if (!HasQamOptionSteps(t)) return 1;
    // 0x62 has one channel: it skips the channel B filter here and B's identities below.
    const bool twin = t != 0x62;
    StepProgressUpTo(progress, limit);
    if (!SendCardSubCommand(0x10, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (twin && !SendCardSubCommand(0x21, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (HasRemapLists(t) && (!ReadPidRemapList(unit, slot, 0) || !ReadPidRemapList(unit, slot, 1))) return 0;
    StepProgressUpTo(progress, limit);
    if (!SendCardSubCommand(0x36, unit, slot) || !ReadNetworkName(unit, slot)) return 0;
    NetworkIds ids;
    if (QueryNetworkIds(unit, slot, ids) != kResultOk) return 0;
    RecordSink to(unit, slot);
    for (int c = 0; c < (twin ? 2 : 1); ++c) {
        // Bit 0 must be set and bit 1 clear: 0x01 and 0x11 pass, 0x00 and 0x03 do not. A skipped
        // channel keeps the identities its record already holds.
        if ((ids.status[c] & 0x03) != 0x01) continue; // valid and with a signal
        to.Word(kLockIds[c], ids.tsId[c]);
        to.Word(kLockIds[c] + 2, ids.onId[c]);
    }
    return 1;
}

int WriteQamCaChain(int unit, int slot) {
    // ReadCardInfoBlock gives 0 for success, the reverse of SendCardSubCommand, hence the test for
    // non-zero as failure.
    if (Card(unit, slot).deviceParamsStored == 0 && ReadCardInfoBlock(unit, slot) != 0) return 0;
    return SendCardSubCommand(0x43, unit, slot);
}

int WriteQamOptionChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const uint8_t t = Card(unit, slot).cardType;
    if (!HasQamOptionSteps(t)) return 1;
    StepProgressUpTo(progress, limit);
    if (!SendCardSubCommand(0x11, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (t != 0x62 && !SendCardSubCommand(0x22, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (HasRemapLists(t) && (!WritePidRemapList(unit, slot, 0) || !WritePidRemapList(unit, slot, 1)))
        return 0;
    StepProgressUpTo(progress, limit);
    if (!WriteNetworkName(unit, slot)) return 0;
    // The list goes only to a static cable NIT: when the bus controller
    // builds the NIT (bit 3), the cards get none.
    const uint8_t nit = project::Header().nitOptions;
    int streams = 0;
    // With options 0x01 the list goes out; with 0x09 it is held back and `streams` stays 0 for the
    // 0x35 step.
    if ((nit & 0x01) && !(nit & 0x08)) {
        streams = SendTransportStreamList(unit, slot);
        // Only 0xFF means failure; another value, 0 included, is handed on to 0x35, which
        // therefore has to come after the list.
        if (streams == 0xFF) return 0;
        StepProgressUpTo(progress, limit);
    }
    return SendCardSubCommand(0x35, unit, slot, streams);
}

namespace {

int WriteQamChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return WriteQamCaChain(unit, slot) && WriteQamOptionChain(unit, slot, progress, limit);
}

// Gives the table a function of exactly the ChainFn type; default arguments do not carry over to a
// function pointer.
int WriteTwin4ChainQuiet(int unit, int slot, SequenceProgress* progress, int limit) {
    return WriteTwin4Chain(unit, slot, progress, limit);
}

bool IsAnalogOrFmTwin(uint8_t t) {
    return IsAnalogTwinFamily(t) || IsFmTwinFamily(t);
}

using ChainFn = int (*)(int unit, int slot, SequenceProgress* progress, int limit);

// Every family with a chain: its types, its read chain and its write chain.
// Both dispatches below read this one list.
struct FamilyChain {
    bool (*has)(uint8_t type);
    ChainFn read;
    ChainFn write;
};

// The first row whose test accepts the type wins. Both chain pointers of a row must be set, since
// the dispatchers call them without a null check.
constexpr FamilyChain kFamilyChains[] = {
    {&IsQamTwinFamily, &ReadQamChain, &WriteQamChain},
    {&IsEncoderFamily, &ReadEncoderChain, &WriteEncoderChain},
    {&IsTwin4Family, &ReadTwin4Chain, &WriteTwin4ChainQuiet},
    {&IsDvbPalFamily, &ReadDvbPalChain, &WriteDvbPalChain},
    {&IsAnalogOrFmTwin, &ReadAnalogChain, &WriteAnalogChain},
    {&IsDvbtPalFamily, &ReadDvbtPalChain, &WriteDvbtPalChain},
    {&IsQuadSfFamily, &ReadQuadSfChain, &WriteQuadSfChain},
    {&IsRouterFamily, &ReadRouterChain, &WriteRouterChain},
    {&IsFmqFamily, &ReadFmqChain, &WriteFmqChain},
    {&IsSeptraFamily, &ReadSeptraChain, &WriteSeptraChain},
    {&IsQpskPalFamily, &ReadQpskPalChain, &WriteQpskPalChain},
    {&IsServFilterFamily, &ReadServFilterChain, &WriteServFilterChain},
};

const FamilyChain* FindFamilyChain(uint8_t t) {
    for (const FamilyChain& family : kFamilyChains)
        if (family.has(t)) return &family;
    return nullptr;
}

} // namespace

// The type comes from the record, so the card must have been identified first. Type 0x79 matches
// the first row and runs ReadQamChain.
int ReadCardChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const FamilyChain* family = FindFamilyChain(Card(unit, slot).cardType);
    return family ? family->read(unit, slot, progress, limit) : 1;
}

// For 0x71 this sends the CA part only, because WriteQamOptionChain returns 1 at once.
int WriteCardChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const FamilyChain* family = FindFamilyChain(Card(unit, slot).cardType);
    return family ? family->write(unit, slot, progress, limit) : 1;
}

} // namespace bus
