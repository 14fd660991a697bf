#include "link/bus_trace.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QDir>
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

namespace {
// A write of debug.txt that failed ends the file's part of the trace for this
// run: told once, not at every telegram.
bool debugFileStopped = false;
} // namespace

void WriteDebugFile(const QString& request, const QString& answer) {
    if (debugFileStopped || project::programDirectory.isEmpty()) return;
    const QString path =
        platform::ResolveCaseInsensitive(project::programDirectory, QStringLiteral("debug.txt"));
    const QByteArray entry = request.toLatin1() + "\r\n" + answer.toLatin1() + "\r\n\r\n";
    QFile file(path);
    bool written = false;
    bool reported = false;
    if (file.exists() && file.size() > BusTrace::kDebugFileLimit) {
        // Started afresh as a whole file: a full disk leaves the old one as it was.
        const platform::WriteResult result = platform::WriteFileAtomically(path, entry);
        written = result;
        reported = result.Reported();
    } else if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const qint64 before = file.size();
        written = file.write(entry) == entry.size() && file.flush();
        // No piece of an entry stays behind the entries before it.
        if (!written) file.resize(before);
    }
    if (written) return;
    debugFileStopped = true;
    if (!reported)
        platform::MessageBox(QStringLiteral("The bus trace could not be written to:\n\n%1\n\nIt is no longer "
                                            "written there until the program is started again.")
                                 .arg(QDir::toNativeSeparators(path)),
                             QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
}

void ResumeDebugFile() {
    debugFileStopped = false;
}

} // namespace bus
