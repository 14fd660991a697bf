/*
 * Simulates a receiver card's own sub-commands on top of a list of described programs.
 * ParseTerrProgram fills that list; Programmed or Tune takes the input channel from the card
 * image, and Answer then serves queries and changes against the programs found on that channel.
 * The number in onAir is a place in that filtered list, so OnAir resolves it anew against the
 * channel at hand. Answer and Status read the channel from the image passed in, while tuned_ just
 * tells Programmed whether the channel changed.
 */
#include "tools/headend-sim/terr_card.h"

namespace headend_sim {
namespace {

constexpr uint8_t kBusy = 2;

// The image holds the frequency as BCD with the low pair first: p[2] = 0x40 and p[3] = 0x47 give
// 4740.
int ChannelOf(const std::array<uint8_t, 28>& p) {
    const uint8_t low = p[2], high = p[3];
    return (high >> 4) * 1000 + (high & 15) * 100 + (low >> 4) * 10 + (low & 15);
}

QByteArray Byte(int value) {
    return QByteArray(1, char(uint8_t(value)));
}

} // namespace

// The order of `programs` gives the program numbers, since callers take number n as element n - 1.
// The pointers lead into `programs` and hold until that vector is changed, so they must not be
// kept across calls.
std::vector<const TerrProgram*> TerrPalCard::Found(int channel) const {
    std::vector<const TerrProgram*> found;
    for (const TerrProgram& p : programs)
        if (p.channel == channel && !p.name.isEmpty()) found.push_back(&p);
    return found;
}

// Entries without a name count here, unlike in Found, so a channel can have a signal and still
// offer no program.
bool TerrPalCard::HasSignal(int channel) const {
    for (const TerrProgram& p : programs)
        if (p.channel == channel) return true;
    return false;
}

// Null when nothing is put out or when the number lies beyond the programs of this channel.
const TerrProgram* TerrPalCard::OnAir(int channel) const {
    const auto found = Found(channel);
    return onAir >= 1 && onAir <= int(found.size()) ? found[size_t(onAir - 1)] : nullptr;
}

void TerrPalCard::Programmed(const std::array<uint8_t, 28>& parameters) {
    ++programmings;
    const int channel = ChannelOf(parameters);
    // Programming the same channel again keeps the chosen program, audio and subtitle. tuned_
    // starts at -1, which no BCD value yields, so without an earlier Tune the first call goes
    // through.
    if (channel == tuned_) return;
    tuned_ = channel;
    onAir = Found(channel).empty() ? 0 : 1;
    audio = 1;
    subtitle = 0;
    subtitlesOn = false;
}

void TerrPalCard::Tune(const std::array<uint8_t, 28>& parameters) {
    tuned_ = ChannelOf(parameters);
    // Set even if the channel has no program; OnAir then returns null because the list is empty.
    onAir = 1;
}

uint8_t TerrPalCard::Status(const std::array<uint8_t, 28>& parameters) const {
    const int channel = ChannelOf(parameters);
    if (!HasSignal(channel)) return 0x02;
    const TerrProgram* p = OnAir(channel);
    return !p || p->scrambled ? 0x04 : 0x00;
}

std::optional<TerrReply> TerrPalCard::Answer(const std::array<uint8_t, 28>& parameters, uint8_t sub,
                                             const QByteArray& d) {
    const int channel = ChannelOf(parameters);
    const auto found = Found(channel);
    const int count = int(found.size());
    const auto at = [&](int n) { return n >= 1 && n <= count ? found[size_t(n - 1)] : nullptr; };
    const int arg = d.isEmpty() ? -1 : uint8_t(d[0]);
    const TerrProgram* air = OnAir(channel);
    switch (sub) {
    case 0x00: // choose program n for the name query
        if (d.size() != 1) return std::nullopt;
        // Kept unchecked: a number above the count makes the name query answer an empty name.
        selected_ = arg;
        return TerrReply{};
    case 0x01: { // switch the output to program n
        if (d.size() != 1) return std::nullopt;
        // While refusals are left, a request uses one up whatever number it names. With switchWait
        // = 2 the first two requests after a search answer 0 and the third can switch.
        if (switchesLeft_ > 0 || !at(arg)) {
            if (switchesLeft_ > 0) --switchesLeft_;
            return TerrReply{0, Byte(0)};
        }
        onAir = arg;
        audio = 1;
        subtitle = 0;
        subtitlesOn = false;
        return TerrReply{0, Byte(1)};
    }
    case 0x02: // search result
        if (!d.isEmpty()) return std::nullopt;
        // With searchBusyPolls = 2 the first two polls are busy and the third delivers the count.
        if (pollsLeft_ > 0) {
            --pollsLeft_;
            return TerrReply{kBusy, {}};
        }
        return TerrReply{0, Byte(std::min(count, 255))};
    case 0x05: { // name of the chosen program, or of the one on air
        if (!d.isEmpty()) return std::nullopt;
        const TerrProgram* p = selected_ ? at(selected_) : air;
        // The choice holds for one name query; the next one falls back to the program on air.
        selected_ = 0;
        return TerrReply{0, p ? p->name : QByteArray()};
    }
    case 0x06: { // reception report: byte 13 of the reply frame holds the service flags
        if (!d.isEmpty()) return std::nullopt;
        QByteArray report(12, '\0');
        if (air) report[11] = char((air->radio ? 1 : 0) | (air->scrambled ? 2 : 0));
        return TerrReply{0, report};
    }
    case 0x08:
        if (!d.isEmpty()) return std::nullopt;
        return TerrReply{0, Byte(air ? int(air->audio.size()) : 0)};
    case 0x09: { // [i][PID low][PID high][language]
        if (d.size() != 1 || !air || arg < 1 || arg > int(air->audio.size())) return std::nullopt;
        const auto& [pid, language] = air->audio[size_t(arg - 1)];
        // The index is echoed and the PID goes out low byte first: index 1 with PID 0x0123 starts
        // 01 23 01.
        return TerrReply{0, d + Byte(pid & 0xFF) + Byte(pid >> 8) + language};
    }
    case 0x0A:
        if (d.size() != 1) return std::nullopt;
        audio = arg;
        return TerrReply{};
    case 0x0B:
        if (!d.isEmpty()) return std::nullopt;
        return TerrReply{0, Byte(air ? int(air->subtitles.size()) : 0)};
    case 0x0C:
        if (d.size() != 1 || !air || arg < 1 || arg > int(air->subtitles.size())) return std::nullopt;
        return TerrReply{0, d + air->subtitles[arg - 1]};
    case 0x0D:
        if (d.size() != 1) return std::nullopt;
        subtitle = arg;
        return TerrReply{};
    case 0x0E:
        if (d.size() != 1) return std::nullopt;
        subtitlesOn = arg != 0;
        return TerrReply{};
    case 0x10: // the search starts; the result follows after a few busy polls
        if (!d.isEmpty()) return std::nullopt;
        ++searches;
        pollsLeft_ = searchBusyPolls;
        switchesLeft_ = switchWait;
        return TerrReply{};
    case 0x12: { // stream block: 2 bytes, audio language, subtitle language, ..., audio PID at 10-11
        if (!d.isEmpty()) return std::nullopt;
        QByteArray block(21, '\0');
        if (air) {
            const bool hasAudio = audio >= 1 && audio <= int(air->audio.size());
            if (hasAudio) {
                const auto& [pid, language] = air->audio[size_t(audio - 1)];
                // Padded or cut to exactly three bytes, so that replace() keeps the block at 21
                // bytes and the PID at its position: "de" becomes 64 65 00.
                block.replace(2, 3, language.leftJustified(3, '\0', true));
                block[10] = char(pid & 0xFF);
                block[11] = char(pid >> 8);
            }
            const bool shown = subtitlesOn && subtitle >= 1 && subtitle <= int(air->subtitles.size());
            // Question marks stand for "no subtitle shown"; with no program on air these bytes
            // stay 0.
            block.replace(5, 3, shown ? air->subtitles[subtitle - 1].leftJustified(3, '\0', true) : "???");
        }
        return TerrReply{0, block};
    }
    case 0x20:
        if (!d.isEmpty()) return std::nullopt;
        return TerrReply{0, Byte(tvNorm)};
    case 0x21:
        if (d.size() != 1) return std::nullopt;
        tvNorm = uint8_t(arg);
        return TerrReply{};
    case 0x22:
    case 0x24: {
        if (!d.isEmpty()) return std::nullopt;
        const auto& block = sub == 0x22 ? block1 : block2;
        return TerrReply{0, QByteArray(reinterpret_cast<const char*>(block.data()), 12)};
    }
    case 0x23:
    case 0x25: {
        if (d.size() != 12) return std::nullopt;
        auto& block = sub == 0x23 ? block1 : block2;
        for (int i = 0; i < 12; ++i)
            block[size_t(i)] = uint8_t(d[i]);
        return TerrReply{};
    }
    default:
        return std::nullopt;
    }
}

bool ParseTerrProgram(const QString& channelText, const QMap<QString, QString>& options,
                      const QStringList& flags, TerrPalCard& card, QString* error) {
    const auto fail = [&](const QString& what) {
        *error = what;
        return false;
    };
    for (auto it = options.begin(); it != options.end(); ++it)
        if (it.key() != "name" && it.key() != "audio" && it.key() != "subtitles")
            return fail(QStringLiteral("program takes no %1=").arg(it.key()));
    for (const QString& f : flags)
        if (f != "radio" && f != "scrambled") return fail(QStringLiteral("program takes no \"%1\"").arg(f));
    bool ok = false;
    TerrProgram p;
    p.channel = channelText.toInt(&ok);
    if (!ok || p.channel < 0 || p.channel > 9999)
        return fail(QStringLiteral("program takes the input frequency's four digits, as in 4740"));
    p.name = options.value("name").toLatin1();
    if (p.name.size() > 130) return fail(QStringLiteral("a program name holds at most 130 characters"));
    p.radio = flags.contains("radio");
    p.scrambled = flags.contains("scrambled");
    if (options.contains("audio")) {
        for (const QString& entry : options["audio"].split(u',')) {
            const QStringList parts = entry.split(u':');
            const int pid = parts.value(0).toInt(&ok);
            // The count of parts is tested first, which keeps parts[1] valid. 0x1FFF is the
            // highest 13-bit PID.
            if (parts.size() != 2 || !ok || pid < 1 || pid > 0x1FFF || parts[1].size() > 20)
                return fail(QStringLiteral("audio= takes PID:LANGUAGE,..."));
            p.audio.emplace_back(uint16_t(pid), parts[1].toLatin1());
        }
    }
    if (options.contains("subtitles"))
        for (const QString& language : options["subtitles"].split(u','))
            p.subtitles.append(language.toLatin1().left(20));
    // Reached after all checks, so a rejected line leaves the card as it was.
    card.programs.push_back(p);
    return true;
}

} // namespace headend_sim
