#pragma once
// What the printer module gives the printouts: the program's one printer and
// its print dialog. The module binds the print-support library, which the
// program then loads only when it first prints.
#include "widgets/page_canvas.h"

class QPagedPaintDevice;

namespace printing {

struct PrinterModule {
    // The program's one printer, kept for the whole run.
    QPagedPaintDevice* (*printer)();
    // Runs `handler` on the printer when it is set, else the print dialog
    // (which, without an installed printer, offers to write `pdfPath`). The
    // dialog takes a file to print into only when `fileAllowed` does.
    bool (*runDialog)(QWidget* parent, PrintChoice* choice, const PrintDialogHandler& handler,
                      const QString& pdfPath, const std::function<bool(const QString&)>& fileAllowed);
    // Names the next document; `oneCopy` leaves the copies to the program.
    void (*startJob)(const QString& docName, bool oneCopy);
    // The PDF file the printer writes; empty when it prints on paper.
    QString (*outputFile)();
};

} // namespace printing
