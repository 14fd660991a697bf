#include "project/card_type_defaults.h"

#include "project/card_families.h"
#include "project/router_record.h"

#include <cstring>

namespace project {
namespace {

constexpr TypeSet kKeepInputModes{0x9A, 0x9B, 0xC4, {0xF9, 0xFC}};

void Clear(uint8_t* e, std::size_t at, std::size_t size) {
    std::memset(e + at, 0, size);
}
void SetWord(uint8_t* e, std::size_t at, uint16_t w) {
    std::memcpy(e + at, &w, sizeof w);
}

} // namespace

bool HasCardTypeDefaults(uint8_t cardType) {
    return kParameterStreamTypes.Has(cardType);
}

int ApplyCardTypeDefaults(int unit, int slot) {
    const uint8_t t = Card(unit, slot).cardType;
    ExtendedCardRecord& record = Extended(unit, slot);
    uint8_t* e = record.bytes();

    if (!kKeepInputModes.Has(t)) Clear(e, 72, 2);
    if (kFourInputTypes.Has(t)) Clear(e, 74, 2);
    if (t != 0xC0) {
        if (!TypeSet{0x95, 0x96, 0x97, 0xC3}.Has(t)) Clear(e, 82, 4);
        // Manual TS-ID/ON-ID marks of outputs 1 and 2, then of outputs 3 and 4.
        if (!TypeSet{0xC3, {0xF9, 0xFC}}.Has(t)) {
            Clear(e, 36, 4);
            Clear(e, 44, 4);
        }
        if (t != 0xC3) {
            Clear(e, 52, 4);
            Clear(e, 60, 4);
        }
    }
    // The service-filter cards keep their CAM, cascade and splitter bits.
    if (kServiceFilterTypes.Has(t))
        e[74] &= 0xD0;
    else
        e[74] = 0;
    Clear(e, 75, 2);
    e[77] = 0;
    for (int o = 1; o <= 4; ++o)
        Clear(e, ext::RepetitionRates(o), 2);
    if (!TypeSet{0x95, 0x96, 0x97, 0xC0, 0xC3, 0xC4}.Has(t)) {
        Clear(e, ext::OutputFlags(3), 2);
        Clear(e, ext::OutputFlags(4), 2);
    }
    for (int o = 1; o <= 4; ++o) {
        const std::size_t si = ext::SiConfiguration(o);
        for (const std::size_t w : {2, 6, 14, 18, 26, 30, 36, 40})
            SetWord(e, si + w, 0);
        for (const std::size_t w : {28, 32, 38, 42})
            SetWord(e, si + w, 18);
        SetWord(e, si + 34, uint16_t(o));
    }
    // Each output passes the CA systems of its own input and keeps its own
    // operator list; every other pair starts empty.
    for (int o = 1; o <= 4; ++o)
        for (int i = 1; i <= 4; ++i) {
            CaPassList& pass = CaPass(record, o, i);
            std::memset(&pass, 0, sizeof pass);
            if (o == i)
                pass.mode = 0x01;
            else
                std::memset(&CaOperator(record, o, i), 0, sizeof(CaOperatorList));
        }
    return 0;
}

} // namespace project
