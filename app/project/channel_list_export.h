#pragma once
// Channel lists written for other tools: one line per card channel (*.bes).
#include <QByteArray>

namespace project {

// The *.bes text of the project: two lines (channel A and B) per slot of
// every unit, CR LF between lines and none after the last.
QByteArray BuildCardChannelList();

} // namespace project
