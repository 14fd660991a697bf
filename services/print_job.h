#pragma once
// File > Print: the selection dialog, the print dialog and one document with
// the chosen lists and system overviews.
class QWidget;

namespace printout {

// 1 when a document was printed.
int RunPrintJob(QWidget* parent);

} // namespace printout
