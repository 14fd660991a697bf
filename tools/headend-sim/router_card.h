#pragma once
// What the inputs of a router card (and of the two-output router) carry, as
// the head-end description gives it: per input the stream identities, the
// CAT, the services with their components and ECMs, further PIDs and the
// data rates the card measures. The card answers its stream-information,
// TS-PID and data-rate queries from here, and can change what an input
// carries while the program polls it.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace headend_sim {

struct RouterComponent {
    int type = 0; // stream_type, or the card's own 240-243
    int pid = 0;
    QByteArray language; // three letters and the audio type, or empty
    bool scrambled = false;
};

struct RouterService {
    int id = 0;
    int type = 1;
    QByteArray name;
    int pmt = 0;
    int pcr = 0;
    QList<RouterComponent> components;
    QList<std::array<int, 2>> ecms; // CA_system_ID, PID
};

struct RouterInput {
    int tsId = 0;
    int onId = 0;
    QList<std::array<int, 2>> cat; // CA_system_ID, EMM PID
    QList<RouterService> services;
    QList<int> pids;      // further TS PIDs (tables, EMMs)
    QMap<int, int> rates; // PID -> rate in units of 752 bit/s
    // PID conflicts the card has solved on its own: output 1-4, old and new PID.
    QList<std::array<int, 3>> dynamicRemaps;
    // A component an input gains after this many status queries (new stream
    // information: status bit 2 until the next service query of the input).
    struct Gain {
        int afterQueries = -1;
        int service = 0;
        RouterComponent component;
    } gain;
};

class RouterInputs {
public:
    QMap<int, RouterInput> inputs; // 1-4

    // The answer values of items 65, 66, 68 and 138 (one value each, 138 one
    // per input with dynamic remaps), or nothing for other items and for
    // inputs without a description.
    std::optional<QList<QByteArray>> Query(uint8_t tag, const QByteArray& params, const QByteArray& measured);
    // Counts a status query; sets bit 2 of the inputs' module status while
    // they have new stream information.
    void OnStatusQuery(std::array<uint8_t, 16>& status);

    // Description lines: "tsinput", "component", "gain" (see description.h).
    // Empty when the line was taken, else the mistake.
    QString TsInputLine(int input, const QMap<QString, QString>& options);
    QString ComponentLine(int input, int service, const QMap<QString, QString>& options, bool scrambled);
    QString GainLine(int input, int service, const QMap<QString, QString>& options);
    // A service line of a card whose inputs are described.
    void AddService(int input, int id, int type, const QByteArray& name);

private:
    QByteArray StreamInfo(int input, int mask) const;
    QByteArray TsPids(int input) const;
    int RateOf(const RouterInput& in, int pid) const;

    std::array<bool, 5> newInformation_{};
    int statusQueries_ = 0;
};

} // namespace headend_sim
