// The printer module: the program's printer and print dialog on Qt's print
// support, loaded when the program first prints.
#include "widgets/printer_module.h"

#include <QDialogButtonBox>
#include <QLineEdit>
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
               const QString& pdfPath, const std::function<bool(const QString&)>& fileAllowed) {
    QPrinter& printer = Printer();
    if (handler) return handler(printer, choice);
    // Without a printer Qt's printer is already a PDF printer with no file
    // name, and its dialog would offer one of its own in the home folder.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
    }
    QPrintDialog dialog(&printer, parent);
    // The dialog's own check of the file opens it, and the open of a FIFO
    // waits for a reader: a file the program does not print into is refused
    // before that check.
    // The check is the dialog's private slot, taken by name: where Qt names
    // it otherwise, that is said, so that the missing guard does not go
    // unseen.
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (buttons && file &&
        QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, file, &fileAllowed] {
            if (file->isEnabled() && !fileAllowed(file->text())) return;
            QMetaObject::invokeMethod(&dialog, "_q_checkFields");
        });
    } else {
        qWarning("The print dialog's file check could not be taken over: a file named in it is not "
                 "checked before the dialog opens it.");
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    choice->copies = std::max(1, printer.copyCount());
    choice->collate = printer.collateCopies();
    return true;
}

void StartJob(const QString& docName, bool oneCopy) {
    Printer().setDocName(docName);
    if (oneCopy) Printer().setCopyCount(1);
}

QString OutputFile() {
    return Printer().outputFormat() == QPrinter::PdfFormat ? Printer().outputFileName() : QString();
}

} // namespace
} // namespace printing

// The module's one entry point: fills in the printer's functions.
extern "C" __attribute__((visibility("default"))) void
trimvo_printer_module(printing::PrinterModule* module) {
    module->printer = [] { return static_cast<QPagedPaintDevice*>(&printing::Printer()); };
    module->runDialog = printing::RunDialog;
    module->startJob = printing::StartJob;
    module->outputFile = printing::OutputFile;
}
