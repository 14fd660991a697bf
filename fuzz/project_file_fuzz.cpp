// The project-file reader on arbitrary bytes; a file that loads is written
// back as well, so that the kept extended sections are built from it.
#include "app/project/project_file.h"
#include "platform/messagebox.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
            return platform::DefaultAnswer(request.flags);
        });
        return true;
    }();
    (void)quiet;
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    if (project::LoadProjectImage(image, QStringLiteral("fuzz.w16")) == 1) {
        QByteArray written;
        project::BuildProjectImage(written, 0);
    }
    return 0;
}
