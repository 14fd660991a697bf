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
    // (which, without an installed printer, offers to write `pdfPath`).
    bool (*runDialog)(QWidget* parent, PrintChoice* choice, const PrintDialogHandler& handler,
                      const QString& pdfPath);
    // Names the next document; `oneCopy` leaves the copies to the program.
    void (*startJob)(const QString& docName, bool oneCopy);
};

} // namespace printing
