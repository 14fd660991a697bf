#pragma once
// The page builders of the head-end documentation (File > Print): channel and
// frequency overviews, the system overview of a base unit, the LCN list and
// the CAM service list. Each reads the project record (and the project's LCN
// file), starts its pages on the canvas itself and returns 1 when it drew
// something, 0 after telling the user that there was nothing to print.
#include <QString>
#include <vector>

class PageCanvas;

namespace printout {

// One row of an overview: label and frequency (radio: frequency only) and
// the program or service name.
struct OverviewEntry {
    QString first;
    QString second;
    QString name;
    int key = 0; // what the rows are sorted by
};

// The collection tables hold this many rows; more are left out with one note.
inline constexpr int kAnalogCapacity = 160;
inline constexpr int kDigitalCapacity = 720;
inline constexpr int kRadioCapacity = 160;
inline constexpr int kLcnCapacity = 1000;
inline constexpr int kCamCapacity = 200;
inline constexpr int kRowsPerColumn = 45;
inline constexpr int kRowsPerPage = 2 * kRowsPerColumn;

// The rows in the order they are printed (sorted; a row without a label has
// an empty label cell). `cut`, when given, tells whether the table could not
// take every row; the collection itself tells no one.
std::vector<OverviewEntry> CollectAnalog(bool* cut = nullptr);
std::vector<OverviewEntry> CollectDigital(bool* cut = nullptr);
std::vector<OverviewEntry> CollectRadio(bool* cut = nullptr);

// `tellCut`: a table that could not take every row says so (false for the
// copies after the first, so that a print job says it once).
int PrintAnalogOverview(PageCanvas& canvas, bool tellCut = true);
int PrintDigitalOverview(PageCanvas& canvas, bool tellCut = true);
int PrintRadioOverview(PageCanvas& canvas, bool tellCut = true);

// unit from 1. Always 1.
int PrintSystemOverview(PageCanvas& canvas, int unit);

// The texts of one slot's block in the system overview: up to four lines of
// the program column, the SAT-Freq. and the HF-Freq. - Chan. column.
struct SlotBlock {
    int lines = 2;
    QString program[4];
    int programFont[4] = {40, 40, 40, 40}; // text height: 40, 31 or 28
    QString satFrequency[4];
    QString hfFrequency[4];
};
SlotBlock DescribeSlot(int unit, int slot); // both from 0

struct LcnEntry {
    int lcn = 0;
    QString name;
};
struct CamEntry {
    int busAddress = 0;
    int card = 0;
    int cam = 0;
    int tsId = 0;
    int onId = 0;
    int serviceId = 0;
    QString name;
};
// The project's LCN file as the list prints it; `cut` tells that rows were left out.
std::vector<LcnEntry> ReadLcnEntries(bool* cut = nullptr);
std::vector<CamEntry> CollectCamServices(bool* cut = nullptr);

int PrintLcnList(PageCanvas& canvas);
int PrintCamServices(PageCanvas& canvas);

} // namespace printout
