/*
 * Answers the channel-search and program-selection sub-commands of the multi-output FM cards and
 * fills their state from description text. ParseSeptraOutputs looks its programs up in the lists
 * that ParseSeptraPrograms fills, so lists and stream ids must be set before it runs.
 * SeptraSubAnswer works on the same SeptraState: programs stay hidden until a search has set the
 * searched flag, and a selection becomes a slot frame handed to the classic card memory. An empty
 * optional means the request is not answered here.
 */
#include "tools/headend-sim/septra_card.h"

#include "tools/headend-sim/device.h"
#include "tools/headend-sim/fmq_card.h"

#include <QStringList>

namespace headend_sim {
namespace {

constexpr uint8_t kBusy = 2;
constexpr uint8_t kStereo = 0x01;
constexpr uint8_t kZeroDb = 40;

// Types without a case of their own, such as 0x80, 0x84 and 0xDD, count as eight outputs; the type
// is not checked to be a Septra card.
int OutputCount(uint8_t type) {
    return type == 0xDC || type == 0x82 ? 2 : type == 0x83 ? 4 : 8;
}

// High byte first: 0x0102 becomes 01 02.
QByteArray Word(uint16_t v) {
    QByteArray w(2, '\0');
    w[0] = char(v >> 8);
    w[1] = char(v);
    return w;
}

// The index counts from 0. Null before a search and for an index outside the list, so callers may
// pass an unchecked number. The pointer leads into the list and is void once that list changes.
const SeptraProgram* Program(const SeptraState& s, int tuner, int i) {
    const auto& list = s.programs[tuner];
    return s.searched && i >= 0 && i < int(list.size()) ? &list[size_t(i)] : nullptr;
}

// [index][service id][0][name]
QByteArray NameAnswer(uint8_t index, const SeptraProgram* p) {
    // An unknown program still gets a full-length head with service id 0: index 5 answers 05 00 00
    // 00.
    if (!p) return QByteArray(1, char(index)) + QByteArray(3, '\0');
    return QByteArray(1, char(index)) + Word(p->serviceId) + QByteArray(1, '\0') + p->name;
}

// The name of a program the card found; it knows none before a search.
QByteArray NameOf(const SeptraState& s, int tuner, uint16_t sid) {
    if (!s.searched) return {};
    for (const SeptraProgram& p : s.programs[tuner])
        if (p.serviceId == sid) return p.name;
    return {};
}

// Bit 2 of the output's flags: the output takes its program from tuner B.
void SetFmOutputTuner(Card& card, int output) {
    constexpr uint8_t kTunerB = 0x04;
    if (output < 2) {
        card.parameters[size_t(output == 0 ? 9 : 22)] |= kTunerB;
        return;
    }
    // Outputs from the third on keep their flags in block 0x00, four bytes each: output 3 (counted
    // from 0) has its flags at byte 4.
    QByteArray aux = card.classic.Block(0x00);
    // 24 bytes hold the six outputs 2 to 7, so the index below stays inside even when the stored
    // block is shorter.
    aux.resize(24, '\0');
    aux[4 * (output - 2)] = char(uint8_t(aux[4 * (output - 2)]) | kTunerB);
    card.classic.SetBlock(0x00, aux);
}

} // namespace

bool IsSeptraCard(uint8_t type) {
    return type == 0x80 || (type >= 0x82 && type <= 0x84) || type == 0xDC || type == 0xDD;
}

void SetSeptraDefaults(Card& card) {
    if (IsSeptraCard(card.type)) SetFmOutputModes(card, OutputCount(card.type), kStereo, kZeroDb);
}

bool ParseSeptraPrograms(const QString& value, int tuner, SeptraState& state, QString* error) {
    auto& list = state.programs[tuner];
    list.clear();
    // Splitting an empty string would give one empty name, that is one nameless program instead of
    // none.
    if (value.isEmpty()) return true;
    const QStringList names = value.split(u',');
    // The search answer gives the count in one byte, and with 255 programs tuner A's ids end at
    // 0x01FF, below tuner B's first, 0x0201.
    if (names.size() > 255) {
        *error = QStringLiteral("a tuner carries at most 255 programs");
        return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i].toLatin1();
        if (name.size() > 30) {
            *error = QStringLiteral("a program name holds at most 30 characters");
            return false;
        }
        list.push_back({name, uint16_t((tuner ? 0x0201 : 0x0101) + i)});
    }
    return true;
}

// The card must already have its Septra state. A mistake in a later entry leaves the slots of the
// earlier outputs written.
bool ParseSeptraOutputs(const QString& value, Card& card, QString* error) {
    SeptraState& s = *card.septra;
    const QStringList outputs = value.split(u',');
    if (outputs.size() > OutputCount(card.type)) {
        *error = QStringLiteral("outputs= names more outputs than the card has");
        return false;
    }
    // Has to come before the lookups below, because Program finds nothing on a card that has not
    // searched.
    s.searched = true;
    for (int k = 0; k < int(outputs.size()); ++k) {
        const QString& o = outputs[k];
        const int tuner = o.startsWith(u'B') ? 1 : 0;
        bool ok = o.startsWith(u'A') || o.startsWith(u'B');
        const int n = ok ? o.mid(1).toInt(&ok) : 0;
        // The description counts programs from 1: B2 looks up index 1 of tuner B, while A0 gives
        // -1 and is refused.
        const SeptraProgram* p = ok ? Program(s, tuner, n - 1) : nullptr;
        if (!p) {
            *error = QStringLiteral("outputs= takes An or Bn, a program of tuner A or B");
            return false;
        }
        // The slot as a program selection leaves it: [output][service][TS-ID][0][name].
        card.classic.Answer(0x03, QByteArray(1, char(k + 1)) + Word(p->serviceId) + Word(s.streamId[tuner]) +
                                      QByteArray(1, '\0') + p->name);
        if (tuner) SetFmOutputTuner(card, k);
    }
    return true;
}

std::optional<SeptraReply> SeptraSubAnswer(Card& card, uint8_t sub, const QByteArray& d) {
    if (!card.septra) return std::nullopt;
    SeptraState& s = *card.septra;
    const int size = int(d.size());
    switch (sub) {
    case 0x10:
        if (size != 0) return std::nullopt;
        s.searched = true;
        // The search is a countdown of polls: with searchPolls at 2, two polls answer busy and the
        // third reports the result.
        s.pollsLeft = s.searchPolls;
        return SeptraReply{};
    case 0x06:
        if (size == 2) { // search state
            if (s.pollsLeft > 0) {
                --s.pollsLeft;
                return SeptraReply{kBusy, {}};
            }
            return SeptraReply{0, QByteArray(2, char(s.searched ? 1 : 0))};
        }
        if (size != 0) return std::nullopt;
        {
            QByteArray counts(2, '\0');
            counts[0] = char(s.searched ? s.programs[0].size() : 0);
            counts[1] = char(s.searched ? s.programs[1].size() : 0);
            return SeptraReply{0, counts + Word(s.streamId[0]) + Word(s.streamId[1])};
        }
    case 0x11:
    case 0x12:
        if (size != 1) return std::nullopt;
        return SeptraReply{0, NameAnswer(uint8_t(d[0]), Program(s, sub == 0x12, uint8_t(d[0])))};
    case 0x08: { // older firmware: index with bit 7 for tuner B
        if (size != 1) return std::nullopt;
        const uint8_t i = uint8_t(d[0]);
        // Bit 7 picks the tuner and the answer echoes the whole byte: 0x82 asks for index 2 of
        // tuner B and comes back as 0x82.
        return SeptraReply{0, NameAnswer(i, Program(s, i >> 7, i & 0x7F))};
    }
    case 0x03: {
        // Selection [output | tuner B][service][TS-ID] (older firmware:
        // [output][service][source]) and program slot writes alike: the
        // card keeps the service with its name for the slot read (0x04).
        if (size != 4 && size != 5) return std::nullopt;
        s.selections.push_back(d);
        const uint8_t output = uint8_t(d[0]) & 0x7F;
        const uint16_t sid = uint16_t(uint8_t(d[1]) << 8 | uint8_t(d[2]));
        int tuner = 0;
        uint16_t tsid = 0;
        if (size == 5) {
            tsid = uint16_t(uint8_t(d[3]) << 8 | uint8_t(d[4]));
            // Without bit 7 the TS-ID decides, but only if it belongs to tuner B alone; when both
            // streams share an id, the selection goes to tuner A.
            tuner = (uint8_t(d[0]) & 0x80) || (tsid == s.streamId[1] && tsid != s.streamId[0]) ? 1 : 0;
        } else {
            // The short form carries no TS-ID, so the slot takes that of the tuner named by bit 7
            // of the last byte.
            tuner = (uint8_t(d[3]) & 0x80) ? 1 : 0;
            tsid = s.streamId[tuner];
        }
        // A service the search did not find is still stored under its id, with an empty name.
        const QByteArray frame = QByteArray(1, char(output)) + Word(sid) + Word(tsid) + QByteArray(1, '\0') +
                                 NameOf(s, tuner, sid);
        card.classic.Answer(0x03, frame);
        return SeptraReply{};
    }
    default:
        return std::nullopt;
    }
}

} // namespace headend_sim
