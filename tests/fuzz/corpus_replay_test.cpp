// Replays the fuzz corpora of the file readers that have no test program of
// their own under the sanitizers of the test build: the KXP filter file, the
// FTP settings, the project overview's header reader, the workstation's
// settings files and the two LCN files.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/ftp_settings_fuzz.cpp"
#include "fuzz/kxp_filter_file_fuzz.cpp"
#include "fuzz/lcn_files_fuzz.cpp"
#include "fuzz/pc_settings_fuzz.cpp"
#include "fuzz/project_overview_fuzz.cpp"
#include "project/ftp_settings.h"
#include "project/project_overview.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Reads one corpus file from the source tree, so the working directory doesn't matter. EXPECT
// rather than ASSERT, because ASSERT_* returns without a value and can't stand in a function that
// returns bytes; on a failed open the caller gets an empty array and its own checks run on that.
QByteArray Seed(const char* target, const char* name) {
    QFile file(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/%1/%2")
                   .arg(QLatin1String(target), QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Passes each file of each corpus directory once to its target's Run. The 0 it returns is the
// smaller part of the check: a bad memory access ends the run through the sanitizers.
TEST(FuzzCorpora, ReplayWithoutFault) {
    const struct {
        const char* target;
        int (*run)(const uint8_t*, std::size_t);
    } targets[] = {
        {"kxp_filter_file", kxp_filter_file_fuzz::Run},
        {"ftp_settings", ftp_settings_fuzz::Run},
        {"project_overview", project_overview_fuzz::Run},
        {"pc_settings", pc_settings_fuzz::Run},
        {"lcn_files", lcn_files_fuzz::Run},
    };
    // The program directory is a global shared with other tests, so it is kept here and put back
    // after the last target.
    const QString programDirectory = project::programDirectory;
    for (const auto& t : targets) {
        const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(t.target));
        const QStringList names = dir.entryList(QDir::Files);
        // A missing or empty directory lists no names, and the loop below would then pass without
        // having run anything.
        EXPECT_FALSE(names.isEmpty()) << t.target;
        for (const QString& name : names) {
            // Puts target and file name into each failure message, such as
            // "lcn_files/seed-project-hex.lcn".
            SCOPED_TRACE(std::string(t.target) + "/" + name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(t.run(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
                      0);
        }
    }
    project::programDirectory = programDirectory;
    project::recentProjects = {};
}

// The seeds are what they claim to be: the fuzzers start from files the
// readers take whole.
TEST(FuzzCorpora, SeedsAreValidFiles) {
    EXPECT_EQ(Seed("kxp_filter_file", "seed-full.kxp").size(), kxp::kMaxFileSize);
    project::FtpSettings s;
    ASSERT_TRUE(project::ParseFtpSettings(Seed("ftp_settings", "seed-own-server.cfg"), &s));
    EXPECT_EQ(s.server, QStringLiteral("ftp.local:2121"));
    EXPECT_EQ(s.directory, QStringLiteral("/pub/sat"));
    EXPECT_TRUE(s.password.isEmpty());
    // The same `s` is filled a second time, so the checks below also show that the first seed's
    // server, "ftp.local:2121", gives way to "s".
    ASSERT_TRUE(project::ParseFtpSettings(Seed("ftp_settings", "seed-values-out-of-order.cfg"), &s));
    EXPECT_EQ(s.server, QStringLiteral("s"));
    EXPECT_TRUE(s.user.isEmpty()) << "a value before the section is not taken";
    EXPECT_TRUE(s.password.isEmpty()) << "values are looked for in the file's order";
    project::ProjectOverviewEntry entry;
    project::ReadOverviewHeader(Seed("project_overview", "seed-header.w16"), entry);
    EXPECT_EQ(entry.state, project::ProjectOverviewEntry::State::Ok);
    EXPECT_EQ(entry.name1, QStringLiteral("Stadtwerke Musterstadt"));
    EXPECT_EQ(entry.controllerIp, QStringLiteral("192.168.0.10"));
    // A fresh entry, so that Damaged can't be mixed up with anything left from the whole header
    // above; the reader reports through `state`, not through a return value.
    project::ProjectOverviewEntry cut;
    project::ReadOverviewHeader(Seed("project_overview", "seed-header-cut.w16"), cut);
    EXPECT_EQ(cut.state, project::ProjectOverviewEntry::State::Damaged);
    // The flag differs with the seed: true for the hexadecimal project table, false for the
    // decimal selection.
    const project::LcnFileContents planned =
        project::ParseLcnFile(Seed("lcn_files", "seed-project-hex.lcn"), true);
    EXPECT_TRUE(lcn_files_fuzz::Whole(planned));
    EXPECT_EQ(planned.services.size(), 3u);
    const project::LcnFileContents selection =
        project::ParseLcnFile(Seed("lcn_files", "seed-selection-dec.dat"), false);
    EXPECT_TRUE(lcn_files_fuzz::Whole(selection));
    EXPECT_EQ(selection.services.size(), 3u);
}

} // namespace
