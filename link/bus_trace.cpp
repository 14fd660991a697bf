#include "link/bus_trace.h"

#include "platform/files.h"
#include "project/project_state.h"

#include <QFile>

namespace bus {

BusTrace& BusTrace::Instance() {
    static BusTrace trace;
    return trace;
}

void BusTrace::Append(const QString& request, const QString& answer) {
    if (requests_.size() >= kLines) {
        requests_.removeFirst();
        if (!answers_.isEmpty()) answers_.removeFirst();
    }
    requests_.append(request);
    answers_.append(answer);
    Q_EMIT changed();
}

void BusTrace::Clear() {
    requests_.clear();
    answers_.clear();
    Q_EMIT changed();
}

void WriteDebugFile(const QString& request, const QString& answer) {
    if (project::programDirectory.isEmpty()) return;
    const QString path =
        platform::ResolveCaseInsensitive(project::programDirectory, QStringLiteral("debug.txt"));
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (file.exists() && file.size() > BusTrace::kDebugFileLimit)
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file.open(mode)) return;
    file.write(request.toLatin1() + "\r\n" + answer.toLatin1() + "\r\n\r\n");
}

} // namespace bus
