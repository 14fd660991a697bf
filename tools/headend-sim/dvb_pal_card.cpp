/*
 * Simulates the decoder side of a two-channel card: it sets start parameters and answers channel
 * sub-commands from two program lists in memory. Finish fills empty lists and selects the first
 * program of each, after which Frame serves one sub-command at a time. A search advances by being
 * polled, not by time. Choosing a program resets its streams and refreshes the status bytes in the
 * classic card memory passed in by the caller. A frame refused here yields no value, and the base
 * unit then offers it to its other handlers.
 */
#include "tools/headend-sim/dvb_pal_card.h"

#include "tools/headend-sim/classic_card.h"

#include <algorithm>

namespace headend_sim {
namespace {

// The count covers the data alone, not the sub-command byte: one data byte gives 01, sub, byte.
// The caller puts the slot in front.
QByteArray Reply(uint8_t sub, const QByteArray& data) {
    return QByteArray(1, char(data.size())) + char(sub) + data;
}

bool TwoAudio(uint8_t t) {
    return t == 0xD3 || t == 0xD8 || (t >= 0xE0 && t <= 0xE7);
}

// Cuts or zero-pads to exactly three bytes, so that replacing three bytes in a fixed record never
// shifts what follows.
QByteArray Language(const QByteArray& text) {
    QByteArray l = text.left(3);
    l.resize(3, '\0');
    return l;
}

// Low byte first: PID 0x111 is stored as 0x11, 0x01.
void PutPid(QByteArray& at, int offset, uint16_t pid) {
    at[offset] = char(pid & 0xFF);
    at[offset + 1] = char(pid >> 8);
}

DvbPalProgram Sample(int input, int n) {
    static const char* const kNames[2][3] = {{"Das Erste", "ZDF", "arte"}, {"BR", "hr-fernsehen", "SWR"}};
    DvbPalProgram p;
    p.name = n < 3 ? QByteArray(kNames[input][n]) : "Program " + QByteArray::number(n + 1);
    // The step of 16 keeps the PIDs of different programs apart: n = 1 gets 0x111 and 0x112, n = 2
    // gets 0x121 and 0x122.
    p.audios = {{"deu", uint16_t(0x100 + 16 * n + 1)}, {"eng", uint16_t(0x100 + 16 * n + 2)}};
    p.subtitles = {"deu"};
    return p;
}

} // namespace

void SetDvbPalDefaults(uint8_t t, std::array<uint8_t, 28>& parameters) {
    const bool baseband = t == 0x5B || t == 0x5C;
    const bool terrestrial = t == 0xD4 || t == 0xD6 || t == 0xDF || t == 0xE0 || t == 0xE3 || t == 0xE5;
    if (!baseband && !terrestrial) return;
    for (const int c : {0, 1}) {
        // The second channel repeats the first 13 parameters later, so the positions written below
        // end at 10 and 23, within the 28 of the array.
        const size_t first = c == 0 ? 5 : 18; // parameter of the channel's record byte +30 (+836)
        if (baseband) parameters[first] = 100;
        // +41 (+843): bandwidth bits 4-5, mode bits 6-7, guard interval bits 0-2.
        if (terrestrial) parameters[first + 1] = 0x60;
        parameters[first + 4] = c == 0 && t == 0xDF ? 0 : 1; // +34 (+840)
        parameters[first + 5] = 20;                          // +35 (+841)
    }
}

bool DvbPalCard::Speaks(uint8_t t) {
    return t == 0x5B || t == 0x5C || t == 0x81 || (t >= 0xD1 && t <= 0xDB) || (t >= 0xDE && t <= 0xE7);
}

// Lists that already hold programs are kept. For an empty one, a negative generated value means
// three sample programs, while 0 leaves the input without programs, which UpdateStatus reports as
// no signal.
void DvbPalCard::Finish(ClassicCardMemory& classic) {
    for (int c = 0; c < 2; ++c) {
        auto& list = programs[size_t(c)];
        if (list.empty()) {
            const int count = generated[size_t(c)] >= 0 ? generated[size_t(c)] : 3;
            for (int n = 0; n < count; ++n) {
                list.push_back(Sample(c, n));
                if (generated[size_t(c)] >= 0) list.back().name = "Program " + QByteArray::number(n + 1);
            }
        }
        // The card keeps the list of its last search and decodes the first program.
        Channel& ch = channels[size_t(c)];
        ch.found = int(list.size());
        // Program numbers start at 1, hence the extra element. Starting at nameDelay makes these
        // names readable at once; a finished search resets the counters to 0 and brings the delay
        // back.
        ch.nameReads.assign(list.size() + 1, nameDelay);
        ch.selected = list.empty() ? 0 : 1;
    }
    UpdateStatus(classic);
}

// Turns the 1-based selection into a list entry, or null for 0 and for numbers past the end. The
// pointer refers into the list and must not outlive a change to it.
const DvbPalProgram* DvbPalCard::Selected(int c) const {
    const int s = channels[size_t(c)].selected;
    const auto& list = programs[size_t(c)];
    return s >= 1 && s <= int(list.size()) ? &list[size_t(s - 1)] : nullptr;
}

// Bit 1: no input signal (an input without programs); bit 2: no service
// decoded (none chosen, or a scrambled one).
void DvbPalCard::UpdateStatus(ClassicCardMemory& classic) {
    if (fixedStatus) return;
    for (int c = 0; c < 2; ++c) {
        const DvbPalProgram* p = Selected(c);
        classic.status[size_t(c)] = programs[size_t(c)].empty() ? 0x02 : (!p || p->scrambled) ? 0x04 : 0x00;
    }
}

// 22 bytes: audio and subtitle index, audio language, subtitle language, 2
// reserved, the audio PID (low byte first), 4 reserved, the second audio's
// language and PID, 1 reserved. Cards without a second audio send 14.
QByteArray DvbPalCard::StreamInfo(int c) const {
    const Channel& ch = channels[size_t(c)];
    QByteArray info(22, '\0');
    const DvbPalProgram* p = Selected(c);
    if (p) {
        info[0] = char(ch.audio);
        info[1] = char(ch.subtitlesOn ? ch.subtitle : 0);
        if (ch.audio >= 1 && ch.audio <= p->audios.size()) {
            const auto& a = p->audios[ch.audio - 1];
            info.replace(2, 3, Language(a.first));
            PutPid(info, 10, a.second);
        }
        const bool sub = ch.subtitlesOn && ch.subtitle >= 1 && ch.subtitle <= p->subtitles.size();
        info.replace(5, 3, sub ? Language(p->subtitles[ch.subtitle - 1]) : QByteArray("???"));
        if (ch.audio2 >= 1 && ch.audio2 <= p->audios.size()) {
            const auto& a = p->audios[ch.audio2 - 1];
            info.replace(16, 3, Language(a.first));
            PutPid(info, 19, a.second);
        }
    }
    // The cut at 14 keeps the first audio PID at 10 and 11 and drops the second audio's fields,
    // which start at 16.
    return TwoAudio(type_) ? info : info.left(14);
}

std::optional<QByteArray> DvbPalCard::Frame(uint8_t sub, const QByteArray& d, ClassicCardMemory& classic) {
    // Bit 7 selects the channel: 0x01 decodes on the first, 0x81 on the second. Answers repeat the
    // sub-command with that bit intact.
    const int c = sub & 0x80 ? 1 : 0;
    Channel& ch = channels[size_t(c)];
    const auto& list = programs[size_t(c)];
    const int size = int(d.size());
    const uint8_t arg = size > 0 ? uint8_t(d[0]) : 0;
    switch (sub & 0x7F) {
    case 0x00: // the program whose name comes next
        if (size != 1) return std::nullopt;
        ch.queried = arg;
        return Reply(sub, {});
    case 0x01: { // decode program n
        if (size != 1 || arg < 1 || arg > std::max(ch.found, 0) || arg > list.size()) return std::nullopt;
        ch.selected = arg;
        ch.audio = ch.audio2 = 1;
        ch.subtitle = 0;
        ch.subtitlesOn = false;
        // Makes the next read of the audio count (0x08) answer 0 once, as if decoding were still
        // under way.
        ch.decodeWait = 1;
        UpdateStatus(classic);
        return Reply(sub, {});
    }
    case 0x02: { // the search: busy, then running, then the number found
        if (size != 0) return std::nullopt;
        if (!ch.searching) {
            // With searchZero set, a search result is given out once: its final poll leaves
            // zeroReports at 1, so later reads answer 0.
            const int reported = searchZero && ch.zeroReports++ > 0 ? 0 : ch.found;
            return Reply(sub, QByteArray(1, char(std::min(reported, 255))));
        }
        ++ch.polls;
        // With searchBusy 2 and searchRunning 3, polls 1 and 2 get this busy frame, polls 3 to 5
        // get a count of 0, and poll 6 ends the search. The busy frame carries 0xFF where the
        // sub-command normally stands.
        if (ch.polls <= searchBusy) return QByteArray("\x01\xFF\x00", 3);
        if (ch.polls <= searchBusy + searchRunning) return Reply(sub, QByteArray(1, '\0'));
        ch.searching = false;
        ch.found = int(list.size());
        ch.nameReads.assign(list.size() + 1, 0);
        ch.zeroReports = 1;
        return Reply(sub, QByteArray(1, char(std::min(ch.found, 255))));
    }
    case 0x05: { // a program's name and a terminator; "???" keeps the query
        if (size != 0) return std::nullopt;
        QByteArray name;
        if (ch.queried >= 1 && ch.queried <= std::min<int>(ch.found, int(list.size()))) {
            int& reads = ch.nameReads[size_t(ch.queried)];
            if (reads++ < nameDelay) return Reply(sub, QByteArray("???", 4));
            name = list[size_t(ch.queried - 1)].name;
        } else if (const DvbPalProgram* p = Selected(c)) {
            name = p->name;
        }
        // Once a name is delivered the query is spent, so another 0x05 without a new 0x00 names
        // the decoded program.
        ch.queried = 0;
        return Reply(sub, name + '\0');
    }
    case 0x06: { // twelve bytes; the last: bit 0 radio, bit 1 scrambled
        if (size != 0) return std::nullopt;
        QByteArray report(12, '\0');
        if (const DvbPalProgram* p = Selected(c))
            report[11] = char((p->radio ? 1 : 0) | (p->scrambled ? 2 : 0));
        return Reply(sub, report);
    }
    case 0x08: { // audio streams of the decoded program, 0 until it is decoded
        if (size != 0) return std::nullopt;
        const DvbPalProgram* p = Selected(c);
        int count = p ? int(p->audios.size()) : 0;
        // The wait is used up by reads of this count, not by elapsed time.
        if (ch.decodeWait > 0) {
            --ch.decodeWait;
            count = 0;
        }
        return Reply(sub, QByteArray(1, char(count)));
    }
    case 0x09: { // [i][PID low][PID high][language][0]
        const DvbPalProgram* p = Selected(c);
        if (size != 1 || !p || arg < 1 || arg > p->audios.size()) return std::nullopt;
        QByteArray a(3, '\0');
        a[0] = char(arg);
        PutPid(a, 1, p->audios[arg - 1].second);
        return Reply(sub, a + p->audios[arg - 1].first + '\0');
    }
    case 0x0A: // audio (and second audio)
        if (size < 1 || size > 2) return std::nullopt;
        // The index is stored unchecked; StreamInfo tests it against the program's streams before
        // looking one up. A one-byte request leaves the second audio as it was.
        ch.audio = arg;
        if (size == 2) ch.audio2 = uint8_t(d[1]);
        return Reply(sub, {});
    case 0x0B: {
        if (size != 0) return std::nullopt;
        const DvbPalProgram* p = Selected(c);
        return Reply(sub, QByteArray(1, char(p ? p->subtitles.size() : 0)));
    }
    case 0x0C: { // [i][language][0]
        const DvbPalProgram* p = Selected(c);
        if (size != 1 || !p || arg < 1 || arg > p->subtitles.size()) return std::nullopt;
        return Reply(sub, QByteArray(1, char(arg)) + Language(p->subtitles[arg - 1]) + '\0');
    }
    case 0x0D:
        if (size != 1) return std::nullopt;
        // Stores the index without switching subtitles on; that takes 0x0E, which in turn leaves
        // the index alone.
        ch.subtitle = arg;
        return Reply(sub, {});
    case 0x0E:
        if (size != 1 || arg > 1) return std::nullopt;
        ch.subtitlesOn = arg == 1;
        return Reply(sub, {});
    case 0x10: // start the search
        if (size != 0) return std::nullopt;
        // Starting again during a search restarts its polls from zero. The selected program and
        // the old found count stay in force until the search ends.
        ch.searching = true;
        ch.polls = 0;
        ch.zeroReports = 0;
        ++searches;
        return Reply(sub, {});
    case 0x11: // the stream selection written back: audio and subtitle index
        if (size != 8 && size != 11) return std::nullopt;
        ch.audio = uint8_t(d[0]);
        ch.subtitle = uint8_t(d[1]);
        // Here index 0 also switches subtitles off and another value switches them on, with no
        // 0x0E needed. The bytes after the first two are ignored.
        ch.subtitlesOn = ch.subtitle != 0;
        return Reply(sub, {});
    case 0x12:
        if (size != 0) return std::nullopt;
        return Reply(sub, StreamInfo(c));
    case 0x20:
        if (size != 0) return std::nullopt;
        return Reply(sub, QByteArray(1, char(ch.tvNorm)));
    case 0x21:
        if (size != 1) return std::nullopt;
        ch.tvNorm = arg;
        return Reply(sub, {});
    case 0x28: // the CI expansion, bit 0
        // The expansion belongs to the whole card, so it is answered for 0x28 and not for 0xA8.
        if (size != 0 || c == 1) return std::nullopt;
        return Reply(sub, QByteArray(1, char(ciExpansion ? 1 : 0)));
    default:
        return std::nullopt;
    }
}

} // namespace headend_sim
