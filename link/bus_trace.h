#pragma once
// The bus trace: the last ten request lines and the last ten answer lines,
// shown by the main frame, and the file debug.txt beside the program.
#include <QObject>
#include <QStringList>

namespace bus {

class BusTrace : public QObject {
    Q_OBJECT
public:
    static constexpr int kLines = 10;
    static constexpr qint64 kDebugFileLimit = 60000;

    static BusTrace& Instance();

    const QStringList& Requests() const { return requests_; }
    const QStringList& Answers() const { return answers_; }

    // Appends one request line and its answer line; the oldest pair goes
    // when ten are kept.
    void Append(const QString& request, const QString& answer);
    void Clear();

Q_SIGNALS:
    void changed();

private:
    QStringList requests_;
    QStringList answers_;
};

// Appends the pair to debug.txt in the program directory; a file already
// larger than 60000 bytes is started afresh. A write that fails is told once
// and ends the file's trace; what the file held stays as it was.
void WriteDebugFile(const QString& request, const QString& answer);
// For tests: the file's trace runs again after a failed write.
void ResumeDebugFile();

} // namespace bus
