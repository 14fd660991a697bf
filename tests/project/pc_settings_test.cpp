/*
 * Checks how the interface name and the list of recent projects travel between the globals and the
 * settings file. Most tests fill the globals, call WritePcSettings and compare the file byte for
 * byte, or lay down a file by hand and look at what ReadPcSettings makes of it. The flag given to
 * WritePcSettings asks for the current project to be moved to the top of the list first. Damaged
 * input must leave bounded fields and must never turn into the path of another file.
 */
#include "project/pc_settings.h"

#include "config_files_fixture.h"

#include <QFile>
#include <QStringList>
#include <sys/stat.h>

using namespace project;
using namespace std::literals;

namespace {

// Adds access to the two globals on top of the file helpers of the base fixture.
class PcSettingsTest : public ConfigFilesTest {
protected:
    // Takes a literal of six bytes plus its terminator, and another length does not compile. Zero
    // bytes inside have to be written out, since all six bytes are copied and compared, not just
    // the text before the first zero.
    void SetInterface(const char (&bytes)[7]) { std::memcpy(interfaceName, bytes, sizeof interfaceName); }
    QByteArray Interface() const { return QByteArray(interfaceName, sizeof interfaceName); }
    static QStringList Recent() {
        QStringList list;
        for (const QString& path : recentProjects)
            list << path;
        // Only empty entries at the end are dropped. One in the middle stays visible, so a list
        // with an empty first place compares as {"", "/b.w16"}.
        while (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        return list;
    }
    static void SetRecent(const QStringList& paths) {
        // The whole array is cleared first, so a shorter list leaves nothing behind from a longer
        // one. The caller must not pass more paths than the array has places.
        recentProjects = {};
        for (int i = 0; i < paths.size(); ++i)
            recentProjects[std::size_t(i)] = paths[i];
    }
};

TEST_F(PcSettingsTest, WritesInterfaceAndNonEmptyEntriesByteForByte) {
    SetInterface("COM3\0\0");
    recentProjects[0] = QString::fromUtf8("/home/anna/Hotel S\u00fcd.w16");
    // Place 1 stays empty on purpose: it is left out of the file, and this path keeps its number
    // as PROJECT_3 instead of moving up.
    recentProjects[2] = QStringLiteral("/srv/b.w16");
    WritePcSettings(false);
    // Paths are written in Latin-1, one byte 0xFC for the u umlaut, and end in a bare line feed,
    // while tags and interface end in CR LF. The literal is split behind \xfc because the
    // following d would count as another hex digit. The sv suffix keeps the zero bytes, at which a
    // plain C string would end.
    const QByteArray expected = Bytes("[SETUP-PC]\r\nCOM3\0\0\r\n"
                                      "[PROJECT_1]\r\n/home/anna/Hotel S\xfc"
                                      "d.w16\n"
                                      "[PROJECT_3]\r\n/srv/b.w16\n"sv);
    EXPECT_EQ(ReadFile("trimvo_pc.cfg"), expected);
}

TEST_F(PcSettingsTest, InterfaceBytesBehindTheTerminatorAreWrittenAsTheyStand) {
    // Split in two because \07 in one literal would be read as a single octal escape.
    SetInterface("USB\0"
                 "7\0");
    WritePcSettings(false);
    EXPECT_EQ(ReadFile("trimvo_pc.cfg"), Bytes("[SETUP-PC]\r\nUSB\0"
                                               "7\0\r\n"sv));
}

TEST_F(PcSettingsTest, CurrentProjectMovesToTheTopOfTheRecentList) {
    // A full list. A new path in front pushes out /p/9.w16, while moving /p/9.w16 itself to the
    // top loses nothing, so both cases expect the same nine paths behind the first.
    const QStringList ten = {"/p/0.w16", "/p/1.w16", "/p/2.w16", "/p/3.w16", "/p/4.w16",
                             "/p/5.w16", "/p/6.w16", "/p/7.w16", "/p/8.w16", "/p/9.w16"};
    struct Case {
        const char* name;
        QStringList before;
        QString current;
        bool move;
        QStringList after;
    } cases[] = {
        {"third moves to top",
         {"/a.w16", "/b.w16", "/c.w16"},
         "/c.w16",
         true,
         {"/c.w16", "/a.w16", "/b.w16"}},
        {"first stays", {"/a.w16", "/b.w16"}, "/a.w16", true, {"/a.w16", "/b.w16"}},
        {"new one in front", {"/a.w16", "/b.w16"}, "/n.w16", true, {"/n.w16", "/a.w16", "/b.w16"}},
        {"eleventh drops the oldest", ten, "/n.w16", true, QStringList{"/n.w16"} + ten.mid(0, 9)},
        {"last of ten moves up", ten, "/p/9.w16", true, QStringList{"/p/9.w16"} + ten.mid(0, 9)},
        {"unnamed project stays out", {"/a.w16"}, "/tmp/Unbenannt*", true, {"/a.w16"}},
        // Its line would end early and give back another file.
        {"line feed in the name stays out", {"/a.w16"}, "/p/a\nb.w16", true, {"/a.w16"}},
        {"carriage return in the name stays out", {"/a.w16"}, "/p/a\rb.w16", true, {"/a.w16"}},
        {"no project", {"/a.w16"}, "", true, {"/a.w16"}},
        {"order kept when not asked", {"/a.w16", "/b.w16"}, "/b.w16", false, {"/a.w16", "/b.w16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRecent(c.before);
        projectPath = c.current;
        // The list in memory is changed along with the file, so it is compared first. It is then
        // emptied and read back, which shows that the file holds the same order.
        WritePcSettings(c.move);
        EXPECT_EQ(Recent(), c.after);
        // What was written is what the list holds.
        SetRecent({});
        ASSERT_EQ(ReadPcSettings(), 1);
        EXPECT_EQ(Recent(), c.after);
    }
}

// Start-up rebuilds the recent menu every time: a file that already holds the
// bytes is left as it is, a changed list still replaces it.
TEST_F(PcSettingsTest, ReplacesTheFileOnlyWhenItsBytesChange) {
    // Identifies the file itself, with 0 for a file that is missing. Replacing a file by a new one
    // changes the inode even when both writes fall within the same tick of the clock, where a time
    // stamp could be equal.
    const auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(PathOf("trimvo_pc.cfg")).constData(), &st) == 0 ? st.st_ino
                                                                                        : ino_t(0);
    };
    SetInterface("COM2\0\0");
    SetRecent({"/a.w16"});
    WritePcSettings(false);
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    WritePcSettings(true); // no project named: the same bytes
    EXPECT_EQ(inode(), written);

    projectPath = QStringLiteral("/b.w16");
    WritePcSettings(true);
    // The changed list arrives as a new file in place of the old one, not as bytes written into
    // it.
    EXPECT_NE(inode(), written);
    EXPECT_EQ(Recent(), QStringList({"/b.w16", "/a.w16"}));
    EXPECT_EQ(ReadFile("trimvo_pc.cfg"), Bytes("[SETUP-PC]\r\nCOM2\0\0\r\n"
                                               "[PROJECT_1]\r\n/b.w16\n"
                                               "[PROJECT_2]\r\n/a.w16\n"sv));
}

TEST_F(PcSettingsTest, UnwritableDirectoryIsSilentAndKeepsTheList) {
    // Nothing can be created below a directory that does not exist, so the write fails.
    programDirectory = PathOf("missing/dir");
    SetRecent({"/a.w16", "/b.w16"});
    projectPath = QStringLiteral("/b.w16");
    WritePcSettings(true);
    // The move to the top was asked for, but without a written file the list keeps its old order.
    EXPECT_EQ(Recent(), QStringList({"/a.w16", "/b.w16"}));
    EXPECT_FALSE(QFile::exists(PathOf("missing/dir/trimvo_pc.cfg")));
}

TEST_F(PcSettingsTest, ReadsHandMadeFileWhateverTheCaseOfItsName) {
    WriteFile("TRIMVO_PC.CFG", Bytes("[SETUP-PC]\r\nUSB  \0\r\n"
                                     "[PROJECT_1]\r\n/p/eins.w16\n"
                                     "[PROJECT_2]\r\n/p/zw\xe4i.w16\n"sv));
    // Differs from the file, so the value checked below can only come from reading.
    SetInterface("COM1\0\0");
    ASSERT_EQ(ReadPcSettings(), 1);
    // The six bytes are taken as they stand, with the blanks and the zero.
    EXPECT_EQ(Interface(), QByteArray("USB  \0", 6));
    EXPECT_EQ(Recent(), QStringList({"/p/eins.w16", QString::fromUtf8("/p/zw\u00e4i.w16")}));
    // Writing goes back to the file that is there.
    WritePcSettings(false);
    EXPECT_FALSE(Exists("trimvo_pc.cfg"));
    // Twelve bytes of tag line, six of interface and two of line end make the 20 compared here.
    EXPECT_EQ(ReadFile("TRIMVO_PC.CFG").left(20), QByteArray("[SETUP-PC]\r\nUSB  \0\r\n", 20));
}

TEST_F(PcSettingsTest, MissingFileReturnsZeroAndChangesNothing) {
    SetInterface("COM4\0\0");
    SetRecent({"/a.w16"});
    // The return value 0 stands for no file. Files that are damaged or lack sections still give 1,
    // as the tests below expect.
    EXPECT_EQ(ReadPcSettings(), 0);
    EXPECT_EQ(Interface(), QByteArray("COM4\0\0", 6));
    EXPECT_EQ(Recent(), QStringList({"/a.w16"}));
}

TEST_F(PcSettingsTest, FileWithoutInterfaceKeepsItAndStillReadsProjects) {
    // Sections are optional: without the interface section the value in memory stays, and the
    // projects are read all the same.
    WriteFile("trimvo_pc.cfg", "[PROJECT_1]\r\n/a.w16\n");
    SetInterface("COM2\0\0");
    EXPECT_EQ(ReadPcSettings(), 1);
    EXPECT_EQ(Interface(), QByteArray("COM2\0\0", 6));
    EXPECT_EQ(Recent(), QStringList({"/a.w16"}));
}

TEST_F(PcSettingsTest, DamagedFilesGiveBoundedTerminatedFields) {
    // 601 characters. It has to stay longer than kMaxRecentPathLength + 1, or the cases at the
    // limit and just above it would no longer differ.
    const QByteArray longPath = "/" + QByteArray(600, 'x');
    // An interface cut off by the end of the file is not taken in part, so COM1 stays, while one
    // that is too long keeps five characters and a closing zero. A refused path leaves its place
    // empty and the next keeps its number. With the sections out of order only PROJECT_1 is found.
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray interfaceBytes;
        QStringList recent;
    } cases[] = {
        {"port number of three digits", QByteArray("[SETUP-PC]\r\nCOM123\r\n"), QByteArray("COM12\0", 6), {}},
        {"file ends inside the interface", QByteArray("[SETUP-PC]\r\nUS"), QByteArray("COM1\0\0", 6), {}},
        {"file ends behind the tag", QByteArray("[SETUP-PC]"), QByteArray("COM1\0\0", 6), {}},
        // Only paths the writer writes are taken: cut short, a longer one would name another file.
        {"recent line longer than a line is read",
         "[PROJECT_1]\r\n" + longPath + "\n[PROJECT_2]\r\n/b.w16\n",
         QByteArray("COM1\0\0", 6),
         {"", "/b.w16"}},
        {"longest path the writer writes",
         "[PROJECT_1]\r\n" + longPath.left(kMaxRecentPathLength) + "\n",
         QByteArray("COM1\0\0", 6),
         {QString::fromLatin1(longPath.left(kMaxRecentPathLength))}},
        {"one character longer",
         "[PROJECT_1]\r\n" + longPath.left(kMaxRecentPathLength + 1) + "\n[PROJECT_2]\r\n/b.w16\n",
         QByteArray("COM1\0\0", 6),
         {"", "/b.w16"}},
        {"carriage return inside a path",
         "[PROJECT_1]\r\n/a\rb.w16\n[PROJECT_2]\r\n/b.w16\n",
         QByteArray("COM1\0\0", 6),
         {"", "/b.w16"}},
        {"last line without line feed", "[PROJECT_1]\r\n/a.w16", QByteArray("COM1\0\0", 6), {"/a.w16"}},
        {"zero byte inside a path", Bytes("[PROJECT_1]\r\n/a\0b.w16\n"sv), QByteArray("COM1\0\0", 6), {"/a"}},
        {"entries out of order",
         "[PROJECT_2]\r\n/b.w16\n[PROJECT_1]\r\n/a.w16\n",
         QByteArray("COM1\0\0", 6),
         {"/a.w16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals are set anew for each case, as values read from the previous file would
        // otherwise pass for kept ones.
        SetInterface("COM1\0\0");
        SetRecent({});
        WriteFile("trimvo_pc.cfg", c.file);
        EXPECT_EQ(ReadPcSettings(), 1);
        EXPECT_EQ(Interface(), c.interfaceBytes);
        EXPECT_EQ(Recent(), c.recent);
    }
}

} // namespace
