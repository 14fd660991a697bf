/*
 * Converts between the routing data of one output in an extended card record and a fixed-size file
 * of tagged raw blocks. Building and applying share one section table and the same input order, so
 * a change to either affects both directions. Applying first reads and checks the sections in
 * scratch copies, where a failure returns before the record is touched, and then copies them in.
 * Afterwards it puts back or spreads settings that concern more than one output, using words saved
 * before the copy. Outputs and inputs run from 0 to 3.
 */
#include "project/gvl_file.h"

#include "platform/files.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "project/stream_texts.h"

#include <QBuffer>
#include <array>
#include <cstring>

namespace project {

namespace {

constexpr std::size_t kSiConfigSize = 44;
constexpr std::size_t kRatesSize = 24;

// The rates of the four outputs take bytes 232 to 327, so the configurations follow directly; that
// of output 3 starts at 328 + 132 = 460.
constexpr std::size_t SiConfigAt(int o) {
    return 328 + kSiConfigSize * std::size_t(o);
}
constexpr std::size_t RatesAt(int o) {
    return 232 + kRatesSize * std::size_t(o);
}

// Word indexes of the SI configuration.
enum : int {
    kFlags = 0,
    kPat = 1,
    kCat = 3,
    kNit = 5,
    kNitPid = 6,
    kSdtActual = 7,
    kSdtOther = 9,
    kBat = 11,
    kEitActual = 13,
    kEitOther = 15,
    kTdt = 17,
    kEitActualSch = 18,
    kEitOtherSch = 20,
};

struct Section {
    const char* tag;
    std::size_t base;      // first table of the kind in the record
    std::size_t blockSize; // one output and input
};
// BuildGvlFile writes the sections in this order, and ApplyGvlFile pairs its scratch tables with
// them by index.
constexpr Section kTables[] = {
    {"[Service-Filter]", kExtServiceFiltersOffset, sizeof(ServiceFilterTable)},
    {"[PID-Filter]", kExtPidFiltersOffset, sizeof(PidFilterTable)},
    {"[Service-Remap]", kExtServiceIdRemapsOffset, sizeof(ServiceIdRemapTable)},
    {"[PID-Remap]", kExtPidRemapsOffset, sizeof(PidRemapTable)},
    {"[CA_ID_Select]", kExtCaPassOffset, sizeof(CaPassList)},
    {"[OP_ID_List]", kExtCaOperatorOffset, sizeof(CaOperatorList)},
};

// Tags, the output byte, 0x55 and the blocks of the section table.
static_assert(10 + 2 + 15 + kSiConfigSize + 16 + kRatesSize + 20 + 4 * sizeof(ServiceFilterTable) + 16 +
                  4 * sizeof(PidFilterTable) + 19 + 4 * sizeof(ServiceIdRemapTable) + 15 +
                  4 * sizeof(PidRemapTable) + 18 + 4 * sizeof(CaPassList) + 16 + 4 * sizeof(CaOperatorList) +
                  7 ==
              kGvlFileSize);

// The input whose blocks stand at file position k of output o.
int InputAt(int o, int k) {
    // For output 2 the positions 0, 1, 2, 3 give inputs 1, 0, 2, 3. The swap is its own inverse,
    // and saving and loading both use it.
    if (o == 0 || k >= 2) return k;
    return 1 - k;
}

std::size_t BlockAt(const Section& s, int o, int input) {
    // Each output has four consecutive blocks: output 2, input 1 is block 9 from the base.
    return s.base + s.blockSize * std::size_t(o * 4 + input);
}

void Append(QByteArray& out, const char* text) {
    out.append(text, qsizetype(std::strlen(text)));
}

void Append(QByteArray& out, const uint8_t* bytes, std::size_t size) {
    out.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
}

uint16_t WordAt(const uint8_t* block, int word) {
    return Word(block + 2 * word);
}
void SetWordAt(uint8_t* block, int word, uint16_t value) {
    SetWord(block + 2 * word, value);
}

// A block read from a file holds no more entries than its table.
bool BlockFits(const Section& s, const uint8_t* b) {
    // The base offset tells the kinds of section apart here, so each kind needs its own.
    if (s.base == kExtServiceFiltersOffset) {
        // Copied out because the file bytes need not be aligned for the table type.
        ServiceFilterTable t;
        std::memcpy(&t, b, sizeof t);
        // Checked before the loop, which uses the count as its bound.
        if (t.count > kMaxFilterServices) return false;
        for (int k = 0; k < t.count; ++k)
            if ((t.services[k].flags & 0x7F) > kMaxServiceComponents) return false;
        return true;
    }
    if (s.base == kExtServiceIdRemapsOffset) return b[0] <= kMaxServiceIdRemaps;
    if (s.base == kExtCaPassOffset) return b[1] <= kMaxCaEntries;
    if (s.base == kExtCaOperatorOffset) return b[0] <= kMaxCaEntries;
    return true; // PID lists and PID remaps: their one-byte counts fit
}

// Sources that name input A or B now name the output's own input.
void RepointSources(uint8_t* si, int o) {
    // Sources count from 1 in these words, while o counts from 0.
    const uint16_t own = uint16_t(o + 1);
    auto namesAOrB = [](uint16_t w) { return (w & 7) == 1 || (w & 7) == 2; };
    // These two words are replaced whole; the next group keeps the bits above the low three.
    for (int w : {kPat, kBat})
        if (namesAOrB(WordAt(si, w))) SetWordAt(si, w, own);
    for (int w : {kCat, kSdtActual, kSdtOther, kEitActual, kTdt, kEitActualSch}) {
        const uint16_t v = WordAt(si, w);
        if (namesAOrB(v)) SetWordAt(si, w, uint16_t((v & ~7u) | own));
    }
    for (int w : {kEitOther, kEitOtherSch}) {
        // Two fields name a source here, bits 4 to 6 and bits 0 to 2. For output 2, 0x12 becomes
        // 0x32 and then 0x33.
        uint16_t v = WordAt(si, w);
        const unsigned priority = (v >> 4) & 7;
        if (priority == 1 || priority == 2) v = uint16_t((v & ~0x70u) | (own << 4));
        if (namesAOrB(v)) v = uint16_t((v & ~7u) | own);
        SetWordAt(si, w, v);
    }
}

} // namespace

QByteArray BuildGvlFile(const ExtendedCardRecord& record, int output) {
    const uint8_t* r = record.bytes();
    QByteArray out;
    out.reserve(qsizetype(kGvlFileSize));
    Append(out, "[Header]\r\n");
    // ApplyGvlFile reads this byte but does not use it, so a file saved from one output can be
    // loaded into another.
    out.append(char(output));
    out.append(char(0x55));
    Append(out, "\r\n[SI-Config]\r\n");
    Append(out, r + SiConfigAt(output), kSiConfigSize);
    Append(out, "\r\n[Repetition]\r\n");
    Append(out, r + RatesAt(output), kRatesSize);
    for (const Section& s : kTables) {
        Append(out, "\r\n");
        Append(out, s.tag);
        Append(out, "\r\n");
        for (int k = 0; k < 4; ++k)
            Append(out, r + BlockAt(s, output, InputAt(output, k)), s.blockSize);
    }
    Append(out, "\r\n[END]");
    return out;
}

GvlLoad ApplyGvlFile(const QByteArray& file, ExtendedCardRecord& record, int output) {
    QByteArray bytes = file;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    auto read = [&in](uint8_t* to, std::size_t size) {
        return in.read(reinterpret_cast<char*>(to), qint64(size)) == qint64(size);
    };

    if (!SeekSection(in, "[Header]", 0, 1)) return GvlLoad::Invalid;
    uint8_t head[2];
    if (!read(head, 2)) return GvlLoad::Invalid;

    // Everything goes into scratch copies first: a damaged file changes nothing.
    std::array<uint8_t, kSiConfigSize> si{};
    std::array<uint8_t, kRatesSize> rates{};
    bool haveSi = false, haveRates = false;
    if (SeekSection(in, "[SI-Config]", 0, 1)) {
        if (!read(si.data(), si.size())) return GvlLoad::Invalid;
        haveSi = true;
    }
    if (SeekSection(in, "[Repetition]", 0, 1)) {
        if (!read(rates.data(), rates.size())) return GvlLoad::Invalid;
        haveRates = true;
    }
    QByteArray tables[std::size(kTables)];
    for (std::size_t t = 0; t < std::size(kTables); ++t) {
        const Section& s = kTables[t];
        // A missing section leaves its entry empty, which the copy loop below takes as a sign to
        // keep the record's tables.
        if (!SeekSection(in, s.tag, 0, 1)) continue;
        tables[t] = in.read(qint64(4 * s.blockSize));
        if (std::size_t(tables[t].size()) != 4 * s.blockSize) return GvlLoad::Invalid;
        for (int k = 0; k < 4; ++k)
            if (!BlockFits(s, reinterpret_cast<const uint8_t*>(tables[t].constData()) + k * s.blockSize))
                return GvlLoad::Invalid;
    }

    uint8_t* r = record.bytes();
    uint8_t* own = r + SiConfigAt(output);
    // The old words must be saved before the copy below overwrites them; no return with Invalid
    // follows from here on.
    const uint16_t oldFlags = WordAt(own, kFlags);
    const uint16_t oldNit = WordAt(own, kNit);
    const uint16_t oldNitPid = WordAt(own, kNitPid);
    const uint16_t oldSdtOther = WordAt(own, kSdtOther);
    const uint16_t oldEitOther = WordAt(own, kEitOther);
    const uint16_t oldEitOtherSch = WordAt(own, kEitOtherSch);

    if (haveSi) {
        RepointSources(si.data(), output);
        std::memcpy(own, si.data(), si.size());
    }
    if (haveRates) std::memcpy(r + RatesAt(output), rates.data(), rates.size());
    for (std::size_t t = 0; t < std::size(kTables); ++t) {
        if (tables[t].isEmpty()) continue;
        const Section& s = kTables[t];
        for (int k = 0; k < 4; ++k)
            std::memcpy(r + BlockAt(s, output, InputAt(output, k)), tables[t].constData() + k * s.blockSize,
                        s.blockSize);
    }

    // Card-wide choices in force before the load stay.
    if ((oldFlags & 0x11) == 0x11 && (oldSdtOther & 8)) SetWordAt(own, kSdtOther, oldSdtOther);
    // Both flag bits must have been set before the load; then each of the two words returns only
    // if its own bit 3 was set.
    if ((oldFlags & 0x22) == 0x22) {
        if (oldEitOther & 8) SetWordAt(own, kEitOther, oldEitOther);
        if (oldEitOtherSch & 8) SetWordAt(own, kEitOtherSch, oldEitOtherSch);
    }
    // Carries over the two NIT flag bits and both NIT words, leaving the target's other flags
    // alone.
    auto copyNit = [r](int from, int to) {
        const uint8_t* a = r + SiConfigAt(from);
        uint8_t* b = r + SiConfigAt(to);
        SetWordAt(b, kFlags, uint16_t((WordAt(b, kFlags) & ~0x44u) | (WordAt(a, kFlags) & 0x44u)));
        SetWordAt(b, kNit, WordAt(a, kNit));
        SetWordAt(b, kNitPid, WordAt(a, kNitPid));
    };
    // A NIT choice in force wins over the file. Otherwise output 0 passes its NIT on to outputs 1
    // to 3, output 1 takes that of output 0 in place of the loaded one, and outputs 2 and 3 keep
    // what their own configuration now holds.
    if ((oldFlags & 0x44) == 0x44 && (oldNit & 0x18)) {
        SetWordAt(own, kFlags, uint16_t((WordAt(own, kFlags) & ~0x44u) | (oldFlags & 0x44u)));
        SetWordAt(own, kNit, oldNit);
        SetWordAt(own, kNitPid, oldNitPid);
    } else if (output == 0) {
        for (int o = 1; o < 4; ++o)
            copyNit(0, o);
    } else if (output == 1) {
        copyNit(0, 1);
    }
    return GvlLoad::Loaded;
}

GvlLoad LoadGvlFile(const QString& path, ExtendedCardRecord& record, int output) {
    QByteArray bytes;
    if (platform::ReadRegularFile(path, qint64(kGvlFileSize), bytes) != platform::FileRead::Ok)
        return GvlLoad::Invalid;
    return ApplyGvlFile(bytes, record, output);
}

} // namespace project
