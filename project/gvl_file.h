#pragma once
// The routing configuration file (.gvl) of one router output: its SI
// configuration, repetition rates and all its filter, remapping and CA tables,
// as raw little-endian blocks between bracketed section tags. There is no
// length or checksum; a file always has the same size.
#include "project/project_record.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace project {

inline constexpr std::size_t kGvlFileSize = 76430;

// The blocks of output `output` (0 A ... 3 D) in the file's order: the
// inputs A, B, C, D for output A and B, A, C, D for the other outputs.
QByteArray BuildGvlFile(const ExtendedCardRecord& record, int output);

enum class GvlLoad {
    Loaded,
    Invalid, // no "[Header]", a section cut short or a count beyond its table
};

// Loads `file` into output `output`: sections that are missing keep their
// tables; sources that name input A or B point to the output's own input;
// the card-wide SDTother, EITother and NIT choices in force are kept. A file
// that is not valid changes nothing.
GvlLoad ApplyGvlFile(const QByteArray& file, ExtendedCardRecord& record, int output);

// Reads the file the user chose and applies it. Only a regular file of at most
// kGvlFileSize bytes is read: a FIFO, a device or a larger file is no
// configuration file (Invalid), and nothing waits on it or reads it whole.
GvlLoad LoadGvlFile(const QString& path, ExtendedCardRecord& record, int output);

} // namespace project
