// The printer module: the program's printer and print dialog on Qt's print
// support, loaded when the program first prints.
#include "widgets/printer_module.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {
namespace {

QPrinter& Printer() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool RunDialog(QWidget* parent, PrintChoice* choice, const PrintDialogHandler& handler,
               const QString& pdfPath) {
    QPrinter& printer = Printer();
    if (handler) return handler(printer, choice);
    // Without a printer Qt's printer is already a PDF printer with no file
    // name, and its dialog would offer one of its own in the home folder.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
    }
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice->copies = std::max(1, printer.copyCount());
    choice->collate = printer.collateCopies();
    return true;
}

void StartJob(const QString& docName, bool oneCopy) {
    Printer().setDocName(docName);
    if (oneCopy) Printer().setCopyCount(1);
}

} // namespace
} // namespace printing

// The module's one entry point: fills in the printer's functions.
extern "C" __attribute__((visibility("default"))) void
trimvo_printer_module(printing::PrinterModule* module) {
    module->printer = [] { return static_cast<QPagedPaintDevice*>(&printing::Printer()); };
    module->runDialog = printing::RunDialog;
    module->startJob = printing::StartJob;
}
