/*
 * Builds the markup a decoder card returns for the sections it makes up itself. Answer splits the
 * key into a name and a number, then assembles nested elements with Leaf and Escaped, taking
 * services from what was configured or from built-in samples. Unknown names and numbers out of
 * range give nullopt.
 */
#include "tools/headend-sim/decoder_card.h"

namespace headend_sim {

// Each replaced character becomes a reference with four hexadecimal digits, so an ampersand (0x26)
// is sent with the digits 0026. Other bytes pass unchanged.
QByteArray Escaped(const QByteArray& text) {
    QByteArray out;
    for (char c : text) {
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            out += QByteArray("&#x") + QByteArray::number(uint8_t(c), 16).rightJustified(4, '0') + ';';
        else
            out += c;
    }
    return out;
}

namespace {

QByteArray Leaf(const char* name, const QByteArray& value) {
    return QByteArray("<") + name + '>' + value + "</" + name + ">\n";
}

// Identifiers are spread by input so that they differ between inputs: input 2 gives 513, 514 and
// 515.
std::vector<DecoderService> SampleServices(int input) {
    const int base = input * 0x100;
    DecoderService one{base + 1, "Channel One", true, false, {{"deu", 0x102, "mpg"}, {"eng", 0x103, "mpg"}},
                       {"deu"}};
    DecoderService two{base + 2, "Channel Two", true, true, {{"fra", 0x202, "mpg"}, {"fra", 0x203, "ac3"}},
                       {}};
    DecoderService three{base + 3, "Radio Three", false, false, {{"deu", 0x302, "mpg"}}, {}};
    return {one, two, three};
}

} // namespace

const std::vector<DecoderService>& DecoderCardState::Services(int input) const {
    // Static because Services returns a reference, which must outlive the call. The cards can
    // share the samples, as these depend on the input alone.
    static std::map<int, std::vector<DecoderService>> samples;
    const auto found = received.find(input);
    if (found != received.end()) return found->second;
    auto& sample = samples[input];
    if (sample.empty()) sample = SampleServices(input);
    return sample;
}

std::optional<QByteArray> DecoderCardState::Answer(const QString& key) const {
    const int space = int(key.indexOf(u' '));
    const QString name = space < 0 ? key : key.left(space);
    // Without a number, or with text that is none, num is 0, which the range checks below refuse;
    // cam_info ignores it.
    const int num = space < 0 ? 0 : key.mid(space + 1).toInt();
    if (name == QLatin1String("streaminfo") && num >= 1 && num <= 4) {
        QByteArray e = "<streaminfo num=\"" + QByteArray::number(num) + "\">\n";
        e += Leaf("ts_id", QByteArray::number(1000 + num)) + Leaf("on_id", "1");
        int n = 0;
        // Counts down even though Answer is const, so each such read brings the card one step
        // nearer to listing its services.
        if (notReady > 0) {
            --notReady;
            return e + "</streaminfo>\n";
        }
        for (const DecoderService& s : Services(num)) {
            e += "<serv num=\"" + QByteArray::number(++n) + "\">\n";
            e += Leaf("serv_id", QByteArray::number(s.id)) + Leaf("serv_name", Escaped(s.name)) +
                 Leaf("serv_type", s.tv ? "tv" : "radio") +
                 Leaf("serv_scrambled", s.scrambled ? "yes" : "no");
            // Audio and subtitle numbers start again at 1 within each service, while n runs on
            // through the whole input.
            int a = 0;
            for (const DecoderAudio& audio : s.audio) {
                e += "<audio num=\"" + QByteArray::number(++a) + "\">\n" +
                     Leaf("aud_pid", QByteArray::number(audio.pid));
                if (!audio.language.isEmpty()) e += Leaf("aud_lang", Escaped(audio.language));
                e += Leaf("aud_type", audio.type) + "</audio>\n";
            }
            int k = 0;
            for (const QByteArray& sub : s.subtitles)
                e += "<subtitle num=\"" + QByteArray::number(++k) + "\">\n" + Leaf("sub_lang", Escaped(sub)) +
                     "</subtitle>\n";
            e += "</serv>\n";
        }
        return e + "</streaminfo>\n";
    }
    if (name == QLatin1String("decoder_info") && num >= 1 && num <= 4)
        return "<decoder_info num=\"" + QByteArray::number(num) + "\">\n" +
               Leaf("status", QByteArray::number(errorWords[size_t(num - 1)])) +
               Leaf("date_act", "01.03.2026") + Leaf("time_act", "06:00") +
               Leaf("date_last_sync", "14.12.2026") + Leaf("time_last_sync", "08:00") + "</decoder_info>\n";
    if (name == QLatin1String("cam_info")) {
        QByteArray e = "<cam_info>\n<status>\n";
        // An empty slot still gets its element, with installed 0 and neither status nor module
        // name.
        for (int s = 0; s < 2; ++s) {
            e += "<cam num=\"" + QByteArray::number(s + 1) + "\">\n" +
                 Leaf("installed", camInstalled[s] ? "1" : "0");
            if (camInstalled[s]) e += Leaf("status", "running") + Leaf("module_name", Escaped(camNames[s]));
            e += "</cam>\n";
        }
        return e + "</status>\n</cam_info>\n";
    }
    return std::nullopt;
}

} // namespace headend_sim
