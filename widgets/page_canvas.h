#pragma once
// A printed page measured in 0.1 mm with y growing upwards (the page runs to
// negative y), the geometry the printouts are laid out in. Text positions are
// the top of the text cell; a font's height is its cell height. The sans-serif
// face of the printouts is a metric-compatible free font, so that texts take
// the widths the layouts were made for.
#include <QFont>
#include <QPainter>
#include <QString>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

class PageCanvas {
public:
    enum Align { Left, Centre, Right };
    static QString FontFamily(); // "Liberation Sans"

    // Starts painting on `printer` (a printer or a PDF writer whose document
    // is not open yet).
    explicit PageCanvas(QPagedPaintDevice& printer);
    ~PageCanvas();
    bool IsActive() const { return painter_.isActive(); }

    // height in 0.1 mm; weight 100-900 (400 normal, 900 heavy).
    void SetFont(int height, int weight, bool underline = false);
    void Text(int x, int y, const QString& text, Align align = Left);
    void Box(int left, int top, int right, int bottom);
    // Begins the next page: the first call draws on the page the document
    // opened with, every further one ends the page before.
    void StartPage();
    int PagesStarted() const { return pagesStarted_; }
    // Ends the document; false when the device could not finish it.
    bool End();

private:
    QPointF Device(int x, int y) const { return QPointF(x * scale_, -y * scale_); }

    QPagedPaintDevice& printer_;
    QPainter painter_;
    double scale_ = 1.0; // device pixels per 0.1 mm
    int pagesStarted_ = 0;
};

namespace printing {

struct PrintChoice {
    int copies = 1;
    bool collate = false;
};
// Shows the print dialog on the program's one printer, shared by every
// printout; false when cancelled.
// Tests replace the dialog (for example to print into a PDF file).
bool ShowPrintDialog(QWidget* parent, PrintChoice* choice);
using PrintDialogHandler = std::function<bool(QPrinter& printer, PrintChoice* choice)>;
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

// Runs the print dialog and prints `pages` once, or once per copy when the
// copies are collated (the printer then makes one copy itself). The document
// is named "Druck". False when cancelled or the printer could not start.
// A PDF file is printed only into a new or a regular file, below BC_Import
// not through a link (project::ImportWayIsClear), and is written
// completely or not at all: a print that cannot finish (a full disk) says so
// and leaves the file as it was.
bool PrintDocument(QWidget* parent, const std::function<void(PageCanvas&)>& pages);

// A document of several page groups whose copies the program makes itself
// (the printer prints one): collated, the whole sequence once per copy;
// otherwise each group as many times in a row. The print dialog has been run
// by the caller; false when the printer could not start or finish.
using PageGroup = std::function<void(PageCanvas&)>;
bool PrintPageGroups(const PrintChoice& choice, const std::vector<PageGroup>& groups);

} // namespace printing
