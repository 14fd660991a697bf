#pragma once
// Archives written as other zip tools write them: raw entry names, as given.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <utility>

namespace testing_support {

// An archive with the given raw entry names, stored or deflated.
inline void WriteZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries,
                     int method = Z_DEFLATED) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        method, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

} // namespace testing_support
