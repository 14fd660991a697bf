// A card's log book: the conversions and texts, then the window against
// simulated cards of the three families, the .log file and the printout.
#include "services/logbuch_dlg.h"

#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/log_book.h"
#include "tests/support/hostile_files.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/pty_simulator.h"
#include "widgets/page_canvas.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace log_book;
using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// Checks a card's log book from raw numbers up to the window, the saved file and the printout. The
// first tests call the conversion and text functions directly. LogbookTest then gives a simulated
// unit one card, lets LogbuchDlg read it over a pseudo-terminal and compares the list, the table
// behind it and the number of log requests on the bus. Start has to run before anything else uses
// dlg_, because it creates the window. Saving and printing work from the table of the last read,
// not from the visible list.
TEST(LogBookTextTest, DatesAndTimes) {
    // Days are Modified Julian Dates. 51544 is 1 January 2000 and the first of these accepted;
    // 53005, 1 January 2004, is refused although it lies later.
    const struct {
        int day;
        const char* text;
    } dates[] = {{49273, "no RTC"}, {51543, "no RTC"},     {51544, "01.01.2000"},
                 {53005, "no RTC"}, {55000, "18.06.2009"}, {40587, "no RTC"}};
    for (const auto& d : dates)
        EXPECT_EQ(DateText(d.day).toStdString(), d.text) << d.day;
    // The plain formatter has no such filter: 40587 gives a date here but "no RTC" above.
    EXPECT_EQ(FormatMjdDate(40587), "01.01.1970");
    EXPECT_EQ(FormatMjdDate(49273), "13.10.1993");
    // Five bits of hours, six of minutes, five of seconds halved: 0x8A6F is 10001 010011 01111,
    // that is 17, 19 and 15, and 15 times 2 gives 30.
    EXPECT_EQ(TimeText(0x8A6F), "17:19:30");

    LogEntry e{};
    ConvertSeconds(0, e);
    // Second 0 is 1 January 1970, day 40587.
    EXPECT_EQ(e.day, 40587);
    EXPECT_EQ(e.time, 0);
    ConvertSeconds(1262307661, e); // 2010-01-01 01:01:01
    // 1262307661 is 14610 full days and 3661 seconds, and 40587 + 14610 = 55197. The 3661 seconds
    // are 01:01:01, shown as 01:01:00 because the packed time keeps even seconds.
    EXPECT_EQ(e.day, 55197);
    EXPECT_EQ(TimeText(e.time), "01:01:00");
}

TEST(LogBookTextTest, EventTexts) {
    // In the classic table 0x43 and 0x90 get a source prefix, and the offset is taken off the
    // printed number: 0x51 shows as 11 and 0x9F as 1f. Parameters print in hexadecimal.
    const struct {
        int table; // 0: classic, else the card type of the parameter-stream table
        int event, p1, p2, p3;
        const char* text;
    } cases[] = {
        {0, 1, 0, 0, 0, "Board is restarted"},
        {0, 6, 1, 2, 0xAB, "Debug-Info (06,01,02,ab)"},
        {0, 0x40, 1, 2, 3, "Event (40,01,02,03)"},
        {0, 0x43, 0, 0, 0, "Nutzkanal ==>Tuner is locked"},
        {0, 0x90, 0, 0, 0, "Barker ==>TS is missing"},
        {0, 0x51, 1, 2, 3, "Debug-Info (11,01,02,03)"},
        {0, 0x9F, 1, 2, 3, "Event (1f,01,02,03)"},
        {0x95, 0, 0, 0, 0, "End of logbook"},
        {0x95, 3, 0, 0, 0, "Status OK"},
        {0x95, 9, 0, 0, 0, "Timesstamp (RTC) is set"},
        {0x95, 25, 47, 0, 0, "Temperature: 47°C"},
        {0x95, 42, 1, 0, 0, "SDTactual-Repetition rate configured (Output A)"},
        {0x95, 48, 4, 7, 0, "RF-Converter is unlocked (Output D - 7)"},
        {0x9A, 64, 1, 0, 0, "Frontend is unlocked (Input A)"},
        {0x9C, 66, 2, 0, 0, "ASI is locked (Input B)"},
        {0xF8, 65, 3, 0, 0, "ASI is unstable (Input C)"},
        {0xC1, 64, 2, 0, 0, "Tuner is unlocked (Input B)"},
        {0xF8, 71, 1, 0, 0, "PMT is missing (Input A)"},
        {0xF8, 99, 2, 0, 0, "SI/MSI Error (Output B)"},
        {0xF8, 0x7F, 1, 2, 3, "Event (3f,01,02,03)"},
    };
    for (const auto& c : cases) {
        // The card type matters for the same event: 64 names a frontend on 0x9A and a tuner on
        // 0xC1. The first parameter becomes a letter, 1 for A up to 4 for D.
        const QString text = c.table ? DescribeLogEventTlv(uint8_t(c.table), c.event, c.p1, c.p2, c.p3)
                                     : DescribeLogEvent(c.event, c.p1, c.p2, c.p3);
        EXPECT_EQ(text.toStdString(), c.text) << c.table << " " << c.event;
    }
}

class LogbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        programDirectory = dir_.path();
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        bus::CloseSerialPort();
        platform::SetWaitScale(0.01);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        // The handler set by the print test captures that test's locals by reference and must not
        // outlive it.
        printing::SetPrintDialogHandler({});
        ResetProject();
    }
    // One eight-slot unit at address 1 with `card` in slot 1.
    void Start(const QString& card, uint8_t type) {
        // The card text sets up the simulated side and `type` the project's side; they have to
        // name the same card type.
        ASSERT_TRUE(sim_.Start("unit 1 model=0x6005\n" + card)) << sim_.Error().toStdString();
        QFile::remove(dir_.path() + "/COM1"); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), dir_.path() + "/COM1");
        Header().unitCount = 1;
        Header().busAddress[0] = 1;
        Unit(0).unitType = kUnitTypeQ8;
        Card(0, 0).cardType = type;
        // These globals count from 0 and select the card. They are set before the window is
        // created, as it has no other word of which card to read.
        currentUnit = 0;
        currentSlot = 0;
        dlg_ = std::make_unique<LogbuchDlg>();
        dlg_->OnInitDialog();
    }
    // Columns are number, date, time and text. A row that does not exist gives an empty list, so a
    // comparison fails instead of reading through null.
    QStringList Row(int row) const {
        QTreeWidgetItem* item = dlg_->list()->topLevelItem(row);
        if (!item) return {};
        return {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    // Replaces the file chooser by a fixed path and returns the bytes written. The marker text
    // tells a file that was never made from an empty one.
    QByteArray Save() {
        const QString path = dir_.path() + "/card.log";
        dlg_->chooseSaveFile = [path](const QString&) { return path; };
        dlg_->OnSave();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not saved)");
    }
    // Counts from the start of the simulator, so a second read in the same test adds to the
    // number.
    int LogRequests() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            // A log request has 0xE7 in byte 4 and 0x70 in byte 8. The size is checked first
            // because shorter telegrams have no byte 8.
            for (const QByteArray& r : s.bus().Received())
                if (uint8_t(r[4]) == 0xE7 && r.size() > 8 && uint8_t(r[8]) == 0x70) ++n;
        });
        return n;
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    // Declared last, so the window is destroyed before the simulator and the folder it works with.
    std::unique_ptr<LogbuchDlg> dlg_;
};

// Three entries; the second answer ends with an empty entry.
TEST_F(LogbookTest, ClassicCardReadSaveAndDelete) {
    // The upper half of a stamp is the day, the lower half the packed time: 0xD6D8 is 55000, or
    // 18.06.2009, and 0x1234 is 02:17:40. 0xCF0D is 53005, one of the days shown as "no RTC".
    Start("card 1 type=0x81\n"
          "log 0xCF0D8A6F 1\n"
          "log 0xD6D81234 0x43 1 2 3\n"
          "log 0xD6D90000 0x18\n",
          0x81);
    dlg_->OnReadLogbook();
    // Two entries fit one answer, so three take two requests; the empty entry ends the read
    // without a third.
    EXPECT_EQ(LogRequests(), 2);
    ASSERT_EQ(dlg_->list()->topLevelItemCount(), 3);
    // The newest entry comes first, although the simulator lists it last.
    EXPECT_EQ(Row(0), QStringList({"0001", "19.06.2009", "00:00:00", "Logbook cleared"}));
    EXPECT_EQ(Row(1), QStringList({"0002", "18.06.2009", "02:17:40", "Nutzkanal ==>Tuner is locked"}));
    EXPECT_EQ(Row(2), QStringList({"0003", "no RTC", "17:19:30", "Board is restarted"}));
    EXPECT_EQ(dlg_->findChild<QLabel*>("1616")->text(), "");
    if (qEnvironmentVariableIsSet("TRIMVO_SHOTS")) {
        dlg_->show();
        dlg_->grab().save(qEnvironmentVariable("TRIMVO_SHOTS") + "/logbook.png");
    }

    // Fields are separated by tabs and lines end in CR LF. "no RTC" is padded to ten characters,
    // the width of a date.
    EXPECT_EQ(Save(), QByteArray("0001\t19.06.2009\t00:00:00\tLogbook cleared\r\n"
                                 "0002\t18.06.2009\t02:17:40\tNutzkanal ==>Tuner is locked\r\n"
                                 "0003\t  no RTC  \t17:19:30\tBoard is restarted\r\n"));

    ScriptedMessageBoxes boxes;
    boxes.Expect("Delete really the logbook of the card?", platform::IDYES, "Information");
    dlg_->OnDeleteLogbook();
    EXPECT_EQ(dlg_->list()->topLevelItemCount(), 0);
    EXPECT_EQ(dlg_->LogTable().count, 3); // still printed and saved
    // Reading again finds nothing, so the delete reached the card and did not merely empty the
    // list.
    boxes.Expect("No entries present!", platform::IDOK, "Logbook!");
    dlg_->OnReadLogbook();
    boxes.Verify();
}

// 1030 entries whose stamps are their numbers in seconds: the read stops at
// the table's 1024 after 128 answers of eight; the newest is entry 1023.
TEST_F(LogbookTest, FourInputCardStopsAtTheTable) {
    Start("card 1 type=0x95 logentries=1030 notready=2\n", 0x95);
    dlg_->OnReadLogbook();
    EXPECT_EQ(dlg_->LogTable().count, 1024);
    // 1024 entries at eight per answer make 128 requests, and the two answers without data add 2.
    EXPECT_EQ(LogRequests(), 130); // two of them answered without data
    ASSERT_EQ(dlg_->list()->topLevelItemCount(), 1024);
    // Stamp 1023 is 17 minutes 3 seconds, cut to the even 02. Its day is in 1970 and therefore "no
    // RTC".
    EXPECT_EQ(Row(0), QStringList({"0001", "no RTC", "00:17:02", "Board is restarted"}));
    EXPECT_EQ(Row(1023), QStringList({"1024", "no RTC", "00:00:00", "Board is restarted"}));
}

TEST_F(LogbookTest, CardWithoutDataGivesUp) {
    // Five answers without data use up the patience of the read, whereas the two in the previous
    // test were bridged. The entry on the card is never fetched.
    Start("card 1 type=0x9A notready=5\nlog 1262307661 1\n", 0x9A);
    ScriptedMessageBoxes boxes;
    boxes.Expect("Read Error!", platform::IDOK, "Logbook!");
    dlg_->OnReadLogbook();
    boxes.Verify();
    EXPECT_EQ(dlg_->list()->topLevelItemCount(), 0);
    EXPECT_EQ(LogRequests(), 5);
}

TEST_F(LogbookTest, RouterCardByParameterItem) {
    Start("card 1 type=0xF8\nlog 1262307661 25 47\nlog 1262307662 64 3\n", 0xF8);
    dlg_->OnReadLogbook();
    ASSERT_EQ(dlg_->list()->topLevelItemCount(), 2);
    // The last parameter, 3, becomes Input C, and the even second 02 survives the packing that
    // turns 01 into 00 in the next row.
    EXPECT_EQ(Row(0), QStringList({"0001", "01.01.2010", "01:01:02", "ASI is unlocked (Input C)"}));
    EXPECT_EQ(Row(1), QStringList({"0002", "01.01.2010", "01:01:00", "Temperature: 47°C"}));
    // The degree sign goes to the file as Windows-1252.
    EXPECT_TRUE(Save().endsWith("\tTemperature: 47\xB0"
                                "C\r\n"));

    ScriptedMessageBoxes boxes;
    boxes.Expect("Delete really the logbook of the card?", platform::IDYES);
    dlg_->OnDeleteLogbook();
    boxes.Expect("No entries present!", platform::IDOK);
    dlg_->OnReadLogbook();
    boxes.Verify();
}

TEST_F(LogbookTest, RouterAnswerLongerThanTheTable) {
    Start("card 1 type=0xC1 logentries=1100\n", 0xC1);
    dlg_->OnReadLogbook();
    // The card holds 1100 entries, but the table has room for 1024 and filling has to stop there.
    EXPECT_EQ(dlg_->LogTable().count, 1024);
    // That is entry 1023 again: the surplus at the end is dropped, not the entries already stored.
    EXPECT_EQ(Row(0)[2], "00:17:02");
}

// Printing to PDF: 45 rows fill one page, the 46th starts a second.
TEST_F(LogbookTest, PrintoutPages) {
    // execute() gives a negative result when the program cannot be started; whatever exit code it
    // returns otherwise is fine.
    if (QProcess::execute("pdftotext", {"-v"}) < 0) GTEST_SKIP() << "pdftotext is not installed";
    // Start does not reset the project, so names set before it are still there when the window is
    // created.
    platform::SetFieldText(Header().customerCity, "Springfield");
    platform::SetFieldText(Card(0, 0).programNameA, "Das Erste");
    platform::SetFieldText(Card(0, 0).outputChannel, "K21");
    Start("card 1 type=0x81 logentries=46\n", 0x81);

    ScriptedMessageBoxes boxes;
    // Nothing has been read yet, so printing stops at this box before any print dialog.
    boxes.Expect("No items in logbook!", platform::IDOK, "Information");
    dlg_->OnPrint();
    boxes.Verify();

    dlg_->OnReadLogbook();
    const QString pdf = dir_.path() + "/logbook.pdf";
    // Stands in for the print dialog: it directs the printer to a PDF file, and true means that
    // the user accepted.
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
    dlg_->OnPrint();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    // pdftotext puts a form feed after each page; skipping empty parts drops the piece behind the
    // last one.
    const QStringList pages =
        QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Logbook"));
    EXPECT_TRUE(pages[0].contains("1. Unit / 1. Card / Channel"));
    EXPECT_TRUE(pages[0].contains("Das Erste / Channel: K21"));
    EXPECT_TRUE(pages[0].contains("Page 1 of 2"));
    EXPECT_TRUE(pages[0].contains("Head End: Springfield"));
    EXPECT_TRUE(pages[0].contains("45."));
    // Together with the line above this pins the page break between rows 45 and 46.
    EXPECT_FALSE(pages[0].contains("46."));
    EXPECT_TRUE(pages[1].contains("46."));
    EXPECT_TRUE(pages[1].contains("Page 2 of 2"));
    EXPECT_TRUE(pages[0].contains("no RTC"));
    // On this card a stamp is packed time, not seconds: 45 is 1 in the minutes and 13 in the
    // halved seconds, which gives 1 minute 26.
    EXPECT_TRUE(pages[0].contains("00:01:26")); // the newest entry, number 45 with time 45
    EXPECT_TRUE(pages[0].contains("Board is restarted"));
    if (qEnvironmentVariableIsSet("TRIMVO_SHOTS"))
        QProcess::execute("pdftoppm",
                          {"-png", "-r", "60", pdf, qEnvironmentVariable("TRIMVO_SHOTS") + "/logbook"});
}

// Save replaces only a regular file: a FIFO (a reader waits on it) or a link
// to a terminal under the chosen name is refused with one message, and nothing
// reaches it; a file there before is replaced whole.
TEST_F(LogbookTest, SaveRefusesWhatIsNoRegularFile) {
    Start("card 1 type=0x81\nlog 0xCF0D8A6F 1\n", 0x81);
    dlg_->OnReadLogbook();
    ASSERT_EQ(dlg_->LogTable().count, 1);
    testing_support::HostileFiles hostile(dir_.path());
    const QString fifo = hostile.Fifo("fifo.log");
    // An open reader lets a wrong write go through and be noticed below. O_NONBLOCK makes this
    // open return at once although nobody is writing.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const QString& path : {fifo, hostile.TerminalLink("terminal.log")}) {
        SCOPED_TRACE(path.toStdString());
        dlg_->chooseSaveFile = [path](const QString&) { return path; };
        ScriptedMessageBoxes boxes;
        boxes.Expect("This is no regular file; it was left unchanged.", platform::IDOK, "File Error!");
        hostile.Guarded([&] { dlg_->OnSave(); });
        boxes.Verify();
    }
    char byte = 0;
    // 0 means that no writer is there, -1 that nothing is waiting; both are fine, and a result of
    // 1 would be a byte that got through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes went into the FIFO";
    ::close(reader);

    QFile old(dir_.path() + "/card.log");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the one-entry log, so a save that overwrote without shortening the file would
    // leave a tail of x and fail the comparison.
    old.write(QByteArray(4096, 'x'));
    old.close();
    EXPECT_EQ(Save(), LogFileBytes(dlg_->LogTable(), 0x81));
}

} // namespace
