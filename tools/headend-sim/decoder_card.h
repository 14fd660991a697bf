#pragma once
// What a four-input decoder card reports about itself besides the sections it
// keeps: the services it receives at each input (streaminfo), each decoder's
// error word and the card clock (decoder_info), and its two CAM slots
// (cam_info).
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace headend_sim {

struct DecoderAudio {
    QByteArray language; // empty: the card names none
    int pid = 0;
    QByteArray type; // "mpg", "ac3", "aac"
};

struct DecoderService {
    int id = 0;
    QByteArray name;
    bool tv = true;
    bool scrambled = false;
    std::vector<DecoderAudio> audio;
    std::vector<QByteArray> subtitles;
};

// Texts the card sends escape the five markup characters as numeric references.
QByteArray Escaped(const QByteArray& text);

struct DecoderCardState {
    // Services by input 1-4; an input without any carries three sample services.
    std::map<int, std::vector<DecoderService>> received;
    std::array<uint32_t, 4> errorWords{}; // per decoder
    std::array<QByteArray, 2> camNames{QByteArray("Sample CAM"), QByteArray()};
    std::array<bool, 2> camInstalled{true, false};
    // This many stream-information reads are answered without services, as
    // while the card still collects them.
    mutable int notReady = 0;

    // The answer element to a read of `key` ("streaminfo 1", "decoder_info 2",
    // "cam_info"), or nothing for the sections the card keeps from a write.
    std::optional<QByteArray> Answer(const QString& key) const;
    const std::vector<DecoderService>& Services(int input) const;
};

} // namespace headend_sim
