// The printed head-end documentation: what each builder collects, the texts
// of a slot block, and whole print jobs into PDF files read back with
// pdftotext (the demo head-end, a full 20-unit project, a long analog list).
#include "services/print_job.h"
#include "services/printouts.h"

#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/decoder_record.h"
#include "project/lcn_files.h"
#include "project/output_streams.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/druckausgabe_dlg.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/description.h"
#include "widgets/page_canvas.h"
#include "widgets/print_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace project;
using printout::OverviewEntry;
using testing_support::ScriptedMessageBoxes;

namespace {

void Name(int u, int s, int offset, const QString& text, int size = 21) {
    platform::SetFieldText(reinterpret_cast<char*>(Card(u, s).bytes()) + offset, size_t(size), text);
}
void Bcd(int u, int s, int lowOffset, int value) {
    IntToBcdBytes(value, &Card(u, s).bytes()[lowOffset + 1], &Card(u, s).bytes()[lowOffset]);
}
void SetWord(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// A channel with a program name, a label and an output frequency.
void Channel(int u, int s, bool b, const QString& name, const QString& label, int frequency) {
    Name(u, s, b ? 806 : 0, name);
    Name(u, s, b ? 827 : 21, label, 5);
    Bcd(u, s, b ? 848 : 36, frequency);
}

class PrintoutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        programDirectory = dir_.path();
        projectPath = dir_.path() + "/Hotel.w16";
    }
    void TearDown() override {
        printing::SetPrintDialogHandler({});
        projectPath.clear();
        idFormatHex = 0;
        ResetProject();
    }

    // Text of each page of a PDF.
    static QStringList PdfPages(const QString& pdf) {
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        if (!text.waitForFinished(60000)) return {};
        QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    QString PdfPath(const QString& name) const { return dir_.path() + "/" + name + ".pdf"; }
    // Prints with one builder straight into a PDF.
    QStringList Print(const QString& name, const std::function<void(PageCanvas&)>& build) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PdfPath(name));
        printer.setPageSize(QPageSize(QPageSize::A4));
        {
            PageCanvas canvas(printer);
            build(canvas);
        }
        Picture(name);
        return PdfPages(PdfPath(name));
    }
    // The pages as pictures where TRIMVO_SHOTS asks for them.
    void Picture(const QString& name) const {
        if (qEnvironmentVariableIsSet("TRIMVO_SHOTS"))
            QProcess::execute("pdftoppm", {"-png", "-r", "70", PdfPath(name),
                                           qEnvironmentVariable("TRIMVO_SHOTS") + "/printout-" + name});
    }
    // File > Print with the given lists (every one that is offered when none
    // are given) ticked and units first ... last.
    QStringList PrintJob(const QString& name, int first, int last, int copies = 1, bool collate = false,
                         const QStringList& lists = {"1138", "1139", "1143", "1140", "1141"}) {
        const QString pdf = PdfPath(name);
        printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice* choice) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            choice->copies = copies;
            choice->collate = collate;
            return true;
        });
        testing_support::ModalDialogs modals;
        modals.Expect("dialog147", [&](QDialog* d) {
            for (const QString& box : lists)
                if (auto* b = d->findChild<QCheckBox*>(box); b && b->isEnabled()) b->setChecked(true);
            d->findChild<QComboBox*>("1358")->setCurrentIndex(first);
            d->findChild<QComboBox*>("1359")->setCurrentIndex(last - 1);
            d->accept();
        });
        EXPECT_EQ(printout::RunPrintJob(nullptr), 1);
        EXPECT_TRUE(modals.Done());
        Picture(name);
        return PdfPages(pdf);
    }
    static bool HavePdfTools() { return QProcess::execute("pdftotext", {"-v"}) >= 0; }

    // Every row of an overview lies on the page its position puts it.
    static void ExpectRowsOnTheirPages(const std::vector<OverviewEntry>& rows, const QStringList& pages,
                                       int firstPage) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const int page = firstPage + int(i) / printout::kRowsPerPage;
            ASSERT_LT(page, pages.size());
            EXPECT_TRUE(pages[page].contains(rows[i].name)) << rows[i].name.toStdString() << " page " << page;
        }
    }

    QTemporaryDir dir_;
};

TEST_F(PrintoutsTest, RadioFrequenciesSortAndRead) {
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 0).cardType = 0x51;
    Channel(0, 0, false, "Radio Low", "FM", 8750);
    Channel(0, 0, true, "Radio High", "FM", 750);
    Card(0, 1).cardType = 0x80; // FM multi-program: programs 1 and 3, program 2 switched off
    Name(0, 1, 46, "Multi 1");
    Bcd(0, 1, 288, 9000);
    Name(0, 1, 67, "Multi 2");
    Card(0, 1).bytes()[290] = 0x80;
    Name(0, 1, 88, "Multi 3");
    Bcd(0, 1, 296, 9930);
    const std::vector<OverviewEntry> rows = printout::CollectRadio();
    ASSERT_EQ(rows.size(), 4u);
    const char* expected[4][2] = {
        {"87,50", "Radio Low"}, {"90,00", "Multi 1"}, {"99,30", "Multi 3"}, {"107,50", "Radio High"}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[size_t(k)].first.toStdString(), expected[k][0]);
        EXPECT_EQ(rows[size_t(k)].name.toStdString(), expected[k][1]);
    }
}

TEST_F(PrintoutsTest, AnalogAndDigitalCollections) {
    Unit(0).unitType = kUnitTypeQ8;
    // A channel labelled FM is no analog program; its channel B still is.
    Card(0, 0).cardType = 0x50;
    Channel(0, 0, false, "FM Channel", "FM", 1000);
    Channel(0, 0, true, "Analog B", "K05", 1754);
    // 0x6D: analog with its ANALOG-A bit, digital without.
    Card(0, 1).cardType = 0x6D;
    Channel(0, 1, false, "Twin", "K21", 4740);
    Card(0, 1).bytes()[29] = 0x20;
    // A digital card with a program name but no stream names: name and note.
    Card(0, 2).cardType = 0x61;
    Channel(0, 2, false, "Packet", "K30", 5460);
    // A switched-off channel is left out.
    Card(0, 3).cardType = 0x50;
    Channel(0, 3, false, "Off", "K07", 1890);
    Card(0, 3).bytes()[29] = 0x10;
    Card(0, 3).bytes()[835] = 0x10;

    std::vector<OverviewEntry> analog = printout::CollectAnalog();
    ASSERT_EQ(analog.size(), 2u);
    EXPECT_EQ(analog[0].first + " | " + analog[0].second, "K05 | 175,4");
    EXPECT_EQ(analog[0].name, "Analog B");
    EXPECT_EQ(analog[1].name, "Twin");
    std::vector<OverviewEntry> digital = printout::CollectDigital();
    ASSERT_EQ(digital.size(), 2u);
    EXPECT_EQ(digital[0].name, "Packet");
    EXPECT_EQ(digital[1].name, "No program info!");
    EXPECT_EQ(digital[1].second, "546,0");

    Card(0, 1).bytes()[29] = 0;
    Name(0, 2, 46, "Stream 1");
    Name(0, 2, 46 + 21 * 3, "Stream 4");
    analog = printout::CollectAnalog();
    digital = printout::CollectDigital();
    EXPECT_EQ(analog.size(), 1u);
    ASSERT_EQ(digital.size(), 4u); // Twin, its note, and the two streams
    EXPECT_EQ(digital[0].name, "Twin");
    EXPECT_EQ(digital[2].name, "Stream 1");
    EXPECT_EQ(digital[3].name, "Stream 4");
}

TEST_F(PrintoutsTest, SlotBlockTexts) {
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 0).cardType = 0x50; // a satellite twin receiver
    Channel(0, 0, false, "Erste", "K21", 4712);
    Bcd(0, 0, 27, 950);
    Bcd(0, 0, 833, 1234);
    Card(0, 0).bytes()[850] = 1;
    Card(0, 0).bytes()[835] = 0x10; // channel B off
    printout::SlotBlock b = printout::DescribeSlot(0, 0);
    EXPECT_EQ(b.lines, 2);
    EXPECT_EQ(b.program[0], "Erste [1(A)]");
    EXPECT_EQ(b.program[1], " [2(B)]"); // no name: only the bracket
    EXPECT_EQ(b.satFrequency[0], "950 MHz");
    EXPECT_EQ(b.satFrequency[1], "1.234 MHz");
    EXPECT_EQ(b.hfFrequency[0], "471,2 MHz - K21");
    EXPECT_EQ(b.hfFrequency[1], "no RF");

    Card(0, 1).cardType = 0x4C; // carrier form, terrestrial input
    Bcd(0, 1, 27, 4712);
    b = printout::DescribeSlot(0, 1);
    EXPECT_EQ(b.satFrequency[0], "471,25 MHz");
    EXPECT_EQ(b.program[0], " [Terr][1]");
    Card(0, 2).cardType = 0x69; // TV form with a high byte 0
    Bcd(0, 2, 27, 47);
    EXPECT_EQ(printout::DescribeSlot(0, 2).satFrequency[0], "0047 MHz");
    // The output column keeps its comma and leading zeros whatever the high byte.
    for (const auto& [bcd, text] : {std::pair{0, "000,0 MHz - K21"}, {70, "007,0 MHz - K21"}}) {
        Channel(0, 2, false, "Erste", "K21", bcd);
        EXPECT_EQ(printout::DescribeSlot(0, 2).hfFrequency[0], text);
    }
    Card(0, 3).cardType = 0x81; // ASI output: "ASI" unless switched off
    EXPECT_EQ(printout::DescribeSlot(0, 3).hfFrequency[0], "ASI");
    Card(0, 3).bytes()[29] = 0x10;
    EXPECT_EQ(printout::DescribeSlot(0, 3).hfFrequency[0], "no RF");
    // A four-input decoder: service input C prints as "-[C]>".
    Card(0, 4).cardType = 0xC6;
    Name(0, 4, 0, "Dec");
    ExtendedCardRecord& ext = g_project.extendedFor(0, 4);
    Decoder(ext, 0).flags = 3u << kDecInputShift;
    platform::SetFieldText(Decoder(ext, 0).serviceName, "Arte");
    b = printout::DescribeSlot(0, 4);
    EXPECT_EQ(b.lines, 4);
    EXPECT_TRUE(b.program[0].endsWith("-[C]>Arte")) << b.program[0].toStdString();
    EXPECT_EQ(b.programFont[0], 28);

    Unit(0).unitType = kUnitTypeQ5; // no brackets in a Q-5 unit
    EXPECT_EQ(printout::DescribeSlot(0, 0).program[0], "Erste");
}

TEST_F(PrintoutsTest, SelectionDialog) {
    Header().unitCount = 3;
    DruckausgabeDlg dialog(3);
    dialog.OnInitDialog();
    auto* first = dialog.findChild<QComboBox*>("1358");
    auto* last = dialog.findChild<QComboBox*>("1359");
    ASSERT_EQ(first->count(), 4);
    EXPECT_EQ(first->itemText(0), "No Printing");
    EXPECT_EQ(first->itemText(3), "3. Base-unit");
    EXPECT_EQ(last->count(), 3);
    EXPECT_EQ(last->currentText(), "3. Base-unit");
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("1140")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Selection of printing  lists");

    // Nothing chosen: no print dialog.
    bool asked = false;
    printing::SetPrintDialogHandler([&](QPrinter&, printing::PrintChoice*) { return asked = true; });
    testing_support::ModalDialogs modals;
    modals.Expect("dialog147", [](QDialog* d) {
        for (const char* box : {"1138", "1139", "1143"})
            d->findChild<QCheckBox*>(box)->setChecked(false);
        d->accept();
    });
    EXPECT_EQ(printout::RunPrintJob(nullptr), 0);
    modals.Verify();
    EXPECT_FALSE(asked);

    // The default lists of a project without programs and no unit: one box
    // that says so, and no print dialog.
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("No analog programs were assigned!\nNo digital programs were assigned!\n"
                 "No radio programs were assigned!");
    modals.Expect("dialog147", [](QDialog* d) {
        d->findChild<QComboBox*>("1358")->setCurrentIndex(0);
        d->accept();
    });
    EXPECT_EQ(printout::RunPrintJob(nullptr), 0);
    modals.Verify();
    boxes.Verify();
    EXPECT_FALSE(asked);
}

// The demo head-end of the simulator as the project that reads it holds it.
TEST_F(PrintoutsTest, DemoHeadEnd) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    QString error;
    auto demo =
        headend_sim::LoadDescription(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt", &error);
    ASSERT_TRUE(demo) << error.toStdString();
    platform::SetFieldText(Header().customerName1, "Hotel Adler");
    platform::SetFieldText(Header().customerCity, "Springfield");
    int u = 0;
    QStringList cardNames[kMaxUnits];
    for (const auto& device : demo->devices) {
        auto* unit = dynamic_cast<headend_sim::BaseUnit*>(device.get());
        if (!unit) continue;
        const std::map<int, uint8_t> types = {{0x6001, kUnitTypeQ5},
                                              {0x6004, kUnitTypeW16},
                                              {0x6005, kUnitTypeQ8},
                                              {0x6006, kUnitTypeQ2Twin},
                                              {0x6008, kUnitTypeP1}};
        Unit(u).unitType = types.at(unit->deviceCode);
        Header().busAddress[u] = unit->address;
        g_project.unitIdent[u].firmwareVersion[0] = unit->firmware[0];
        g_project.unitIdent[u].firmwareVersion[1] = unit->firmware[1];
        for (int i = 0; i < unit->InputCount() && i < 16; ++i)
            if (unit->inputs[size_t(i)].name[0])
                platform::SetFieldText(
                    Unit(u).satInputs[i].satelliteName,
                    QString::fromLatin1(reinterpret_cast<const char*>(unit->inputs[size_t(i)].name.data()),
                                        15)
                        .remove(QChar(0)));
        for (int s = 0; s < unit->SlotCount(); ++s) {
            const headend_sim::Card& card = unit->cards[size_t(s)];
            Card(u, s).cardType = card.type ? card.type : 1;
            if (!card.type) continue;
            g_project.unitIdent[u].cards[s].hardwareVersion = card.hardware;
            g_project.unitIdent[u].cards[s].cardVersion = card.software;
            Channel(u, s, false, QStringLiteral("Demo %1-%2 A").arg(u + 1).arg(s + 1), "K21", 4740 + 80 * s);
            Channel(u, s, true, QStringLiteral("Demo %1-%2 B").arg(u + 1).arg(s + 1), "K22", 4820 + 80 * s);
            Name(u, s, 46, QStringLiteral("Demo %1-%2 P1").arg(u + 1).arg(s + 1));
            Bcd(u, s, 288, 9000 + 20 * s);
            cardNames[u] << CardTypeName(card.type, 0);
        }
        ++u;
    }
    Header().unitCount = u;
    ASSERT_EQ(u, 16);

    ScriptedMessageBoxes boxes;
    boxes.Expect("No services for CAM-Descrambling were found!", platform::IDOK, "Information");
    const QStringList pages = PrintJob("demo", 1, u);
    boxes.Verify();
    const std::vector<OverviewEntry> analog = printout::CollectAnalog();
    const std::vector<OverviewEntry> digital = printout::CollectDigital();
    const std::vector<OverviewEntry> radio = printout::CollectRadio();
    ASSERT_FALSE(analog.empty());
    ASSERT_FALSE(digital.empty());
    ASSERT_FALSE(radio.empty());
    // analog, digital, radio, then one page per unit (no LCN file, no CAM services).
    ASSERT_EQ(pages.size(), 3 + u);
    EXPECT_TRUE(pages[0].contains("Analog programs"));
    EXPECT_TRUE(pages[1].contains("Digital programs"));
    EXPECT_TRUE(pages[2].contains("Radio programs"));
    ExpectRowsOnTheirPages(analog, pages, 0);
    ExpectRowsOnTheirPages(digital, pages, 1);
    ExpectRowsOnTheirPages(radio, pages, 2);
    for (int k = 0; k < u; ++k) {
        const QString& page = pages[3 + k];
        EXPECT_TRUE(page.contains(QStringLiteral("%1. Unit").arg(k + 1))) << k;
        for (const QString& name : cardNames[k])
            EXPECT_TRUE(page.contains(name)) << name.toStdString() << " unit " << k + 1;
        EXPECT_TRUE(page.contains("Project File: Hotel"));
        EXPECT_TRUE(page.contains("Hotel Adler"));
    }
    EXPECT_TRUE(pages[3].contains("Q-8 - Version 15.40"));
    EXPECT_TRUE(pages[3].contains("Astra 19.2E"));
    EXPECT_TRUE(pages[3].contains("Demo 1-3 A [1(A)]"));
    EXPECT_TRUE(pages[3].contains("unplugged")); // slot 4
    EXPECT_TRUE(pages[4].contains("LNC-Power for X/Y inputs: OFF"));
    EXPECT_TRUE(pages[0].contains("Head End: Springfield"));
}

// 20 units, every slot filled, with an LCN file and CAM services.
TEST_F(PrintoutsTest, FullProject) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    const uint8_t types[8] = {0x50, 0x61, 0x95, 0xC6, 0x80, 0xF9, 0x58, 0xA2};
    Header().unitCount = kMaxUnits;
    Header().busControllerPresent = 1;
    BusController().controllerType = 3;
    idFormatHex = 1;
    for (int u = 0; u < kMaxUnits; ++u) {
        Unit(u).unitType = kUnitTypeQ8;
        Header().busAddress[u] = uint8_t(u + 1);
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            Card(u, s).cardType = types[s];
            const int f = 1000 + 10 * (u * 8 + s);
            Channel(u, s, false, QStringLiteral("P%1-%2A").arg(u + 1).arg(s + 1), "K21", f);
            Channel(u, s, true, QStringLiteral("P%1-%2B").arg(u + 1).arg(s + 1), "K22", f + 5);
            Name(u, s, 46, QStringLiteral("F%1-%2").arg(u + 1).arg(s + 1));
            Bcd(u, s, 288, 8800 + u * 8 + s);
        }
        // CAM services of the router in slot 6: CAM 1, service 1000.
        uint8_t* cam = g_project.extendedFor(u, 5).camInfo;
        cam[0] = 1;
        SetWord(cam + 4, 0x0401);
        SetWord(cam + 6, 1);
        SetWord(cam + 8, 1000);
        std::strcpy(reinterpret_cast<char*>(cam + 10),
                    QStringLiteral("CAM%1").arg(u + 1).toLatin1().constData());
    }
    QFile lcn(dir_.path() + "/Hotel.lcn");
    ASSERT_TRUE(lcn.open(QIODevice::WriteOnly));
    lcn.write("[LCN-Mode]\r\n0\r\n[ID-Format]\r\nhex\r\n[LCN-Tab]\r\n");
    for (int k = 1; k <= 91; ++k)
        lcn.write(QStringLiteral("%1;3fc;1;1;1;LCN Program %1\r\n").arg(k).toLatin1());
    lcn.close();

    const QStringList pages = PrintJob("full", 1, kMaxUnits);
    const std::vector<OverviewEntry> analog = printout::CollectAnalog();
    const std::vector<OverviewEntry> digital = printout::CollectDigital();
    const std::vector<OverviewEntry> radio = printout::CollectRadio();
    const int analogPages = printing::PageCount(int(analog.size()), printout::kRowsPerPage);
    const int digitalPages = printing::PageCount(int(digital.size()), printout::kRowsPerPage);
    const int radioPages = printing::PageCount(int(radio.size()), printout::kRowsPerPage);
    const int lcnAt = analogPages + digitalPages + radioPages;
    ASSERT_EQ(pages.size(), lcnAt + 2 + 1 + kMaxUnits); // LCN 2 pages, CAM 1 page
    ExpectRowsOnTheirPages(analog, pages, 0);
    ExpectRowsOnTheirPages(digital, pages, analogPages);
    ExpectRowsOnTheirPages(radio, pages, analogPages + digitalPages);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Seite 1 von %1").arg(analogPages)));
    EXPECT_TRUE(pages[lcnAt].contains("Seite 1 von 2"));
    EXPECT_TRUE(pages[lcnAt].contains("LCN Program 90"));
    EXPECT_FALSE(pages[lcnAt].contains("LCN Program 91"));
    EXPECT_TRUE(pages[lcnAt + 1].contains("LCN Program 91"));
    const QString& cam = pages[lcnAt + 2];
    EXPECT_TRUE(cam.contains("(ID-Format: hexadecimal)"));
    EXPECT_TRUE(cam.contains("7 / 6 (CAM B)"));
    EXPECT_TRUE(cam.contains("03E8"));
    for (int u = 1; u <= kMaxUnits; ++u) {
        EXPECT_TRUE(cam.contains(QStringLiteral("CAM%1").arg(u))) << u;
        const QString& page = pages[lcnAt + 3 + u - 1];
        EXPECT_TRUE(page.contains(QStringLiteral("%1. Unit Q-8").arg(u))) << u;
        for (int s = 1; s <= 8; ++s)
            if (types[s - 1] != 0xA2) {
                EXPECT_TRUE(page.contains(QStringLiteral("P%1-%2A").arg(u).arg(s))) << u << s;
            }
    }
}

// The demo's LCN table with one row of four fields, without a name: the
// list prints every row the editor shows, in the file's order, the nameless
// one with an empty name cell.
TEST_F(PrintoutsTest, ANamelessLcnRowPrintsWithAnEmptyNameCell) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    Header().busControllerPresent = 1; // the LCN list is offered with a controller that sends the NIT
    BusController().controllerType = 3;
    QFile demo(TRIMVO_SOURCE_DIR "/resources/demo/Demo.lcn");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QByteArray bytes = demo.readAll();
    const QByteArray named = "\r\n0005;1025;1;28106;2;Das Erste HD\r\n";
    ASSERT_TRUE(bytes.contains(named));
    bytes.replace(named, "\r\n0005;1025;1;28106\r\n");
    QFile lcn(dir_.path() + "/Hotel.lcn");
    ASSERT_TRUE(lcn.open(QIODevice::WriteOnly));
    lcn.write(bytes);
    lcn.close();
    const std::vector<LcnService> shown = ParseLcnFile(bytes, true).services; // what the editor lists
    ASSERT_EQ(shown.size(), 39u);
    ASSERT_TRUE(shown[4].name.isEmpty());

    const QStringList pages = PrintJob("lcn", 0, 1, 1, false, {"1140"});
    ASSERT_EQ(pages.size(), 1);
    ASSERT_TRUE(pages[0].contains("Program list settings (LCN / NIT)"));
    // Each row: its number, then its name when it has one.
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)(?:\\s+(\\S.*?))?\\s*$"));
    QStringList printed, expected;
    for (const QString& line : pages[0].split(u'\n'))
        if (const QRegularExpressionMatch m = row.match(line); m.hasMatch())
            printed << m.captured(1) + u'|' + m.captured(2);
    for (const LcnService& s : shown)
        expected << QString::number(s.lcn) + u'|' + s.name;
    EXPECT_EQ(printed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// A full analog table of 160 programs: two pages of 90 and 70, numbered.
TEST_F(PrintoutsTest, LongAnalogListPaginates) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    int n = 0;
    for (int u = 0; u < kMaxUnits && n < printout::kAnalogCapacity; ++u)
        for (int s = 0; s < kSlotsPerUnit && n < printout::kAnalogCapacity; ++s) {
            Unit(u).unitType = kUnitTypeQ8;
            Card(u, s).cardType = 0x50;
            Channel(u, s, false, QStringLiteral("Analog %1").arg(n + 1, 3, 10, QChar('0')), "K21", 1000 + n);
            ++n;
            Channel(u, s, true, QStringLiteral("Analog %1").arg(n + 1, 3, 10, QChar('0')), "K22", 1000 + n);
            ++n;
        }
    const QStringList pages =
        Print("analog", [](PageCanvas& c) { EXPECT_EQ(printout::PrintAnalogOverview(c), 1); });
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p)
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seite %1 von 2").arg(p + 1))) << p;
    EXPECT_TRUE(pages[0].contains("Analog 090"));
    EXPECT_FALSE(pages[0].contains("Analog 091"));
    EXPECT_TRUE(pages[1].contains("Analog 091"));
    EXPECT_TRUE(pages[1].contains("Analog 160"));
}

// The demo's twin QAM card in unit 3, slot 3 has no label for its channel B:
// its programs print with an empty label cell.
TEST_F(PrintoutsTest, AnUnlabelledChannelPrintsWithAnEmptyLabelCell) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(LoadProjectFile(TRIMVO_SOURCE_DIR "/resources/demo/Demo.w16"), 1);
    ASSERT_EQ(Card(2, 2).cardType, 0x72);
    const QStringList pages =
        Print("unlabelled", [](PageCanvas& c) { EXPECT_EQ(printout::PrintDigitalOverview(c), 1); });
    const QString text = pages.join(u'\n');
    // A label stands one blank before the bar; an empty cell leaves the bar alone.
    for (const char* name : {"West 1", "West 2"})
        EXPECT_TRUE(text.contains(
            QRegularExpression(QStringLiteral("(^|  )\\| 682,0 +%1\\b").arg(QLatin1String(name)),
                               QRegularExpression::MultilineOption)))
            << name << " in\n"
            << text.toStdString();
}

// More programs than each table holds (analog 160, digital 720, radio 160),
// two copies: each table prints the rows it holds and the job says once for
// each that the rest was left out. Channel B's second programs have no label.
TEST_F(PrintoutsTest, OverviewsBeyondTheirTablesPrintWhatTheyHoldAndSaySoOnce) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    int analog = 0, digital = 0, radio = 0;
    const auto next = [](int& n, const char* kind) {
        return QStringLiteral("%1 %2").arg(kind).arg(++n, 4, 10, QChar('0'));
    };
    for (int u = 0; u < kMaxUnits; ++u) {
        Unit(u).unitType = kUnitTypeQ8;
        for (int s = 0; s < 3; ++s) { // twin QAM: nine streams a channel
            Card(u, s).cardType = 0x72;
            Channel(u, s, false, "Packet A", "K21", 4740);
            Channel(u, s, true, "Packet B", "K22", 4820);
            for (int k = 0; k < 9; ++k) {
                Name(u, s, 46 + 21 * k, next(digital, "Digital"));
                Name(u, s, 852 + 21 * k, next(digital, "Digital"));
            }
        }
        for (int s = 3; s < 6; ++s) { // two programs a channel
            Card(u, s).cardType = 0x58;
            Channel(u, s, false, next(analog, "Analog"), "K05", 1754);
            Name(u, s, 46, next(analog, "Analog"));
            Name(u, s, 67, "K06", 5);
            Bcd(u, s, 32, 1824);
            Channel(u, s, true, next(analog, "Analog"), "K07", 1894);
            Name(u, s, 852, next(analog, "Analog"));
            Bcd(u, s, 838, 1964);
        }
        for (int s = 6; s < 8; ++s) { // eight FM programs
            Card(u, s).cardType = 0x80;
            for (int k = 0; k < 8; ++k) {
                Name(u, s, 46 + 21 * k, next(radio, "Radio"));
                Bcd(u, s, 288 + 4 * k, 8800 + 10 * k);
            }
        }
    }
    ASSERT_GT(analog, printout::kAnalogCapacity);
    ASSERT_GT(digital, printout::kDigitalCapacity);
    ASSERT_GT(radio, printout::kRadioCapacity);

    ScriptedMessageBoxes boxes;
    for (int capacity : {printout::kAnalogCapacity, printout::kDigitalCapacity, printout::kRadioCapacity})
        boxes.Expect(QStringLiteral("Only the first %1 entries are printed.").arg(capacity), platform::IDOK,
                     "Information");
    for (int copy = 0; copy < 2; ++copy)
        boxes.Expect("No services for CAM-Descrambling were found!", platform::IDOK, "Information");
    const QStringList pages = PrintJob("beyond", 0, 1, 2, false); // no unit
    boxes.Verify();
    const struct {
        const char* kind;
        int capacity;
    } tables[] = {{"Analog", printout::kAnalogCapacity},
                  {"Digital", printout::kDigitalCapacity},
                  {"Radio", printout::kRadioCapacity}};
    int first = 0;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.kind);
        const int count = printing::PageCount(t.capacity, printout::kRowsPerPage);
        for (int copy = 0; copy < 2; ++copy, first += count) {
            ASSERT_LE(first + count, pages.size());
            const QString text = pages.mid(first, count).join(u'\n');
            EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("%1 \\d{4}").arg(t.kind))), t.capacity);
            EXPECT_TRUE(pages[first + count - 1].contains(QStringLiteral("Seite %1 von %1").arg(count)));
        }
    }
    EXPECT_EQ(first, pages.size());
    // The second programs of channel B, without a label, print with an empty label cell.
    EXPECT_TRUE(pages.mid(0, 2).join(u'\n').contains(
        QRegularExpression(QStringLiteral("(^|  )\\| 196,4 +Analog"), QRegularExpression::MultilineOption)));
}

TEST_F(PrintoutsTest, NothingToPrint) {
    const struct {
        int (*build)(PageCanvas&);
        const char* text;
    } cases[] = {
        {[](PageCanvas& c) { return printout::PrintAnalogOverview(c); }, "No analog programs were assigned!"},
        {[](PageCanvas& c) { return printout::PrintDigitalOverview(c); },
         "No digital programs were assigned!"},
        {[](PageCanvas& c) { return printout::PrintRadioOverview(c); }, "No radio programs were assigned!"},
        {printout::PrintLcnList, "No LCN-Informations were found!"},
        {printout::PrintCamServices, "No services for CAM-Descrambling were found!"}};
    for (const auto& c : cases) {
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.text, platform::IDOK, "Information");
        Print("empty", [&](PageCanvas& canvas) { EXPECT_EQ(c.build(canvas), 0); });
        boxes.Verify();
    }
}

// Two copies: uncollated each list twice in a row, collated the whole set twice.
TEST_F(PrintoutsTest, CopiesAndCollation) {
    if (!HavePdfTools()) GTEST_SKIP() << "pdftotext is not installed";
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 0).cardType = 0x50;
    Channel(0, 0, false, "Analog", "K05", 1754);
    Card(0, 1).cardType = 0x61;
    Channel(0, 1, false, "Digital", "K30", 5460);
    Card(0, 2).cardType = 0x51;
    Channel(0, 2, false, "Radio", "FM", 8750);
    const auto kinds = [](const QStringList& pages) {
        QString k;
        for (const QString& p : pages)
            k += p.contains("Analog programs")    ? 'A'
                 : p.contains("Digital programs") ? 'D'
                 : p.contains("Radio programs")   ? 'R'
                 : p.contains("System overview")  ? 'S'
                                                  : '?';
        return k;
    };
    ScriptedMessageBoxes boxes;
    for (int k = 0; k < 4; ++k)
        boxes.Expect("No services for CAM-Descrambling were found!", platform::IDOK, "Information");
    EXPECT_EQ(kinds(PrintJob("uncollated", 1, 1, 2, false)), "AADDRRSS");
    EXPECT_EQ(kinds(PrintJob("collated", 1, 1, 2, true)), "ADRSADRS");
    boxes.Verify();
}

// The print selection with the system overview of unit 1 alone.
void ChooseTheFirstUnitOnly(QDialog* d) {
    for (const char* box : {"1138", "1139", "1143", "1140", "1141"})
        d->findChild<QCheckBox*>(box)->setChecked(false);
    d->findChild<QComboBox*>("1358")->setCurrentIndex(1);
    d->accept();
}

// The reading end of a FIFO, opened only when the program has not let go of
// it within a second: a program stuck in the FIFO's open goes on, and the
// test fails instead of hanging.
class FifoRescue {
public:
    explicit FifoRescue(const QString& path) : path_(QFile::encodeName(path)), thread_([this] { Run(); }) {}
    ~FifoRescue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        char buffer[4096];
        while (!wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; }))
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
        if (fd >= 0) ::close(fd);
    }

    const QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// A FIFO as the print target would hold the whole program in its open until
// something reads it. It is refused with a message before it is opened:
// named in the print dialog (there the printout's own PDF file, Druck.pdf
// in the program directory, when no printer is installed) and as the
// printer's file.
TEST_F(PrintoutsTest, AFifoIsRefusedAsThePrintTarget) {
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    const QString fifo = dir_.filePath("Druck.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refusal = "is not a regular file: the printout cannot be written into it!";

    // The print dialog keeps the file it refused, and its Cancel ends the command.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        FifoRescue rescue(fifo);
        ScriptedMessageBoxes boxes;
        boxes.Expect(refusal, platform::IDOK, "File Error!");
        testing_support::ModalDialogs modals;
        modals.Expect("dialog147", ChooseTheFirstUnitOnly);
        modals.Expect("", [&](QDialog* d) {
            auto* file = d->findChild<QLineEdit*>("filename");
            ASSERT_TRUE(file && file->isEnabled());
            EXPECT_EQ(QFileInfo(file->text()), QFileInfo(fifo));
            auto* buttons = d->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            buttons->button(QDialogButtonBox::Ok)->click();
            EXPECT_TRUE(d->isVisible());
            buttons->button(QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(printout::RunPrintJob(nullptr), 0);
        modals.Verify();
        boxes.Verify();
    }

    // The printer's file.
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fifo);
        return true;
    });
    FifoRescue rescue(fifo);
    ScriptedMessageBoxes boxes;
    boxes.Expect(refusal, platform::IDOK, "File Error!");
    testing_support::ModalDialogs modals;
    modals.Expect("dialog147", ChooseTheFirstUnitOnly);
    EXPECT_EQ(printout::RunPrintJob(nullptr), 0);
    modals.Verify();
    boxes.Verify();
}

// The print dialog asks the program about the file named in it before its
// own check opens the file, on any machine, with or without printers: a
// folder named there is refused with the program's message, and the dialog
// stays. Where the dialog can no longer be hooked, the program says so.
TEST_F(PrintoutsTest, ThePrintDialogAsksTheProgramBeforeItOpensAFile) {
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    // The printer prints into a file, as it does without an installed printer.
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath("Druck.pdf"));
        return false;
    });
    printing::PrintChoice choice;
    ASSERT_FALSE(printing::ShowPrintDialog(nullptr, &choice));
    printing::SetPrintDialogHandler({});

    const QString folder = dir_.filePath("folder.pdf");
    ASSERT_TRUE(QDir().mkdir(folder));
    ScriptedMessageBoxes boxes;
    boxes.Expect("is not a regular file: the printout cannot be written into it!", platform::IDOK,
                 "File Error!");
    testing_support::ModalDialogs modals;
    modals.Expect("dialog147", ChooseTheFirstUnitOnly);
    modals.Expect("", [&](QDialog* d) {
        auto* file = d->findChild<QLineEdit*>("filename");
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(file && buttons);
        ASSERT_TRUE(file->isEnabled());
        file->setText(folder);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(printout::RunPrintJob(nullptr), 0);
    modals.Verify();
    boxes.Verify();
    for (const QString& warning : warnings)
        EXPECT_FALSE(warning.contains("print dialog")) << warning.toStdString();
}

// A print onto a full disk (a file size limit makes one) says that it did
// not finish, and leaves neither a cut PDF nor a file beside it: the file
// that was there stays as it was.
TEST_F(PrintoutsTest, APrintThatCannotFinishSaysSoAndLeavesTheFileAsItWas) {
    Header().unitCount = 2;
    Unit(0).unitType = Unit(1).unitType = kUnitTypeQ8;
    const QString pdf = PdfPath("full");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    testing_support::ModalDialogs modals;
    modals.Expect("dialog147", ChooseTheFirstUnitOnly);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The printout could not be finished!", platform::IDOK, "Error!");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 8 * 1024;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int printed = printout::RunPrintJob(nullptr);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(printed, 0);
    modals.Verify();
    boxes.Verify();
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.pdf"});

    // With room on the disk the same print is written whole.
    modals.Expect("dialog147", ChooseTheFirstUnitOnly);
    EXPECT_EQ(printout::RunPrintJob(nullptr), 1);
    modals.Verify();
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().trimmed().endsWith("%%EOF"));
}

} // namespace
