#pragma once
// What a classic card keeps behind its sub-commands, as the card sees them:
// each write is stored and the matching read answers from it. Frames arrive
// inside bus command 0xE7 as [n][sub-command][data] (n counts the
// sub-command and its data); replies leave as [n][sub-command][data] with n
// counting the data only.
#include "tools/headend-sim/card_clock.h"
#include "tools/headend-sim/measurement.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace headend_sim {

class ClassicCardMemory {
public:
    // The reply data to one sub-command (without count and sub-command), or
    // nothing when the card does not take it.
    std::optional<QByteArray> Answer(uint8_t sub, const QByteArray& data);
    // Fills the block that read sub-command `readSub` answers, as if it had been written.
    void SetBlock(uint8_t readSub, const QByteArray& bytes) { blocks_[QByteArray(1, char(readSub))] = bytes; }
    // The block that read sub-command `readSub` answers from (empty when never written).
    QByteArray Block(uint8_t readSub) const { return Stored(QByteArray(1, char(readSub)), 0); }

    std::array<uint8_t, 4> status{}; // the four bytes of card status (0xE8)
    uint8_t configMode = 0;          // last configuration-mode byte (0x79)
    int restarts = 0;                // restarts (0xEA)
    QByteArray signal;               // reply to 0x46/0xC6; a fixed reading when empty
    Measurements measured;           // what the description sets, answered when no reply is fixed
    QByteArray collectedFilters;     // pages of 0x73 as received
    QByteArray streamList;           // frames of 0x37 as received
    // Reply to 0x42 (TS-ID, ON-ID high byte first and a status byte per
    // channel); every channel reports "no signal" when empty.
    QByteArray networkIds;
    // Cards that give the time of day answer 0xA2 from this clock; the
    // others take 0xA2 as the read of their option byte.
    std::optional<CardClockSetting> clock;
    QByteArray logBook;  // 8-byte entries: time stamp (high byte first), event, p1-p3
    int logNotReady = 0; // log-book requests answered "no data ready" first

private:
    QByteArray Stored(const QByteArray& key, int size) const;
    // The transmodulator cards' own sub-commands (transmodulator_card.cpp).
    std::optional<QByteArray> TransmodulatorAnswer(uint8_t sub, const QByteArray& data);
    struct List {
        int total = 0;
        QByteArray values;
    };
    std::map<QByteArray, QByteArray> blocks_;
    std::map<int, List> lists_; // read sub-command | channel bit << 8
    QByteArray nameDescriptor_;
};

} // namespace headend_sim
