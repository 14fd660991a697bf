#include "platform/codepage.h"
#include "project/import_folder.h"
#include "project/project_archive.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/sat_database.h"
#include "tests/support/hostile_files.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace project;
using testing_support::HostileFiles;
using testing_support::ScriptedMessageBoxes;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An archive with the given raw entry names, stored or deflated.
void WriteZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries,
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

// A project and `count` small databases.
QList<std::pair<QByteArray, QByteArray>> ManyDatabases(int count) {
    QList<std::pair<QByteArray, QByteArray>> entries{{"/x/Hotel.w16", "p"}};
    for (int i = 0; i < count; ++i)
        entries.append({"/x/Satelliten/S" + QByteArray::number(i) + ".sat", "db"});
    return entries;
}

// Every file below `dir` with its contents (what is no regular file or link
// only by its kind), by relative path.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        const QByteArray bytes = S_ISLNK(st.st_mode)
                                     ? "link to " + QFile::encodeName(QFileInfo(path).symLinkTarget())
                                 : S_ISREG(st.st_mode) ? ReadFile(path)
                                                       : "<no regular file>";
        files.insert(QDir(dir).relativeFilePath(path), bytes);
    }
    return files;
}

bool IsFifo(const QString& path) {
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

void SetInput(int unit, int input, const char* name) {
    platform::SetFieldText(Unit(unit).satInputs[input].satelliteName,
                           sizeof Unit(unit).satInputs[input].satelliteName, QByteArray(name));
}

struct ArchiveTest : ::testing::Test {
    QTemporaryDir dir;
    QString program;
    QString import;
    void SetUp() override {
        ResetProject();
        program = dir.filePath(QStringLiteral("prog"));
        import = program + QStringLiteral("/BC_Import");
        QDir().mkpath(program);
        programDirectory = program;
        importedSatDatabaseActive = 0;
    }
    void TearDown() override {
        ResetProject();
        projectPath.clear();
    }
};

TEST_F(ArchiveTest, SatelliteListSkipsPlaceholdersAndRepeatsAndStopsAtFifty) {
    Header().unitCount = 2;
    SetInput(0, 0, "Astra19");
    SetInput(0, 1, "open");
    SetInput(0, 2, "unbelegt");
    SetInput(0, 3, "astra19"); // differs in case: listed
    SetInput(1, 0, "Astra19");
    SetInput(1, 5, "Hotbird");
    SetInput(2, 0, "Beyond"); // unit 3 is not part of the project
    EXPECT_EQ(ArchiveSatelliteNames(), (QStringList{"Astra19", "astra19", "Hotbird"}));

    Header().unitCount = 4;
    for (int i = 0; i < 60; ++i)
        SetInput(i / 16, i % 16, QByteArray("Sat" + QByteArray::number(i)).constData());
    const QStringList names = ArchiveSatelliteNames();
    ASSERT_EQ(names.size(), kMaxArchiveSatellites);
    EXPECT_EQ(names.last(), QStringLiteral("Sat49"));
}

TEST_F(ArchiveTest, EntryTargetsStayInTheImportFolder) {
    const struct {
        const char* entry;
        const char* target; // relative to BC_Import; empty: refused
    } cases[] = {
        {"/home/u/prog/Hotel.w16", "Hotel.w16"},
        {"C:/Programme/Trimvo/Satelliten/Astra19.sat", "Satelliten/Astra19.sat"},
        {"C:\\Programme\\Trimvo\\trimvo_pc.cfg", "trimvo_pc.cfg"},
        {"../../../etc/passwd", "passwd"},
        {"Hotel.w16", "Hotel.w16"},
        {"C:evil.w16", ""},
        {"/home/u/..", ""},
        {"/home/u/.", ""},
        {"dir/", ""},
        {"a/b\\", ""},
        {"bad\x01name", ""},
    };
    for (const auto& c : cases) {
        const QString target = ArchiveEntryTarget(QString::fromUtf8(c.entry), import);
        EXPECT_EQ(target, *c.target ? import + u'/' + QString::fromUtf8(c.target) : QString()) << c.entry;
    }
}

TEST_F(ArchiveTest, RoundTripPacksTheProjectFilesAndUnpacksThemIntoTheImportFolder) {
    const QString projectFile = dir.filePath(QStringLiteral("work/Hotel.w16"));
    projectPath = projectFile;
    Header().unitCount = 1;
    std::strcpy(Header().tvNormName, "Europa");
    SetInput(0, 0, "Astra19");
    SetInput(0, 1, "Hotbird");
    SetInput(0, 2, "Missing");
    WriteFile(projectFile, "project");
    WriteFile(LcnSidecarPath(projectFile), "lcn rows");
    WriteFile(program + "/Europa.tvn", "channels");
    WriteFile(program + "/trimvo_pc.cfg", "settings");
    WriteFile(program + "/Satelliten/lcn_database.dat", "lcn db");
    WriteFile(program + "/Satelliten/Astra19.sat", QByteArray(100000, 'a'));
    WriteFile(program + "/Satelliten/Hotbird.sat", "hotbird");

    const QStringList files = ProjectArchiveFiles();
    EXPECT_EQ(files, (QStringList{projectFile, dir.filePath("work/Hotel.lcn"), program + "/Europa.tvn",
                                  program + "/trimvo_pc.cfg", program + "/Satelliten/lcn_database.dat",
                                  program + "/Satelliten/Astra19.sat", program + "/Satelliten/Hotbird.sat"}));

    const QString zipPath = dir.filePath(QStringLiteral("Hotel.zip"));
    ASSERT_EQ(WriteProjectArchive(zipPath, files).status, ArchiveWriteResult::Status::Written);
    EXPECT_FALSE(QFile::exists(zipPath + ".part"));

    // Entries are named by the full path, deflated, with the UTF-8 flag.
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    ASSERT_NE(zip, nullptr);
    QStringList names;
    for (int s = unzGoToFirstFile(zip); s == UNZ_OK; s = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names << QString::fromUtf8(name);
        EXPECT_EQ(info.compression_method, unsigned(Z_DEFLATED));
        EXPECT_TRUE(info.flag & 0x800);
    }
    unzClose(zip);
    EXPECT_EQ(names, files);

    const ArchiveImportResult result = ImportProjectArchive(zipPath, import);
    ASSERT_EQ(result.status, ArchiveImportStatus::Ok);
    EXPECT_EQ(result.projectFile, import + "/Hotel.w16");
    EXPECT_EQ(Snapshot(import),
              (QMap<QString, QByteArray>{{"Hotel.w16", "project"},
                                         {"Hotel.lcn", "lcn rows"},
                                         {"Europa.tvn", "channels"},
                                         {"trimvo_pc.cfg", "settings"},
                                         {"Satelliten/lcn_database.dat", "lcn db"},
                                         {"Satelliten/Astra19.sat", QByteArray(100000, 'a')},
                                         {"Satelliten/Hotbird.sat", "hotbird"}}));
    // The program's own files are untouched.
    EXPECT_EQ(ReadFile(program + "/trimvo_pc.cfg"), "settings");

    // With the imported databases active, the channel table and databases come from BC_Import.
    importedSatDatabaseActive = 1;
    projectPath = import + "/Hotel.w16";
    EXPECT_EQ(ProjectArchiveFiles(),
              (QStringList{import + "/Hotel.w16", import + "/Hotel.lcn", import + "/Europa.tvn",
                           program + "/trimvo_pc.cfg", import + "/Satelliten/lcn_database.dat",
                           import + "/Satelliten/Astra19.sat", import + "/Satelliten/Hotbird.sat"}));
}

// What the import would refuse is not archived: the archive names the file
// and leaves nothing behind. A file as large as its kind allows goes in and
// comes out again.
TEST_F(ArchiveTest, ArchiveRefusesWhatTheImportWouldRefuse) {
    const QString zipPath = dir.filePath(QStringLiteral("Hotel.zip"));
    const QString project = dir.filePath(QStringLiteral("work/Hotel.w16"));
    WriteFile(project, "project");
    const auto sized = [&](const QString& name, qint64 size) {
        const QString path = dir.filePath(QStringLiteral("work/") + name);
        WriteFile(path, "x");
        QFile file(path);
        EXPECT_TRUE(file.resize(size)); // sparse
        return path;
    };
    using Status = ArchiveWriteResult::Status;
    const struct {
        const char* what;
        QString file;
        Status status;
    } refused[] = {
        {"LCN table", sized("Hotel.lcn", 1024 * 1024 + 1), Status::TooLarge},
        {"database", sized("Astra19.sat", kMaxSatDatabaseSize + 1), Status::TooLarge},
        {"project", sized("Big.w16", kMaxProjectFileSize + 1), Status::TooLarge},
        {"name with a colon", sized("C:Hotel.tvn", 10), Status::UnfitName},
        {"name too long",
         sized(QString(200, u'n') + "/" + QString(200, u'n') + "/" + QString(200, u'n') + "/" +
                   QString(200, u'n') + "/" + QString(200, u'n') + ".tvn",
               10),
         Status::UnfitName},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const ArchiveWriteResult result = WriteProjectArchive(zipPath, {project, c.file});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.file, c.file);
        EXPECT_FALSE(QFile::exists(zipPath));
        EXPECT_FALSE(QFile::exists(zipPath + ".part"));
    }

    const QString largest = sized("Largest.sat", kMaxSatDatabaseSize);
    ASSERT_EQ(WriteProjectArchive(zipPath, {project, largest}).status, Status::Written);
    EXPECT_EQ(ImportProjectArchive(zipPath, import).status, ArchiveImportStatus::Ok);
    EXPECT_EQ(QFileInfo(import + "/Largest.sat").size(), kMaxSatDatabaseSize);
}

TEST_F(ArchiveTest, HostileOrDamagedArchivesChangeNothing) {
    WriteFile(import + "/Hotel.w16", "old project");
    WriteFile(import + "/Satelliten/Astra19.sat", "old db");
    WriteFile(dir.filePath("outside.txt"), "outside");
    const QString good = dir.filePath("good.zip");
    WriteZip(good, {{"/x/Hotel.w16", QByteArray(5000, 'p')}, {"/x/Satelliten/Astra19.sat", "new db"}});
    const QByteArray goodBytes = ReadFile(good);
    const QMap<QString, QByteArray> before = Snapshot(dir.path());

    const QString path = dir.filePath("hostile.zip");
    const struct {
        const char* what;
        QList<std::pair<QByteArray, QByteArray>> entries;
    } hostile[] = {
        {"parent folder", {{"/x/Hotel.w16", "p"}, {"..", "evil"}}},
        {"drive letter", {{"/x/Hotel.w16", "p"}, {"C:outside.txt", "evil"}}},
        {"folder entry", {{"/x/Hotel.w16", "p"}, {"/x/sub/", ""}}},
        {"empty name", {{"/x/Hotel.w16", "p"}, {"", "evil"}}},
        // Small archives that unpack to more than any sound file of their kind.
        {"database too large",
         {{"/x/Hotel.w16", "p"}, {"/x/Satelliten/Big.sat", QByteArray(400 * 1024, ' ')}}},
        {"table too large", {{"/x/Hotel.w16", "p"}, {"/x/Hotel.lcn", QByteArray(2 * 1024 * 1024, ' ')}}},
        {"too many entries", ManyDatabases(70)},
    };
    for (const auto& c : hostile) {
        QFile::remove(path);
        WriteZip(path, c.entries);
        EXPECT_EQ(ImportProjectArchive(path, import).status, ArchiveImportStatus::Damaged) << c.what;
        QMap<QString, QByteArray> after = Snapshot(dir.path());
        after.remove("hostile.zip");
        EXPECT_EQ(after, before) << c.what;
    }

    // A flipped byte in the compressed data (checksum), and the archive cut short.
    QByteArray flipped = goodBytes;
    flipped[44] = char(flipped[44] ^ 0x55); // inside the first entry's data
    const struct {
        const char* what;
        QByteArray bytes;
        ArchiveImportStatus status;
    } broken[] = {
        {"flipped byte", flipped, ArchiveImportStatus::Damaged},
        {"cut short", goodBytes.left(goodBytes.size() - 30), ArchiveImportStatus::OpenFailed},
        {"not a zip", "plain text", ArchiveImportStatus::OpenFailed},
    };
    for (const auto& c : broken) {
        QFile::remove(path);
        WriteFile(path, c.bytes);
        EXPECT_EQ(ImportProjectArchive(path, import).status, c.status) << c.what;
        QMap<QString, QByteArray> after = Snapshot(dir.path());
        after.remove("hostile.zip");
        EXPECT_EQ(after, before) << c.what;
    }

    // A sound archive replaces the files, also through a link, which is replaced and not followed.
    QFile::remove(import + "/Hotel.w16");
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), import + "/Hotel.w16"));
    const ArchiveImportResult result = ImportProjectArchive(good, import);
    ASSERT_EQ(result.status, ArchiveImportStatus::Ok);
    EXPECT_FALSE(QFileInfo(import + "/Hotel.w16").isSymLink());
    EXPECT_EQ(ReadFile(import + "/Hotel.w16"), QByteArray(5000, 'p'));
    EXPECT_EQ(ReadFile(import + "/Satelliten/Astra19.sat"), "new db");
    EXPECT_EQ(ReadFile(dir.filePath("outside.txt")), "outside");
}

// The archive is written as every file of the program is: through a
// temporary of its own, so that nothing under "<name>.part" (a FIFO nobody
// reads, a link, someone's unfinished download) is opened or changed. A link
// under the chosen name is written through; a FIFO or a link to a terminal
// there is refused with one message that names it as chosen, and left as it is.
TEST_F(ArchiveTest, ArchiveIsWrittenAsEveryFileOfTheProgramIs) {
    const QString project = dir.filePath(QStringLiteral("work/Hotel.w16"));
    WriteFile(project, "project");
    const auto imports = [&](const QString& zip) {
        QDir(import).removeRecursively();
        return ImportProjectArchive(zip, import).status == ArchiveImportStatus::Ok &&
               ReadFile(import + "/Hotel.w16") == "project";
    };
    HostileFiles hostile(dir.path());
    const QString partFifo = hostile.Fifo(QStringLiteral("Hotel.zip.part"));
    // Held open, so that a writer opening the FIFO does not wait and the test sees what it wrote.
    const int reader = ::open(QFile::encodeName(partFifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    WriteFile(dir.filePath("victim.txt"), "victim");
    ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), dir.filePath("Linked.zip.part")));
    WriteFile(dir.filePath("x.zip.part"), "half a download");
    using Status = ArchiveWriteResult::Status;
    for (const char* name : {"Hotel.zip", "Linked.zip", "x.zip"}) {
        SCOPED_TRACE(name);
        const QString zip = dir.filePath(QString::fromLatin1(name));
        hostile.Guarded([&] { EXPECT_EQ(WriteProjectArchive(zip, {project}).status, Status::Written); });
        EXPECT_FALSE(QFileInfo(zip).isSymLink());
        EXPECT_TRUE(imports(zip));
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the archive went into the FIFO";
    ::close(reader);
    EXPECT_TRUE(IsFifo(partFifo));
    EXPECT_TRUE(QFileInfo(dir.filePath("Linked.zip.part")).isSymLink());
    EXPECT_EQ(ReadFile(dir.filePath("victim.txt")), "victim");
    EXPECT_EQ(ReadFile(dir.filePath("x.zip.part")), "half a download");

    const QString through = dir.filePath(QStringLiteral("through.zip"));
    WriteFile(dir.filePath("real.zip"), "old archive");
    ASSERT_TRUE(QFile::link(QStringLiteral("real.zip"), through));
    EXPECT_EQ(WriteProjectArchive(through, {project}).status, Status::Written);
    EXPECT_TRUE(QFileInfo(through).isSymLink());
    EXPECT_TRUE(imports(dir.filePath("real.zip")));

    const QString fifo = hostile.Fifo(QStringLiteral("pipe.zip"));
    for (const QString& chosen : {fifo, hostile.TerminalLink(QStringLiteral("terminal.zip"))}) {
        SCOPED_TRACE(chosen.toStdString());
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file; it was left "
                                    "unchanged.")
                         .arg(chosen),
                     platform::IDOK, QStringLiteral("File Error!"));
        hostile.Guarded([&] { EXPECT_EQ(WriteProjectArchive(chosen, {project}).status, Status::Refused); });
        boxes.Verify();
    }
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_TRUE(QFileInfo(dir.filePath("terminal.zip")).isSymLink());
}

// A folder under an entry's name stays, and the message names it: the archive
// itself is sound. A link to a folder is replaced as every link is, and the
// folder it led to is left alone.
TEST_F(ArchiveTest, AFolderUnderAnEntrysNameIsNamedAndALinkToOneIsReplaced) {
    const QString zip = dir.filePath("Demo.zip");
    WriteZip(
        zip,
        {{"/x/Demo.w16", "new project"}, {"/x/Demo.lcn", "new lcn"}, {"/x/Satelliten/Astra.sat", "new db"}});
    WriteFile(import + "/Demo.w16", "old project");
    for (const QString& name : {QStringLiteral("Demo.lcn"), QStringLiteral("Satelliten/Astra.sat")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = import + "/" + name;
        WriteFile(folder + "/inside", "kept");
        const QMap<QString, QByteArray> before = Snapshot(import);
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file").arg(folder),
                     platform::IDOK, QStringLiteral("File Error!"));
        EXPECT_EQ(ImportProjectArchive(zip, import).status, ArchiveImportStatus::Refused);
        boxes.Verify();
        EXPECT_EQ(Snapshot(import), before);
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }

    WriteFile(dir.filePath("elsewhere/inside"), "kept");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), import + "/Demo.lcn"));
    ASSERT_EQ(ImportProjectArchive(zip, import).status, ArchiveImportStatus::Ok);
    EXPECT_FALSE(QFileInfo(import + "/Demo.lcn").isSymLink());
    EXPECT_EQ(ReadFile(import + "/Demo.lcn"), "new lcn");
    EXPECT_EQ(ReadFile(import + "/Demo.w16"), "new project");
    EXPECT_EQ(ReadFile(dir.filePath("elsewhere/inside")), "kept");
}

// Names of the longest length a folder allows (255 bytes, here in characters
// of three bytes) are saved, archived and unpacked again: each file is
// written through a temporary beside it whose name still fits, and none is
// left behind.
TEST_F(ArchiveTest, NamesOfTheLongestLengthAreSavedArchivedAndImported) {
    const QString stem = QString(83, QChar(0x20AC)) + QStringLiteral("ab");
    ASSERT_EQ((stem + ".w16").toUtf8().size(), 255);
    const QString folder = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + "/" + stem + ".w16";
    untitled = 1;
    ASSERT_TRUE(SaveProjectAs(project));
    ASSERT_TRUE(SaveProject()); // now over the file it wrote
    const QString zip = folder + "/" + stem + ".zip";
    ASSERT_EQ(WriteProjectArchive(zip, ProjectArchiveFiles()).status, ArchiveWriteResult::Status::Written);
    const ArchiveImportResult imported = ImportProjectArchive(zip, import);
    ASSERT_EQ(imported.status, ArchiveImportStatus::Ok);
    EXPECT_EQ(imported.projectFile, import + "/" + stem + ".w16");
    EXPECT_EQ(ReadFile(imported.projectFile), ReadFile(project));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{stem + ".w16", stem + ".zip"}));
    EXPECT_EQ(QDir(import).entryList(QDir::Files | QDir::Hidden), QStringList{stem + ".w16"});
}

// An archive that is not imported leaves the import folder as it was, byte for
// byte: one whose files could not all be put in place (here one name leads to
// a FIFO) and one without a project.
TEST_F(ArchiveTest, AnArchiveNotImportedChangesNothing) {
    WriteFile(import + "/Demo.w16", "old project");
    WriteFile(import + "/Demo.lcn", "old lcn");
    WriteFile(import + "/Satelliten/Astra 19.2E.sat", "old db");
    HostileFiles hostile(import);
    const QString fifo = hostile.Fifo(QStringLiteral("trimvo_pc.cfg"));
    const QString zip = dir.filePath("Demo.zip");
    WriteZip(zip, {{"/x/Demo.w16", "new project"},
                   {"/x/Demo.lcn", "new lcn"},
                   {"/x/trimvo_pc.cfg", "new cfg"},
                   {"/x/Satelliten/Astra 19.2E.sat", "new db"}});
    const QMap<QString, QByteArray> before = Snapshot(import);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file").arg(fifo));
        hostile.Guarded(
            [&] { EXPECT_EQ(ImportProjectArchive(zip, import).status, ArchiveImportStatus::Refused); });
        boxes.Verify();
    }
    EXPECT_EQ(Snapshot(import), before);
    EXPECT_TRUE(IsFifo(fifo));

    ASSERT_TRUE(QFile::remove(fifo));
    WriteFile(import + "/trimvo_pc.cfg", "old cfg");
    QFile::remove(zip);
    WriteZip(zip, {{"/x/trimvo_pc.cfg", "new cfg"}, {"/x/Satelliten/Astra 19.2E.sat", "new db"}});
    const QMap<QString, QByteArray> settled = Snapshot(import);
    EXPECT_EQ(ImportProjectArchive(zip, import).status, ArchiveImportStatus::NoProject);
    EXPECT_EQ(Snapshot(import), settled);
}

// An import killed (kill -9) at any step of putting its files in place leaves
// the import folder, once the program starts again, with the whole old set or
// the whole new one, and nothing else; an import that follows the kill
// instead puts its own set in place whole.
TEST_F(ArchiveTest, AnImportKilledAtAnyStepLeavesTheOldSetOrTheNewWhole) {
    const QString oldZip = dir.filePath("old.zip");
    const QString newZip = dir.filePath("new.zip");
    WriteZip(oldZip, {{"/x/Demo.w16", "old project"},
                      {"/x/Demo.lcn", "old lcn"},
                      {"/x/trimvo_pc.cfg", "old cfg"},
                      {"/x/Satelliten/S0.sat", "old s0"}});
    WriteZip(newZip, {{"/x/Demo.w16", "new project"},
                      {"/x/Demo.lcn", "new lcn"},
                      {"/x/Satelliten/S0.sat", "new s0"},
                      {"/x/Satelliten/S1.sat", "new s1"}});
    const auto startOld = [&] {
        QDir(import).removeRecursively();
        ASSERT_EQ(ImportProjectArchive(oldZip, import).status, ArchiveImportStatus::Ok);
    };
    startOld();
    const QMap<QString, QByteArray> oldSet = Snapshot(import);
    ASSERT_EQ(ImportProjectArchive(newZip, import).status, ArchiveImportStatus::Ok);
    const QMap<QString, QByteArray> newSet = Snapshot(import);
    ASSERT_EQ(newSet.value("trimvo_pc.cfg"), "old cfg"); // not in the new archive: kept

    // The exit code, or -1 when the child was killed.
    const auto importUntil = [&](int step) {
        QProcess child;
        child.start(QStringLiteral(TRIMVO_BINARY_DIR "/tests/archive_import_child"),
                    {newZip, import, QString::number(step)});
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    };
    int seenOld = 0;
    int seenNew = 0;
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        startOld();
        const int status = importUntil(step);
        if (status == 0) break; // the import has fewer steps
        ASSERT_EQ(status, -1);
        RecoverImportFolder();
        const QMap<QString, QByteArray> after = Snapshot(import);
        EXPECT_TRUE(after == oldSet || after == newSet) << QStringList(after.keys()).join(u' ').toStdString();
        seenOld += after == oldSet;
        seenNew += after == newSet;

        startOld();
        ASSERT_EQ(importUntil(step), -1);
        ASSERT_EQ(ImportProjectArchive(newZip, import).status, ArchiveImportStatus::Ok);
        EXPECT_EQ(Snapshot(import), newSet);
    }
    // Writing, the journal, four files put in place (three of them moved
    // aside first), the commit: every one of them was a point of the kill.
    EXPECT_GT(step, 12);
    EXPECT_GT(seenOld, 0);
    EXPECT_GT(seenNew, 0);
    EXPECT_EQ(Snapshot(import), newSet);
}

} // namespace
