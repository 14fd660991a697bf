#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "tests/support/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

TEST(CodePage, Windows1252BytesAboveAsciiRoundTrip) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4},
                 {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0x81, 0x0081}, {0x41, u'A'}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CodePageToUnicode(platform::CodePage::Cp1252, c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(platform::UnicodeToCodePage(platform::CodePage::Cp1252, c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(platform::ToCp1252(QStringLiteral("Grüße €")), QByteArray("Gr\xFC\xDF"
                                                                        "e \x80"));
    EXPECT_EQ(platform::ToCp1252(QStringLiteral("Ж")), QByteArray("?"));
}

TEST(CodePage, Windows1251Cyrillic) {
    using platform::CodePage;
    EXPECT_EQ(platform::FromCodePage(CodePage::Cp1251, "\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xA8), u'Ё');
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xB8), u'ё');
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xB9), u'№');
    EXPECT_EQ(platform::ToCodePage(CodePage::Cp1251, QStringLiteral("Ёж")), QByteArray("\xA8\xE6"));
}

TEST(CodePage, FieldsStayTerminatedAndBounded) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    platform::SetFieldText(field, QStringLiteral("COM123456"));
    EXPECT_STREQ(field, "COM12");
    platform::SetFieldText(field, "AB");
    EXPECT_EQ(QByteArray(field, 6), QByteArray("AB\0\0\0\0", 6));

    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(platform::FieldText(unterminated), QStringLiteral("abcd"));
    EXPECT_EQ(platform::FieldLength(unterminated, 4), 4u);
}

TEST(Numbers, FormattingAndParsingIgnoreTheLocale) {
    // Qt takes the locale from the environment; a German one must change nothing.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE");
    EXPECT_EQ(platform::FormatC("%.2f", 27.5), "27.50");
    EXPECT_EQ(platform::FormatC("%4.0f", 474.0), " 474");
    EXPECT_DOUBLE_EQ(platform::AtofC("87.5 MHz"), 87.5);
    EXPECT_EQ(platform::AtoiC("  12abc"), 12);
    EXPECT_EQ(platform::AtoiC("abc"), 0);
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"87,5", true, 87.5}, {"87.5", true, 87.5}, {" 6,900 ", true, 6.9}, {"12", true, 12},
                 {"1,2,3", false, 0},  {"1.2,3", false, 0},  {"", false, 0},         {"8x", false, 0}};
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(platform::ParseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    std::setlocale(LC_ALL, "C");
    if (!german) GTEST_SKIP() << "no German locale installed; the C-locale paths were checked";
}

TEST(Files, NamesMatchWithoutRegardToCase) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("NORM_TV.CFG")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(platform::ResolveCaseInsensitive(dir.path(), QStringLiteral("norm_tv.cfg")), file.fileName());
    EXPECT_EQ(platform::ResolveCaseInsensitive(dir.path(), QStringLiteral("missing.TVN")),
              dir.filePath(QStringLiteral("missing.TVN")));

    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "tab\there"})
        EXPECT_FALSE(platform::IsPlainFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(platform::IsPlainFileName(QStringLiteral("Astra 19.2E.sat")));
}

TEST(Files, NamesThatAreNotUtf8KeepTheirBytes) {
    const QByteArray cases[] = {
        "plain.w16",
        "M\xC3\xBCller.w16",         // UTF-8
        "Hotel \xE9t\xE9.w16",       // Latin-1 bytes
        "cut \xC3",                  // a sequence cut short at the end
        "overlong \xC0\xAF",         // not a well-formed sequence
        "surrogate \xED\xA0\x80",    // UTF-8 of a surrogate is not UTF-8
        "pair \xF0\x9F\x93\xBA.w16", // outside the basic plane
        "\xFF\xFE",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString name = platform::DecodeFileName(bytes);
        EXPECT_EQ(platform::EncodeFileName(name), bytes);
        if (QString::fromUtf8(bytes).toUtf8() == bytes) {
            EXPECT_EQ(name, QString::fromUtf8(bytes));
        }
    }
}

// Settings and project files are opened only when they are regular files:
// a FIFO would block the start and a device would fill the memory.
TEST(Files, OnlyRegularFilesOfAPlausibleSizeAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = dir.path().toUtf8() + '/';
    ASSERT_EQ(mkfifo((base + "fifo").constData(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (base + "zero").constData()), 0);
    ASSERT_EQ(symlink((base + "real").constData(), (base + "link").constData()), 0);
    {
        QFile real(dir.filePath("real"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("[SETUP-PC]\r\n");
        QFile big(dir.filePath("big"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(platform::kMaxSettingsFileSize + 1)); // sparse
    }
    const struct {
        const char* name;
        platform::FileRead result;
    } cases[] = {
        {"fifo", platform::FileRead::Missing},    {"zero", platform::FileRead::Missing},
        {"missing", platform::FileRead::Missing}, {"", platform::FileRead::Missing},
        {"big", platform::FileRead::TooLarge},    {"real", platform::FileRead::Ok},
        {"link", platform::FileRead::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        EXPECT_EQ(platform::ReadRegularFile(dir.filePath(c.name), platform::kMaxSettingsFileSize, bytes),
                  c.result);
        EXPECT_EQ(bytes.isEmpty(), c.result != platform::FileRead::Ok);
    }
    QFile file;
    EXPECT_FALSE(platform::OpenRegularFile(dir.path(), file)); // a folder
}

TEST(Files, AtomicWriteKeepsModeAndFollowsLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("target.w16");
    ASSERT_TRUE(platform::WriteFileAtomically(target, "one"));
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(target, "two"));
    struct stat st = {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link the target is replaced and the link stays a link.
    const QString link = dir.filePath("link.w16");
    ASSERT_EQ(symlink("target.w16", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(link, "three"));
    ASSERT_EQ(lstat(QFile::encodeName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    QFile read(target);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "three");
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A name that is not UTF-8 is written under its own bytes.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/Projekt \xE9.w16";
    ASSERT_TRUE(platform::WriteFileAtomically(platform::DecodeFileName(raw), "four"));
    EXPECT_EQ(stat(raw.constData(), &st), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left

    // Where the group may be set, the replaced file keeps it.
    gid_t groups[64];
    const int count = getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == getegid()) continue;
        ASSERT_EQ(chown(QFile::encodeName(target).constData(), uid_t(-1), groups[i]), 0);
        ASSERT_TRUE(platform::WriteFileAtomically(target, "five"));
        ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_gid, groups[i]);
        break;
    }
}

// A write killed before its rename leaves its temporary; the next write of the
// same file removes it, and nothing else: not another file's temporaries, not
// a link, a folder or a FIFO under such a name (the FIFO is not even opened:
// that would release a writer waiting on it), not a near miss of the name, not
// a file of the user's that only has the shape of one (no mark of the
// program's), nor the temporary of a write still running: one that holds the
// lock, or one just created and not yet locked (still empty).
TEST(Files, AWriteRemovesTheTemporariesItsCutShortWritesLeft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    ASSERT_EQ(mkdir((base + "elsewhere").constData(), 0700), 0);
    const auto put = [&](const QByteArray& name) {
        QFile file(QFile::decodeName(base + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    };
    put("elsewhere/kept");
    const QByteArray gone[] = {".Plan.w16.trimvo-new.a1B2c3", ".Plan.w16.trimvo-new.ZZZZZZ"};
    for (const QByteArray& name : gone)
        put(name);
    const QByteArray running = ".Plan.w16.trimvo-new.run001";
    put(running);
    const int held = open((base + running).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (const char* name :
         {".Other.w16.trimvo-new.a1B2c3", ".Plan.w16.trimvo-new.a1B2c", ".Plan.w16.trimvo-new.a1B2c34",
          "Plan.w16.trimvo-new.a1B2c3", ".plan.w16.trimvo-new.a1B2c3", ".Plan.w16.trimvo-new.a1-2c3",
          ".Plan.w16.trimvo-new.a1B2c3~", ".Plan.w16.trimvo-old.a1B2c3",
          // the user's own files of the temporaries' former shape
          ".Plan.w16.a1B2c3", ".Plan.w16.backup", ".Plan.w16.v2"})
        put(name);
    ASSERT_EQ(symlink("elsewhere/kept", (base + ".Plan.w16.trimvo-new.link01").constData()), 0);
    ASSERT_EQ(mkdir((base + ".Plan.w16.trimvo-new.fold01").constData(), 0700), 0);
    ASSERT_EQ(mkfifo((base + ".Plan.w16.trimvo-new.fifo01").constData(), 0600), 0);
    QFile starting(QFile::decodeName(base + ".Plan.w16.trimvo-new.new001"));
    ASSERT_TRUE(starting.open(QIODevice::WriteOnly));
    starting.close();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (base + ".Plan.w16.trimvo-new.fifo01").constData(), IN_OPEN), 0);
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    ASSERT_TRUE(platform::WriteFileAtomically(dir.filePath("Plan.w16"), "new"));
    close(held);
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the FIFO was opened";
    close(watch);
    QStringList expected = before;
    for (const QByteArray& name : gone)
        expected.removeOne(QString::fromLatin1(name));
    expected << QStringLiteral("Plan.w16");
    expected.sort();
    QStringList after =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    after.sort();
    EXPECT_EQ(after.join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_EQ(QFile(dir.filePath("elsewhere/kept")).size(), 4096);
}

// A name of the longest length a folder allows is written through a temporary
// whose name holds as much of it as fits; what a cut-short write of it left
// goes on the next write, as for any other name.
TEST(Files, TheLongestNameIsWrittenThroughATemporaryThatFits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray name = QByteArray(251, 'n') + ".w16";
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray leftover = "." + name.left(236) + ".trimvo-new.a1B2c3";
    QFile file(QFile::decodeName(folder + leftover));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cut short");
    file.close();
    const QString path = platform::DecodeFileName(folder + name);
    ASSERT_TRUE(platform::WriteFileAtomically(path, "one"));
    ASSERT_TRUE(platform::WriteFileAtomically(path, "two"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFile::decodeName(name)});
    ASSERT_TRUE(platform::ReplaceFilesTogether({{path, "three"}}));
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "three");
}

// Files written together are all replaced or none: a name refused or a file
// that cannot be written (here its folder cannot be made, a file lies in the
// way) leaves every other target as it was, and no temporary behind; a link
// among the targets is replaced, never followed.
TEST(Files, FilesWrittenTogetherAreAllReplacedOrNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto entries = [&] {
        QStringList names;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(dir.path()).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    put("a.w16", "old a");
    put("kept.txt", "kept");
    ASSERT_TRUE(QFile::link(dir.filePath("kept.txt"), dir.filePath("link.lcn")));
    put("blocker", "a file where a folder would be");
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.cfg")).constData(), 0600), 0);
    const QStringList before = entries();
    const std::pair<QString, QByteArray> a{dir.filePath("a.w16"), "new a"};
    const std::pair<QString, QByteArray> link{dir.filePath("link.lcn"), "new lcn"};
    const std::pair<QString, QByteArray> fresh{dir.filePath("sub/fresh.sat"), "fresh"};
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file")
                         .arg(dir.filePath("pipe.cfg")));
        EXPECT_FALSE(platform::ReplaceFilesTogether({a, link, fresh, {dir.filePath("pipe.cfg"), "cfg"}}));
        boxes.Verify();
    }
    EXPECT_EQ(entries(), before);
    const auto failed =
        platform::ReplaceFilesTogether({a, link, fresh, {dir.filePath("blocker/b.sat"), "b"}});
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.Reported());
    EXPECT_EQ(entries().join(u' ').toStdString(), before.join(u' ').toStdString());
    EXPECT_EQ(read("a.w16"), "old a");

    // The name of the program's journal of such a replace is no file of a set.
    EXPECT_FALSE(platform::ReplaceFilesTogether({a, {dir.filePath(".trimvo-replace.journal"), "x"}}));
    EXPECT_EQ(entries().join(u' ').toStdString(), before.join(u' ').toStdString());

    ASSERT_TRUE(platform::ReplaceFilesTogether({a, link, fresh}));
    EXPECT_EQ(read("a.w16"), "new a");
    EXPECT_EQ(read("link.lcn"), "new lcn");
    EXPECT_FALSE(QFileInfo(dir.filePath("link.lcn")).isSymLink());
    EXPECT_EQ(read("kept.txt"), "kept");
    EXPECT_EQ(read("sub/fresh.sat"), "fresh");
    QStringList after = before;
    after << "sub"
          << "sub/fresh.sat";
    after.sort();
    EXPECT_EQ(entries(), after);

    // A file named twice is written once, with what came last, and nothing
    // kept of the old one stays behind.
    ASSERT_TRUE(platform::ReplaceFilesTogether({a, {dir.filePath("a.w16"), "last a"}}));
    EXPECT_EQ(read("a.w16"), "last a");
    EXPECT_EQ(entries(), after);
}

// A replace that writes through links (as a fetch does), ended as by kill -9
// before each of its steps in turn: the next recovery of its folder leaves
// the old set or the new one whole, the file a link of the folder leads to
// included, the link still a link, and no old file kept beside them.
TEST(Files, AReplaceThroughALinkEndedAtAnyStepIsCarriedOutByTheNextRecovery) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString import = dir.filePath("import");
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A new file written before the journal was (beside the link's
    // destination, or in a folder below) goes with the next write of that
    // file, as any cut-short write's does; the recovery cleans only its folder.
    const auto tree = [&] {
        QStringList seen;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().contains(".trimvo-new.")) continue;
            QFile file(path);
            seen << QDir(dir.path()).relativeFilePath(path) + " " +
                        (it.fileInfo().isSymLink()        ? "-> " + it.fileInfo().symLinkTarget()
                         : it.fileInfo().isDir()          ? QStringLiteral("/")
                         : file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll())
                                                          : QStringLiteral("?"));
        }
        seen.sort();
        return seen.join(u'\n').toStdString();
    };
    const auto startOld = [&] {
        QDir(import).removeRecursively();
        QDir(dir.filePath("elsewhere")).removeRecursively();
        put(import + "/Plan.w16", "old plan");
        put(dir.filePath("elsewhere/linked.lcn"), "old lcn");
        ASSERT_TRUE(QFile::link("../elsewhere/linked.lcn", import + "/Linked.lcn"));
        ASSERT_TRUE(QDir().mkpath(import + "/Sat"));
    };
    const std::vector<std::pair<QString, QByteArray>> set = {{import + "/Plan.w16", "new plan"},
                                                             {import + "/Linked.lcn", "new lcn"},
                                                             {import + "/Sat/New.sat", "new sat"}};
    startOld();
    const std::string oldSet = tree();
    ASSERT_TRUE(platform::ReplaceFilesTogether(set, platform::LinkTarget::WriteThrough));
    const std::string newSet = tree();
    ASSERT_NE(newSet.find("elsewhere/linked.lcn new lcn"), std::string::npos);

    static int stopAt = 0;
    int seenOld = 0, seenNew = 0, step = 1;
    for (;; ++step) {
        SCOPED_TRACE("ended before step " + std::to_string(step));
        startOld();
        stopAt = step;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::SetReplaceStepHook([](int reached) {
                if (reached == stopAt) _exit(9);
            });
            _exit(platform::ReplaceFilesTogether(set, platform::LinkTarget::WriteThrough) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0) break; // the replace has fewer steps
        ASSERT_EQ(WEXITSTATUS(status), 9);
        testing_support::ScriptedMessageBoxes none;
        EXPECT_TRUE(platform::RecoverReplacedFiles(import));
        const std::string after = tree();
        EXPECT_TRUE(after == oldSet || after == newSet) << after;
        seenOld += after == oldSet;
        seenNew += after == newSet;
    }
    EXPECT_GT(step, 10);
    EXPECT_GT(seenOld, 0);
    EXPECT_GT(seenNew, 0);
}

TEST(MessageBoxes, ScriptedAnswersAndDefaults) {
    using namespace platform;
    EXPECT_EQ(DefaultAnswer(MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultAnswer(MB_OKCANCEL), IDOK);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Save current data?"), IDCANCEL, QStringLiteral("Possible loss of data!"));
    EXPECT_EQ(MessageBox(QStringLiteral("Save current data?"), QStringLiteral("Possible loss of data!"),
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDCANCEL);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
}

TEST(Waits, PumpTimersAndStopEarly) {
    app();
    platform::SetWaitScale(1.0);
    int fired = 0;
    QTimer::singleShot(5, [&] { ++fired; });
    // A busy machine may run the timer late: the wait ends as soon as it has fired.
    EXPECT_TRUE(platform::PumpEvents(10000, [&] { return fired > 0; }));
    EXPECT_EQ(fired, 1) << "timer events must pass during a wait";
    EXPECT_FALSE(platform::PumpEvents(20)); // a wait without a stop runs to its end

    platform::SetKeyHeld(platform::HeldKey::A, true);
    EXPECT_TRUE(platform::PumpEvents(60000, [] { return platform::IsKeyHeld(platform::HeldKey::A); }));
    platform::SetKeyHeld(platform::HeldKey::A, false);

    platform::SetWaitScale(0.0);
    EXPECT_FALSE(platform::PumpEvents(60000)); // scaled to nothing
    platform::SetWaitScale(1.0);
    EXPECT_FALSE(platform::InputHeldBack());
}

TEST(Waits, TickCountAdvances) {
    const uint32_t before = platform::TickCount();
    platform::AdvanceClock(290001);
    EXPECT_GE(platform::TickCount() - before, 290001u);
}

} // namespace
