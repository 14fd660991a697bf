/*
 * Exchanges the TV norm by sub-frame and fetches the program name, copying each answer out of the
 * shared CardSubFrame buffer before another exchange can reuse it. Cards with older firmware skip
 * the norm and count as done, so their chains go on.
 */
#include "link/card_chains_qpsk_pal.h"

#include "link/card_subcommand.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/card_families.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace bus {

namespace {

bool NormKept(int unit, int slot) {
    return CardVersion(unit, slot) >= 0x12;
}

} // namespace

bool IsQpskPalFamily(uint8_t type) {
    return project::kQpskPalTypes.Has(type);
}

int ReadQpskPalTvNorm(int unit, int slot) {
    if (!NormKept(unit, slot)) return 1;
    if (ExchangeCardSubFrame(unit, slot, 0x20, nullptr, 0) != kResultOk) return 0;
    RecordSink(unit, slot).Byte(kQpskPalTvNorm, CardSubFrame[2]);
    return 1;
}

int WriteQpskPalTvNorm(int unit, int slot) {
    if (!NormKept(unit, slot)) return 1;
    RecordSource from(unit, slot);
    const uint8_t norm = from.Byte(kQpskPalTvNorm);
    if (ExchangeCardSubFrame(unit, slot, 0x21, &norm, 1) != kResultOk) return 0;
    // Reached only after the card accepted the norm; a failed exchange returns before the source
    // is told.
    from.Taken();
    return 1;
}

int ReadQpskPalChain(int unit, int slot, SequenceProgress* progress, int limit) {
    if (!ReadQpskPalTvNorm(unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (ExchangeCardSubFrame(unit, slot, 0x05, nullptr, 0) != kResultOk) return 0;
    // At most 20 characters, up to a terminator in the answer.
    const int n = std::clamp(CardSubFrame[0] - 1, 0, 20);
    // The first answer byte counts one more than the text: 9 gives 8 characters. The clamp turns 0
    // into an empty name and leaves room for the terminator.
    RecordSink(unit, slot).Text(kQpskPalProgram, 21, CardSubFrame + 2, n);
    return 1;
}

int WriteQpskPalChain(int unit, int slot, SequenceProgress*, int) {
    return WriteQpskPalTvNorm(unit, slot);
}

} // namespace bus
