/*
 * SetUp copies the project globals into members, then points programDirectory at a fresh temporary
 * directory and empties the project path and the recent list. TearDown copies the members back, so
 * a test may change these globals freely. The interface name, norm, channel table and spacings
 * keep their earlier values until the test sets them. A derived fixture that overrides either
 * method has to call this one too.
 */
#pragma once
// A program directory of its own for each test, with the globals the
// configuration files touch saved and put back.
#include "project/channel_table.h"
#include "project/project_state.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

class ConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedDirectory_ = project::programDirectory;
        savedProjectPath_ = project::projectPath;
        savedRecent_ = project::recentProjects;
        std::memcpy(savedInterface_, project::interfaceName, sizeof savedInterface_);
        std::memcpy(savedNorm_, project::tvNormRunning, sizeof savedNorm_);
        savedTable_ = project::channelTable;
        savedCount_ = project::channelRowCount;
        savedSpacing_[0] = project::channelSpacing1;
        savedSpacing_[1] = project::channelSpacingLimit;
        savedSpacing_[2] = project::channelSpacing2;
        project::programDirectory = dir_.path();
        project::projectPath.clear();
        project::recentProjects = {};
    }
    void TearDown() override {
        project::programDirectory = savedDirectory_;
        project::projectPath = savedProjectPath_;
        project::recentProjects = savedRecent_;
        std::memcpy(project::interfaceName, savedInterface_, sizeof savedInterface_);
        std::memcpy(project::tvNormRunning, savedNorm_, sizeof savedNorm_);
        project::channelTable = savedTable_;
        project::channelRowCount = savedCount_;
        project::channelSpacing1 = savedSpacing_[0];
        project::channelSpacingLimit = savedSpacing_[1];
        project::channelSpacing2 = savedSpacing_[2];
    }

    QString PathOf(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // Replaces a file already there. A failed ASSERT leaves only this helper, so the calling test
    // runs on.
    void WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A missing file and an empty one both give an empty array; Exists tells them apart.
    QByteArray ReadFile(const QString& name) const {
        QFile file(PathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool Exists(const QString& name) const { return QFile::exists(PathOf(name)); }

    // Deleted with its contents when the fixture is destroyed, which is after TearDown.
    QTemporaryDir dir_;

private:
    QString savedDirectory_;
    QString savedProjectPath_;
    std::array<QString, project::kRecentProjects> savedRecent_;
    // The memcpy calls take their length from this array, so its size must match interfaceName.
    char savedInterface_[6];
    char savedNorm_[project::kTvNormNameSize];
    project::ChannelTable savedTable_;
    int savedCount_;
    int savedSpacing_[3];
};

// Zeros inside the view are kept, but a plain literal converted to a view ends at its first zero.
inline QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// True when the field holds its terminator.
template <std::size_t N> bool Terminated(const char (&field)[N]) {
    // The search stops after N bytes: char[4] holding "abc" passes, four letters without a zero
    // fail.
    return std::memchr(field, 0, N) != nullptr;
}
