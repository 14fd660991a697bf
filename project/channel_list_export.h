#pragma once
// Channel lists written for other tools: one line per card channel (*.bes),
// one line per use of a TV channel (*.fms and the measuring add-on's hand-over).
#include <QByteArray>
#include <QString>

namespace project {

// The *.bes text of the project: two lines (channel A and B) per slot of
// every unit, CR LF between lines and none after the last.
QByteArray BuildCardChannelList();

// The *.fms text: for every channel-table row, one line per card output on it
// or one line for the unused row; CR LF between lines, none after the last.
QByteArray BuildTvChannelList();

// MP_Trans.fms: the *.fms lines followed by the "[Parameter]" block naming
// `projectFile`.
QByteArray BuildMeasuringHandOver(const QString& projectFile);

// The measuring add-on in `directory`: the first "TRIMVO_MP<n>.EXE" for n from
// 200 down to 101 (names matched without regard to case), empty when none.
QString FindMeasuringAddOn(const QString& directory);

} // namespace project
