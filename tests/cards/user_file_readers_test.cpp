// Every reader of a file the user names refuses what is no such file without
// waiting on it or reading it whole: a FIFO nobody writes to, a link to a
// terminal, and a regular file one byte larger than the largest valid one.
// What the reader fills stays as it was, and the user hears why.
#include "cards/digital/kxp_filter_file.h"
#include "link/card_xml.h"
#include "link/xml_transfer.h"
#include "project/card_record_fields.h"
#include "project/gvl_file.h"
#include "project/project_archive.h"
#include "project/project_record.h"
#include "tests/support/hostile_files.h"
#include "tests/support/message_boxes.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using testing_support::HostileFiles;
using testing_support::ScriptedMessageBoxes;

namespace {

// One row for each reader. The row's function checks that its own target stayed untouched, while
// the loop at the end of the test checks the verdict and the message boxes.
struct Reader {
    const char* name;
    QByteArray valid; // a file the reader takes, padded to make the oversized one
    qint64 largest;   // the largest file it takes; -1: no bound of its own
    // Reads `path`, expecting the boxes in `boxes`; false when it took the file.
    std::function<bool(const QString& path, ScriptedMessageBoxes& boxes, bool oversized)> refuses;
};

// Readers with a bound are tried on three paths and the one without on two, which makes 4 * 3 + 2
// = 14 cases.
TEST(UserFileReadersTest, NoFifoTerminalOrOversizedFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HostileFiles hostile(dir.path());
    const QString fifo = hostile.Fifo(QStringLiteral("fifo"));
    const QString terminal = hostile.TerminalLink(QStringLiteral("terminal"));

    auto plan = std::make_unique<project::ExtendedCardRecord>();
    std::memset(plan.get(), 0, sizeof *plan);
    // Fills 96 bytes, 232 to 327, of a record that is otherwise zero.
    std::memset(plan->bytes() + 232, 0x5A, 4 * 24); // repetition rates: any value loads
    const QByteArray gvl = project::BuildGvlFile(*plan, 1);

    project::CardRecord filters{};
    // One entry in the list makes a load visible: the filter row below expects this count to be 0
    // still after the refusal.
    project::card_field::SetWord(filters, project::card_field::kPidDropList.count, 1);
    project::card_field::SetWord(filters, project::card_field::kPidDropList.values, 0x1389);
    const QByteArray kxpFile = kxp::FileBytes(filters);

    // A sound archive: the project alone.
    const QString project = dir.filePath(QStringLiteral("Hotel.w16"));
    QFile projectFile(project);
    ASSERT_TRUE(projectFile.open(QIODevice::WriteOnly));
    projectFile.write("[Projektdaten]\r\n");
    // Closing writes the buffered text to disk before the archive writer opens the file by its
    // name.
    projectFile.close();
    // The real writer makes the archive, and its bytes are read back as the valid start of the
    // oversized import file.
    ASSERT_EQ(project::WriteProjectArchive(dir.filePath(QStringLiteral("sound.zip")), {project}).status,
              project::ArchiveWriteResult::Status::Written);
    QFile soundArchive(dir.filePath(QStringLiteral("sound.zip")));
    ASSERT_TRUE(soundArchive.open(QIODevice::ReadOnly));
    const QByteArray archive = soundArchive.readAll();

    QString xmlPath;
    // The transfer takes no path argument but asks this chooser. It holds xmlPath by reference, so
    // the XML row can set a new path before each transfer.
    bus::SetXmlTestFileChooser([&](QString& p) {
        p = xmlPath;
        return true;
    });

    const Reader readers[] = {
        {"routing configuration", gvl, qint64(project::kGvlFileSize),
         [](const QString& path, ScriptedMessageBoxes&, bool) {
             auto record = std::make_unique<project::ExtendedCardRecord>();
             std::memset(record.get(), 0, sizeof *record);
             // Only Invalid counts as a refusal. The record starts as all zeros, so one byte that
             // is not zero afterwards shows that the reader wrote into it before giving up.
             const bool refused = project::LoadGvlFile(path, *record, 1) == project::GvlLoad::Invalid;
             const auto* b = record->bytes();
             EXPECT_TRUE(std::all_of(b, b + sizeof *record, [](uint8_t v) { return v == 0; }));
             return refused;
         }},
        {"KXP filter file", kxpFile, kxp::kMaxFileSize,
         [](const QString& path, ScriptedMessageBoxes&, bool) {
             project::CardRecord card{};
             const bool refused = kxp::LoadFile(path, card, true) == kxp::LoadResult::Unreadable;
             EXPECT_EQ(project::card_field::Word(card, project::card_field::kPidDropList.count), 0);
             return refused;
         }},
        {"XML test file", QByteArray("<write/>"), bus::kXmlTransferCapacity,
         [&xmlPath](const QString& path, ScriptedMessageBoxes& boxes, bool oversized) {
             xmlPath = path;
             // The expected text depends on how far the reader gets: the FIFO and the terminal
             // count as files that cannot be opened, the oversized file as an invalid table. The
             // box is announced before the transfer because it appears during it.
             boxes.Expect(oversized ? QStringLiteral("The received configuration table is invalid?")
                                    : QStringLiteral("Projektdatei kann nicht ge\u00f6ffnet werden!"));
             return bus::TransferXmlDocument(0, 0, true, bus::kXmlTestFile, 1) == 1;
         }},
        {"project archive",
         {},
         -1,
         [&dir](const QString& path, ScriptedMessageBoxes&, bool) {
             const QString zip = dir.filePath(QStringLiteral("packed.zip"));
             // This writer reports success even when it leaves a file out, so the status cannot
             // show the refusal. A zip keeps its entry names uncompressed, which lets the search
             // of the raw bytes below tell whether the file went in.
             EXPECT_EQ(project::WriteProjectArchive(zip, {path}).status,
                       project::ArchiveWriteResult::Status::Written);
             QFile packed(zip);
             EXPECT_TRUE(packed.open(QIODevice::ReadOnly));
             return !packed.readAll().contains(project::ArchiveEntryName(path));
         }},
        {"project archive import", archive, project::MaxArchiveFileSize(),
         [&dir](const QString& path, ScriptedMessageBoxes&, bool) {
             const QString import = dir.filePath(QStringLiteral("BC_Import"));
             // The refusal has to come before the import folder is made, hence the check that the
             // folder does not exist.
             const bool refused = project::ImportProjectArchive(path, import).status ==
                                  project::ArchiveImportStatus::OpenFailed;
             EXPECT_FALSE(QFile::exists(import));
             return refused;
         }},
    };
    for (const Reader& r : readers) {
        QStringList paths = {fifo, terminal};
        // One byte over the bound is the smallest size that must be refused: a bound of 1000 would
        // give a file of 1001 bytes. A largest of -1 skips this case.
        if (r.largest >= 0) paths << hostile.Oversized(QString::fromLatin1(r.name), r.valid, r.largest + 1);
        for (const QString& path : paths) {
            SCOPED_TRACE(std::string(r.name) + ": " + path.toStdString());
            // Fresh for each path, so that neither expected nor shown boxes carry over to the next
            // case.
            ScriptedMessageBoxes boxes;
            bool refused = false;
            // The last argument is true just for the oversized file, the one path that is neither
            // the FIFO nor the terminal. As refused starts out false, a read that does not reach
            // its end fails the check below.
            hostile.Guarded([&] { refused = r.refuses(path, boxes, path != fifo && path != terminal); });
            EXPECT_TRUE(refused);
            boxes.Verify();
        }
    }
    // The chooser refers to the local xmlPath, so it must be gone before this function returns, or
    // a later transfer would use a dead variable.
    bus::SetXmlTestFileChooser(nullptr);
}

} // namespace
