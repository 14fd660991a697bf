// The project-file reader on arbitrary bytes. Whatever loads is saved, and
// the saved file must load back to the same record: a second save gives the
// same bytes.
#include "fuzz/project_round_trip.h"
#include "link/card_section_codec.h"
#include "platform/messagebox.h"
#include "project/extended_sections.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        // The card sections as the program reads and writes them.
        bus::InstallCardSectionCodec();
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
            return platform::DefaultAnswer(request.flags);
        });
        return true;
    }();
    (void)quiet;
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    using project_round_trip::Outcome;
    const Outcome outcome =
        project_round_trip::LoadSaveLoadSave(image, nullptr, nullptr, project_round_trip::Extended::Touched);
    if (outcome != Outcome::Refused && outcome != Outcome::Stable) std::abort();
    // The document the last load parsed is kept until the next load; freed
    // here, a run frees what it allocated, and the fuzzer has no cause to run
    // an input again in search of a leak.
    project::ExtendedSections().ProjectCleared();
    return 0;
}
