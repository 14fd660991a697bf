/*
 * Plays the satellite cards' own sub-commands on the QpskPalState held by the card. The
 * description fills the transponder list, a search started by 0x10 is finished by repeated 0x02
 * queries, and the select commands then work within what was found. Names and flags are read
 * through a pointer set by 0x00, falling back to the current program. The status in the read
 * answer is worked out from the same state, so it follows each search and selection.
 */
#include "tools/headend-sim/qpsk_pal_card.h"

#include "tools/headend-sim/device.h"

#include <QStringList>

namespace headend_sim {
namespace {

// Status bits of the card: 1 no input signal (a search found nothing), 2 no
// program put out.
uint8_t Status(const QpskPalState& s) {
    // While a search runs, found is 0 as well, so pollsLeft must reach 0 before that counts as no
    // signal; until then the answer is 0x04.
    if (s.current != 0) return 0;
    return s.searched && s.found == 0 && s.pollsLeft == 0 ? 0x02 : 0x04;
}

// Numbers are 1-based. Sub-command 0x00 stores its number unchecked, so this range test is what
// turns a wrong one into nullptr.
const QpskPalProgram* Program(const QpskPalState& s, int n) {
    return n >= 1 && n <= int(s.transponder.size()) ? &s.transponder[size_t(n - 1)] : nullptr;
}

QByteArray AudioName(int n) {
    return n == 1 ? QByteArray("deu") : n == 2 ? QByteArray("eng") : QByteArray();
}

} // namespace

bool IsQpskPalCard(uint8_t type) {
    return type == 0x66 || type == 0x68;
}

bool ParseQpskPrograms(const QString& value, QpskPalState& state, QString* error) {
    state.transponder.clear();
    bool isCount = false;
    // Anything that reads as a number is a count, so 0 gives an empty transponder. An empty value
    // is no number and ends up below as one program without a name.
    const int count = value.toInt(&isCount);
    if (isCount) {
        if (count < 0 || count > 255) {
            *error = QStringLiteral("programs= counts 0 to 255");
            return false;
        }
        for (int k = 1; k <= count; ++k)
            state.transponder.push_back({QByteArray("Program ") + QByteArray::number(k), 0});
        return true;
    }
    for (QString entry : value.split(u',')) {
        QpskPalProgram p;
        // Suffixes come off the end one at a time, in either order: "News/S/R" loses /R (flag 1),
        // then /S (flag 2), leaving "News" with flags 3. The length limit below applies to what
        // remains.
        while (entry.endsWith(QLatin1String("/R")) || entry.endsWith(QLatin1String("/S"))) {
            p.flags |= entry.endsWith(QLatin1String("/R")) ? 1 : 2;
            entry.chop(2);
        }
        p.name = entry.toLatin1();
        if (p.name.size() > 30) {
            *error = QStringLiteral("a program name holds at most 30 characters");
            return false;
        }
        state.transponder.push_back(p);
    }
    return true;
}

// An empty array accepts a command that has no data to return; nullopt refuses it, for a wrong
// card, data length or number.
std::optional<QByteArray> QpskPalSubAnswer(Card& card, uint8_t sub, const QByteArray& data) {
    if (!IsQpskPalCard(card.type) || !card.qpsk) return std::nullopt;
    QpskPalState& s = *card.qpsk;
    const int n = data.isEmpty() ? 0 : uint8_t(data[0]);
    auto wants = [&](int size) { return data.size() == size; };
    switch (sub) {
    case 0x00:
        if (!wants(1)) return std::nullopt;
        s.pointed = n;
        return QByteArray();
    case 0x01:
        if (!wants(1) || n < 1 || n > s.found) return std::nullopt;
        s.current = n;
        s.audio = 1;
        s.subtitle = 0;
        s.pointed = 0;
        return QByteArray();
    case 0x02:
        if (!wants(0)) return std::nullopt;
        // The last "running" answer also completes the search. With searchPolls 1 and three
        // programs, the first query returns 0 and puts out program 1, and the second returns 3. A
        // search that found nothing keeps returning 0, so only the status tells it from a running
        // one.
        if (s.pollsLeft > 0) {
            --s.pollsLeft;
            if (s.pollsLeft == 0) {
                s.found = int(s.transponder.size());
                s.current = s.found ? 1 : 0;
            }
            return QByteArray(1, '\0');
        }
        return QByteArray(1, char(qMin(s.found, 255)));
    case 0x05: {
        if (!wants(0)) return std::nullopt;
        // The pointer is kept here and cleared by 0x06, so a program's name has to be asked before
        // its flags.
        const QpskPalProgram* p = Program(s, s.pointed ? s.pointed : s.current);
        return p ? p->name : QByteArray();
    }
    case 0x06: {
        if (!wants(0)) return std::nullopt;
        const QpskPalProgram* p = Program(s, s.pointed ? s.pointed : s.current);
        s.pointed = 0;
        QByteArray reply(12, '\0');
        reply[11] = char(p ? p->flags : 0);
        return reply;
    }
    case 0x08: {
        if (!wants(0)) return std::nullopt;
        QByteArray reply(3, '\0');
        reply[0] = char(s.current ? s.audioStreams : 0);
        reply[1] = char(s.current ? s.audio : 0);
        reply[2] = char(s.audioExtra);
        return reply;
    }
    case 0x09: {
        if (!wants(1)) return std::nullopt;
        // The PID goes out low byte first: program 2, stream 1 gives 0x121, sent as 21 01.
        const int pid = 0x100 + 16 * s.current + n;
        QByteArray reply(1, char(n));
        reply += char(pid & 0xFF);
        reply += char(pid >> 8);
        return reply + AudioName(n);
    }
    case 0x0A:
        if (!wants(1) || n < 1 || n > s.audioStreams) return std::nullopt;
        s.audio = n;
        return QByteArray();
    case 0x0B: {
        if (!wants(0)) return std::nullopt;
        QByteArray reply(2, '\0');
        reply[0] = char(s.current ? s.subtitles : 0);
        reply[1] = char(s.subtitle);
        return reply;
    }
    case 0x0C: {
        if (!wants(1)) return std::nullopt;
        // An unknown subtitle is answered with a single 0 here, while selecting one through 0x0D
        // is refused.
        if (n < 1 || n > s.subtitles) return QByteArray(1, '\0');
        return QByteArray(1, char(n)) + (n == 1 ? QByteArray("deu") : QByteArray("fra"));
    }
    case 0x0D:
        if (!wants(1) || n < 1 || n > s.subtitles) return std::nullopt;
        s.subtitle = n;
        return QByteArray();
    case 0x0E:
        if (!wants(1)) return std::nullopt;
        // Switching on keeps a subtitle already chosen and otherwise takes the first; values above
        // 1 change nothing.
        if (n == 0) s.subtitle = 0;
        if (n == 1 && s.subtitle == 0) s.subtitle = 1;
        return QByteArray();
    case 0x10:
        if (!wants(0)) return std::nullopt;
        s.found = 0;
        s.current = 0;
        s.searched = true;
        // At least one poll is needed, because found and current are filled in only when 0x02
        // counts pollsLeft down to 0.
        s.pollsLeft = qMax(1, s.searchPolls);
        return QByteArray();
    case 0x20:
        if (!wants(0)) return std::nullopt;
        return QByteArray(1, char(s.tvNorm));
    case 0x21:
        if (!wants(1)) return std::nullopt;
        s.tvNorm = uint8_t(n);
        return QByteArray();
    default:
        return std::nullopt;
    }
}

void PatchQpskPalReadAnswer(const Card& card, QByteArray& answer) {
    // Index 0 is the slot byte, so parameter 14 sits at index 14 and a shorter answer has no place
    // for it.
    if (!IsQpskPalCard(card.type) || !card.qpsk || answer.size() < 15) return;
    answer[14] = char(card.classic.status[0] ? card.classic.status[0] : Status(*card.qpsk));
}

QString ConfigureQpskNorm(Card& card, const QString& value) {
    // -1 marks an unknown word, so one test covers wrong card and wrong value. Card 0x66 is
    // refused here although 0x21 sets its norm.
    const int norm = value == QLatin1String("pal") ? 0 : value == QLatin1String("secam") ? 1 : -1;
    if (card.type != 0x68 || !card.qpsk || norm < 0)
        return QStringLiteral("norm= belongs to the satellite-to-PAL card 0x68 and takes pal or secam");
    card.qpsk->tvNorm = uint8_t(norm);
    return {};
}

} // namespace headend_sim
