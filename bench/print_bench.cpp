// Printing the documentation of a full 20-unit project into a PDF file (the
// overviews, the LCN and CAM lists and a system overview per unit), per page,
// against the same number of pages of plain text lines drawn with QPainter
// into QPdfWriter (target: at most 2x).
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/printouts.h"
#include "widgets/page_canvas.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace project;

namespace {

// Qt keeps references to argc and argv for as long as the application lives, so they are static
// like the application itself.
QApplication& App() {
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// ResetProject runs before any field is filled, so the records hold only what is set here.
// Although dir is declared below the constructor, it exists before the body runs, so the paths can
// be built from it.
struct Setup {
    Setup() {
        App();
        ResetProject();
        programDirectory = dir.path();
        projectPath = dir.filePath(QStringLiteral("Full.w16"));
        // One type per slot, the same eight in each unit; the slot loop indexes this array, so
        // kSlotsPerUnit must not exceed its length.
        const uint8_t types[8] = {0x50, 0x61, 0x95, 0xC6, 0x80, 0xF9, 0x58, 0xA2};
        Header().unitCount = kMaxUnits;
        platform::SetFieldText(Header().customerCity, "Springfield");
        for (int u = 0; u < kMaxUnits; ++u) {
            Unit(u).unitType = kUnitTypeQ8;
            Header().busAddress[u] = uint8_t(u + 1);
            for (int i = 0; i < 16; ++i)
                platform::SetFieldText(Unit(u).satInputs[i].satelliteName, "Astra 19.2E");
            for (int s = 0; s < kSlotsPerUnit; ++s) {
                CardRecord& c = Card(u, s);
                c.cardType = types[s];
                uint8_t* b = c.bytes();
                platform::SetFieldText(c.programNameA,
                                       QStringLiteral("Program %1-%2 A").arg(u + 1).arg(s + 1));
                platform::SetFieldText(c.programNameB,
                                       QStringLiteral("Program %1-%2 B").arg(u + 1).arg(s + 1));
                platform::SetFieldText(c.outputChannel, "K21");
                platform::SetFieldText(c.outputChannelB, "K22");
                // Nine names of 21 bytes each fill offsets 46 to 234, which keeps them clear of
                // the BCD bytes written at 288 and above.
                for (int k = 0; k < 9; ++k)
                    platform::SetFieldText(
                        reinterpret_cast<char*>(b + 46 + 21 * k), 21,
                        QStringLiteral("Stream %1-%2-%3").arg(u + 1).arg(s + 1).arg(k + 1));
                // The numbers differ per card and stay within the four digits two BCD bytes can
                // hold: unit 20, slot 8 gives 2590, 2595 and 8959.
                IntToBcdBytes(1000 + 10 * (u * 8 + s), &b[37], &b[36]);
                IntToBcdBytes(1005 + 10 * (u * 8 + s), &b[849], &b[848]);
                IntToBcdBytes(8800 + u * 8 + s, &b[289], &b[288]);
            }
            // Index 5 is the sixth slot, the card of type 0xF9. Each entry takes 44 bytes, and its
            // text starts at byte 10, which leaves 34 for the name and its terminator.
            uint8_t* cam = g_project.extendedFor(u, 5).camInfo;
            for (int k = 0; k < 8; ++k) {
                uint8_t* e = cam + 44 * k;
                e[0] = uint8_t(k & 1);
                e[8] = uint8_t(k + 1);
                std::strcpy(reinterpret_cast<char*>(e + 10), "CAM service");
            }
        }
        // The list shares the project's directory and base name. Row 7 reads "7;1;1;7;1;LCN
        // Program 7", since arg replaces each %1. Leaving this scope closes the file, so it is
        // complete before anything prints.
        QFile lcn(dir.filePath(QStringLiteral("Full.lcn")));
        if (lcn.open(QIODevice::WriteOnly)) {
            lcn.write("[LCN-Mode]\r\n0\r\n[ID-Format]\r\ndec\r\n[LCN-Tab]\r\n");
            for (int k = 1; k <= 1000; ++k)
                lcn.write(QStringLiteral("%1;1;1;%1;1;LCN Program %1\r\n").arg(k).toLatin1());
        }
    }
    QTemporaryDir dir;
};

// Built on the first call, which both benchmarks make ahead of their timed loop, so filling the
// project is not measured.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Units are numbered from 1 here, whereas the project records are indexed from 0.
int PrintAll(QPrinter& printer) {
    PageCanvas canvas(printer);
    printout::PrintAnalogOverview(canvas);
    printout::PrintDigitalOverview(canvas);
    printout::PrintRadioOverview(canvas);
    printout::PrintLcnList(canvas);
    printout::PrintCamServices(canvas);
    for (int unit = 1; unit <= kMaxUnits; ++unit)
        printout::PrintSystemOverview(canvas, unit);
    const int pages = canvas.PagesStarted();
    canvas.End();
    return pages;
}

// Carries the page count from the full print to the plain one; 0 means nothing has been printed
// yet.
int g_pages = 0;

void BM_PrintFullProject(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        // A new printer per iteration makes each one produce a whole document, over the same file
        // name.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(s.dir.filePath(QStringLiteral("full.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        g_pages = PrintAll(printer);
    }
    state.counters["pages"] = g_pages;
    // The inverted rate is seconds divided by thousands of pages, which is milliseconds per page:
    // 2 iterations of 50 pages in 1 s give 1 / 0.1 = 10.
    state.counters["ms_per_page"] =
        benchmark::Counter(double(state.iterations()) * g_pages * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintFullProject)->Unit(benchmark::kMillisecond);

// The floor: the same number of pages, each 100 lines of text beside 100 boxes.
void BM_PlainPdfPages(benchmark::State& state) {
    // Needed even when this benchmark runs alone, because the setup also creates the application
    // that fonts and painting rely on.
    Setup& s = TheSetup();
    // With a filter that leaves out the full print, the count is still 0, so one untimed print
    // supplies it.
    if (g_pages == 0) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(s.dir.filePath(QStringLiteral("count.pdf")));
        g_pages = PrintAll(printer);
    }
    for (auto _ : state) {
        QPdfWriter writer(s.dir.filePath(QStringLiteral("plain.pdf")));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Declared after the writer and so destroyed first, which ends the painting while the
        // writer still exists.
        QPainter painter(&writer);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(190);
        painter.setFont(font);
        for (int page = 0; page < g_pages; ++page) {
            // The painter already opened the first page, so a call for page 0 would leave a blank
            // one in front.
            if (page > 0) writer.newPage();
            for (int line = 0; line < 100; ++line) {
                // The last box starts at 200 + 120 * 99 = 12080 and ends at 12200, within the
                // roughly 14000 units of an A4 page at 1200 dpi.
                const int y = 200 + 120 * line;
                painter.drawRect(100, y, 4000, 120);
                painter.drawText(150, y + 100, QStringLiteral("Program %1 on line %2").arg(page).arg(line));
            }
        }
    }
    state.counters["pages"] = g_pages;
    state.counters["ms_per_page"] =
        benchmark::Counter(double(state.iterations()) * g_pages * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainPdfPages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
