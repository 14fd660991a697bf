// Feeds one input as trimvo_pc_ftp.cfg to the reader of the FTP settings.
// Each value it takes is the rest of one line: no line end in it, and no
// longer than the file.
#include "project/ftp_settings.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace ftp_settings_fuzz {

inline int Run(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    project::FtpSettings s;
    if (!project::ParseFtpSettings(bytes, &s)) return 0;
    for (const QString* value : {&s.server, &s.directory, &s.user, &s.password})
        if (value->contains(u'\n') || value->size() > bytes.size()) __builtin_trap();
    return 0;
}

} // namespace ftp_settings_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return ftp_settings_fuzz::Run(data, size);
}
#endif
