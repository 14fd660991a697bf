#pragma once
// trimvo_pc.cfg beside the program: the chosen PC interface and the ten most
// recently used projects.
#include <QByteArray>
#include <QString>

namespace project {

// A recent project's path is written and read with at most 498 characters,
// then its line feed; it holds no line break.
inline constexpr int kMaxRecentPathLength = 498;

// The bytes a path is kept as in the recent-project list.
QByteArray RecentPathBytes(const QString& path);

// Reads the interface into interfaceName and the recent projects into
// recentProjects. 0 when the file cannot be opened, 1 otherwise (also when it
// holds no interface).
int ReadPcSettings();

// Writes the whole file, unless it already holds the same bytes; silent when
// it cannot be written. With
// moveCurrentToTop a named projectPath (no '*') becomes the first recent entry,
// each path listed once, ten at most.
void WritePcSettings(bool moveCurrentToTop);

} // namespace project
