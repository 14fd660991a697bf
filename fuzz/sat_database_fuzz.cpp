// Reads one input as a satellite database. A file that is read must write back
// to bytes that read to the same tables, and every text must stay terminated.
#include "project/sat_database.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

template <size_t N> void CheckTerminated(const char (&field)[N]) {
    if (!std::memchr(field, 0, N)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace project;
    static auto tables = std::make_unique<SatDatabaseTables>();
    static auto again = std::make_unique<SatDatabaseTables>();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (ParseSatDatabase(bytes, *tables) != SatFileResult::Ok) return 0;
    for (const AnalogSatProgram& p : tables->analog) {
        CheckTerminated(p.name);
        CheckTerminated(p.frequency);
        CheckTerminated(p.soundCarrier1);
        CheckTerminated(p.soundCarrier2);
    }
    for (const DigitalSatProgram& p : tables->digital) {
        CheckTerminated(p.name);
        for (const auto& stream : p.streams)
            CheckTerminated(stream);
        CheckTerminated(p.codeRate);
        CheckTerminated(p.tsId);
        CheckTerminated(p.onId);
    }
    const QByteArray written = FormatSatDatabase(*tables);
    if (ParseSatDatabase(written, *again) != SatFileResult::Ok) __builtin_trap();
    if (FormatSatDatabase(*again) != written) __builtin_trap();
    return 0;
}
