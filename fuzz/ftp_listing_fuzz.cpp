// Feeds one input as a server's machine listing, line by line, to the listing
// reader: a file it takes has a name and a size of -1 or more.
#include "platform/ftp_client.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace ftp_listing_fuzz {

inline int Run(const uint8_t* data, std::size_t size) {
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : listing.split('\n')) {
        platform::FtpFileInfo info;
        if (!platform::ParseMlsdLine(line, &info)) continue;
        if (info.name.isEmpty() || info.size < -1) __builtin_trap();
    }
    return 0;
}

} // namespace ftp_listing_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return ftp_listing_fuzz::Run(data, size);
}
#endif
