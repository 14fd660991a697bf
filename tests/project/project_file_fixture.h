#pragma once
// Project files put together by hand from the format tables: section tags
// with their line ends and blocks of zeros with bytes placed at offsets.
#include "platform/messagebox.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace project_file_fixture {

inline QByteArray Le32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

inline QByteArray Fill(int size, char c) {
    return QByteArray(size, c);
}

// `size` zero bytes with the given pieces placed at their offsets.
inline QByteArray Block(int size, std::initializer_list<std::pair<int, QByteArray>> pieces = {}) {
    QByteArray b(size, '\0');
    for (const auto& [offset, bytes] : pieces)
        b.replace(offset, bytes.size(), bytes);
    return b;
}

class FileImage {
public:
    // A section tag; with `lead` preceded by CR LF.
    FileImage& Tag(const QByteArray& tag, bool lead = true) {
        if (lead) bytes += "\r\n";
        bytes += tag + "\r\n";
        return *this;
    }
    FileImage& Raw(const QByteArray& b) {
        bytes += b;
        return *this;
    }
    FileImage& Trailer(const char* version = "7.10") {
        Tag("[Store information]");
        bytes += QByteArray("Version: ") + version + "\r\nDate: 05.03.2024 - 07:08:09\r\n";
        return *this;
    }
    QByteArray bytes;
};

inline QByteArray CardTag(int u, int s, const char* suffix = "") {
    return QByteArray("[") + QByteArray::number(u) + ". Einheit / " + QByteArray::number(s) + ". Karte" +
           suffix + "]";
}
inline QByteArray UnitTag(int u) {
    return QByteArray("[") + QByteArray::number(u) + ". Einheit]";
}
inline QByteArray MultiswitchTag(int u) {
    return QByteArray("[") + QByteArray::number(u) + ". Einheit / Multischalterdaten]";
}

constexpr int kHeaderStart = 16; // behind "[Projektdaten]\r\n"
constexpr int kProjectIdOffset = kHeaderStart + 820;

inline QByteArray MaskProjectId(QByteArray b) {
    if (b.size() >= kProjectIdOffset + 4) b.replace(kProjectIdOffset, 4, QByteArray(4, '\0'));
    return b;
}

// Answers every box with the default button and counts them.
class AnyBoxes {
public:
    AnyBoxes() {
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            ++count;
            return platform::DefaultAnswer(r.flags);
        });
    }
    ~AnyBoxes() { platform::SetMessageBoxHandler(std::move(previous_)); }
    int count = 0;

private:
    platform::MessageBoxHandler previous_;
};

class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        project::SetExtendedSectionCodec(nullptr);
        project::ResetProject();
        project::cardSetupOptions = 0;
        project::sessionOpen = 0;
        project::webReplacementsActive = 0;
        project::hasExtendedCards = 0;
        project::programVersionText = QStringLiteral("Version 7.10");
        project::FileHooks() = {};
        project::FileHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        project::FileHooks() = {};
        project::SetExtendedSectionCodec(nullptr);
    }

    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString Write(const char* name, const QByteArray& bytes) const {
        const QString path = PathOf(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        return f.readAll();
    }
    QByteArray SaveTo(const char* name) {
        project::projectPath = PathOf(name);
        EXPECT_EQ(project::SaveProjectFile(), 1);
        return ReadAll(project::projectPath);
    }

    QTemporaryDir dir;
};

} // namespace project_file_fixture
