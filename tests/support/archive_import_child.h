#pragma once
// Runs tests/archive_import_child: an archive import into `import` that ends
// itself as kill -9 would just before step `step` of putting its files in
// place (0: never). The exit code, -1 when it was ended, and the number of
// steps it printed when it went through.
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <utility>

namespace testing_support {

inline std::pair<int, int> ImportArchiveUntil(const QString& archive, const QString& import, int step) {
    QProcess child;
    child.start(QStringLiteral(TRIMVO_BINARY_DIR "/tests/archive_import_child"),
                {archive, import, QString::number(step)});
    EXPECT_TRUE(child.waitForFinished(60000));
    const int code = child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    return {code, child.readAllStandardOutput().trimmed().toInt()};
}

} // namespace testing_support
