/*
 * Draws pages in tenths of a millimetre on a paint device and runs print jobs with them. A job
 * starts in PrintDocument or PrintPageGroups, which turn copies and collation into repeated page
 * callbacks and hand them to RunJob. RunJob gets the device from the printer module, loaded on
 * first use, and either paints on it directly or, when an output file is set, has PrintIntoFile
 * write a PDF. The callbacks draw through PageCanvas and begin each page with StartPage.
 */
#include "widgets/page_canvas.h"

#include "project/import_folder.h"
#include "project/project_state.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/modules.h"
#include "widgets/printer_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPdfWriter>

PageCanvas::PageCanvas(QPagedPaintDevice& printer) : printer_(printer) {
    painter_.begin(&printer);
    // An inch is 254 tenths of a millimetre, so at 600 dpi one unit is about 2.36 device pixels
    // and the first font, 40 units or 4 mm high, gets a cell of about 94 pixels.
    scale_ = printer.logicalDpiY() / 254.0;
    QPen pen(Qt::black);
    // At 96 dpi two units would be only about 0.76 pixels, so the width is held at one pixel at
    // least.
    pen.setWidthF(std::max(1.0, 2 * scale_)); // 0.2 mm lines
    painter_.setPen(pen);
    SetFont(40, 400);
}

PageCanvas::~PageCanvas() {
    End();
}

QString PageCanvas::FontFamily() {
    return QStringLiteral("Liberation Sans");
}

void PageCanvas::SetFont(int height, int weight, bool underline) {
    QFont font(FontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setUnderline(underline);
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    // The cell (ascent + descent) is `height`: size the em square to fit it.
    const double cell = height * scale_;
    font.setPixelSize(std::max(1, int(cell)));
    const double measured = QFontMetricsF(font, &printer_).height();
    // The first size is a trial whose measured height corrects it: with a cell of 94 and a
    // measured height of 108, the size becomes 94 * 94 / 108, rounded to 82.
    if (measured > 0) font.setPixelSize(std::max(1, int(cell * cell / measured + 0.5)));
    painter_.setFont(font);
}

void PageCanvas::Text(int x, int y, const QString& text, Align align) {
    // Measured against the print device, not the screen, so that centred and right-aligned text
    // fits the printed width.
    const QFontMetricsF metrics(painter_.font(), &printer_);
    QPointF p = Device(x, y);
    const double width = metrics.horizontalAdvance(text);
    if (align == Centre) p.rx() -= width / 2;
    if (align == Right) p.rx() -= width;
    // drawText expects the baseline; adding the ascent makes `y` the top edge of the text.
    painter_.drawText(QPointF(p.x(), p.y() + metrics.ascent()), text);
}

void PageCanvas::Box(int left, int top, int right, int bottom) {
    painter_.drawRect(QRectF(Device(left, top), Device(right, bottom)).normalized());
}

void PageCanvas::StartPage() {
    // The device already has its first page when painting begins, so only later calls ask for a
    // new one; otherwise the printout would start with a blank sheet.
    if (pagesStarted_++ > 0) printer_.newPage();
}

// May be called again, as the destructor does after an explicit End. An inactive painter counts as
// success, so a failed start has to be noticed through IsActive beforehand.
bool PageCanvas::End() {
    return !painter_.isActive() || painter_.end();
}

namespace printing {
namespace {
PrintDialogHandler& Handler() {
    static PrintDialogHandler handler;
    return handler;
}

// The printer module, loaded with the first printout; nullptr when missing.
const PrinterModule* Module() {
    // The lambda runs once per program run: a missing module is remembered as nullptr and not
    // looked for again. The loaded one is never deleted, so its pointer stays valid.
    static const PrinterModule* const module = []() -> const PrinterModule* {
        using Entry = void (*)(PrinterModule*);
        const auto entry =
            reinterpret_cast<Entry>(platform::ModuleEntry(TRIMVO_PRINTER_MODULE, "trimvo_printer_module"));
        if (!entry) {
            qWarning("The printer module %s is missing: nothing can be printed.", TRIMVO_PRINTER_MODULE);
            return nullptr;
        }
        auto* loaded = new PrinterModule;
        entry(loaded);
        return loaded;
    }();
    return module;
}

const QString kDocName = QStringLiteral("Druck");

// A file to print into: a new one or a regular one, and below BC_Import none
// behind a link. Anything else is refused before it is opened: the open of a
// FIFO waits until something reads it.
bool PrintableFile(const QString& path) {
    if (!project::ImportWayIsClear(path)) return false;
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) return true;
    platform::MessageBox(
        QStringLiteral("%1\n\nis not a regular file: the printout cannot be written into it!")
            .arg(QDir::toNativeSeparators(path)),
        QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

void ReportUnfinished(const QString& file, const QString& why) {
    QString text = QStringLiteral("The printout could not be finished!");
    if (!file.isEmpty()) {
        text += QStringLiteral("\n\n%1 was not written").arg(QDir::toNativeSeparators(file));
        text += why.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(why);
    }
    platform::MessageBox(text, QStringLiteral("Error!"), platform::MB_OK | platform::MB_ICONWARNING);
}

// A PDF file goes through the program's writer: written beside its place
// and put there once it is complete.
bool PrintIntoFile(QPagedPaintDevice& printer, const QString& file,
                   const std::function<void(PageCanvas&)>& pages) {
    if (!PrintableFile(file)) return false;
    QString why;
    // `why` is set only when finishing the file fails; a failure before that is reported without a
    // reason.
    const platform::WriteResult written = project::WriteImportFile(file, [&](int fd) {
        QFile out;
        // The handle belongs to WriteImportFile, so QFile must not close it when `out` goes out of
        // scope.
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
        QPdfWriter writer(&out);
        writer.setTitle(kDocName);
        // Resolution and page layout come from the chosen printer, so the pages get the same scale
        // and paper as on the device itself.
        writer.setResolution(printer.logicalDpiX());
        writer.setPageLayout(printer.pageLayout());
        PageCanvas canvas(writer);
        if (!canvas.IsActive()) return false;
        pages(canvas);
        // The order matters: ending the painter writes the rest of the PDF into `out`, flush
        // passes it to the handle, and only then does the error state cover everything.
        if (canvas.End() && out.flush() && out.error() == QFileDevice::NoError) return true;
        why = out.errorString();
        return false;
    });
    if (written) return true;
    // Prevents a second message when the write has already shown one.
    if (!written.Reported()) ReportUnfinished(file, why);
    return false; // the unfinished file never took the name
}

// One document of `pages` on the program's printer.
bool RunJob(bool oneCopy, const std::function<void(PageCanvas&)>& pages) {
    const PrinterModule* module = Module();
    if (!module) return false;
    module->startJob(kDocName, oneCopy);
    QPagedPaintDevice& printer = *module->printer();
    const QString file = module->outputFile();
    // With an output file, `printer` only supplies its settings; nothing is drawn on it.
    if (!file.isEmpty()) return PrintIntoFile(printer, file, pages);
    PageCanvas canvas(printer);
    if (!canvas.IsActive()) return false;
    pages(canvas);
    if (canvas.End()) return true;
    ReportUnfinished(QString(), QString());
    return false;
}

} // namespace

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler) {
    // Returns the previous handler, so a caller can put it back later.
    return std::exchange(Handler(), std::move(handler));
}

bool ShowPrintDialog(QWidget* parent, PrintChoice* choice) {
    const PrinterModule* module = Module();
    if (!module) return false;
    // Without an installed printer the dialog offers the PDF file it writes.
    return module->runDialog(parent, choice, Handler(),
                             QDir(project::programDirectory).absoluteFilePath(QStringLiteral("Druck.pdf")),
                             PrintableFile);
}

bool PrintDocument(QWidget* parent, const std::function<void(PageCanvas&)>& pages) {
    PrintChoice choice;
    if (!ShowPrintDialog(parent, &choice)) return false;
    // Collated copies are made here; uncollated ones by the printer.
    const int runs = choice.collate ? choice.copies : 1;
    // For three collated copies the job is started as one copy and `pages` runs three times on the
    // same canvas, so it must be repeatable and start its own pages.
    return RunJob(choice.collate, [&](PageCanvas& canvas) {
        for (int k = 0; k < runs; ++k)
            pages(canvas);
    });
}

bool PrintPageGroups(const PrintChoice& choice, const std::vector<PageGroup>& groups) {
    const int copies = std::max(1, choice.copies);
    // Both orders are produced here, so the job is always started as one copy. Groups A and B with
    // two copies give A B A B when collated and A A B B otherwise.
    return RunJob(true, [&](PageCanvas& canvas) {
        if (choice.collate) {
            for (int k = 0; k < copies; ++k)
                for (const PageGroup& group : groups)
                    group(canvas);
        } else {
            for (const PageGroup& group : groups)
                for (int k = 0; k < copies; ++k)
                    group(canvas);
        }
    });
}

} // namespace printing
