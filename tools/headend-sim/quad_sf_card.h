#pragma once
// The four-input service-filter cards' side of the stream-information and
// measurement items when the card is described as hostile: every count in
// its answers lies above what a receiver may keep (more than 128 services,
// more than 64 streams in a service, more than 16 CA entries, names longer
// than 35 characters, more measured values than PIDs asked for).
#include <QByteArray>
#include <cstdint>

namespace headend_sim {

// The value of a tag-65 answer for `input`.
QByteArray HostileStreamInfo(int input);
// The value of a tag-68 answer for `input`.
QByteArray HostileDataRates(int input);

} // namespace headend_sim
