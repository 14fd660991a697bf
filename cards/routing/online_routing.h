#pragma once
// The operations of the online output pages on the working copies of one
// output (online_stream_records.h) and on the card's routing tables in the
// extended record. All work on the current card.
#include <QTreeWidgetItem>
#include <cstdint>
#include <functional>

class CLabel;
class CTreeCtrlColor;
class QString;
class Karte_Router_Online_Routing;

namespace project {
struct DataRateTable;
}

namespace routing {

// Whether rates are shown in the labels (the host's ratesValid).
struct ViewState {
    bool rates = false;
    bool streamInfoRead = false;
};

// Output C or D of the router passing an input unchanged: the input (0-3),
// else -1.
int BypassedInput(int output);
bool InputIsEnabled(int input);
// The SI PIDs that the output's SI configuration handles itself.
bool SiHandled(int output, uint16_t pid);

void BuildPassListTree(Karte_Router_Online_Routing& page, const ViewState& view, bool fullRebuild);
void ApplyPassListChecks(Karte_Router_Online_Routing& page, const ViewState& view);
void EditRemapping(Karte_Router_Online_Routing& page, const ViewState& view);
void BuildOutputStreamTree(Karte_Router_Online_Routing& page, const ViewState& view, bool fullRebuild);
// The PID items of a service item of the output stream, made when it is opened.
void FillOutputServiceItem(Karte_Router_Online_Routing& page, QTreeWidgetItem* item);
inline constexpr int kServiceKeyRole = Qt::UserRole + 1;
// True when some input's request list changed (the measurement must restart).
bool BuildMeasurementLists(Karte_Router_Online_Routing& page);
// Mode 1: service ticks into the TS PID list; mode 2: TS remaps into the
// service PIDs. `input` -1 for all inputs.
void SyncTsPidSelection(int mode, int output, int input);
void ApplyCaSystemFilter(int output, int input, struct OnlinePidEntry& entry);

struct OnlineServiceEntry;
struct OnlineStreamInfo;
struct OnlineTsPidList;
// The root of an input's pass list changed: every service, PID and TS PID of
// the input to `selected`.
void SelectWholeInput(OnlineStreamInfo& info, OnlineTsPidList& ts, uint32_t selected);
// Service `e` lost its tick. When PIDs of it are remapped, asks "Delete
// PID-Remappings set for this service?" and on yes hands each remapped PID
// to `forgetTsRemap`, which ends its remap in the TS PID list; ends the
// service ID remap. True when the service ID was remapped.
bool UntickService(OnlineServiceEntry& e, const std::function<void(uint16_t pid)>& forgetTsRemap);
void LoadOutputSelection(int output);
void StoreOutputSelection(int output);
// Measured rates of the link's tables into the output's copies.
void DistributeMeasuredRates(int output);
// The rate in bit/s the card measured for `pid` on one input, 0 when it
// measured none.
uint32_t MeasuredRate(const ::project::DataRateTable& table, uint16_t pid);
// One measured count in bit/s.
constexpr uint32_t MeasuredRateBits(uint16_t count) {
    return uint32_t(count) * 752u;
}

// The styling of a check-box stream tree item.
void StyleTreeItem(::CTreeCtrlColor* tree, QTreeWidgetItem* item, bool ticked, bool underline, bool grey,
                   bool partial, bool bold);

// The output's null packet rate `reserve` (Mbps) into `label`, coloured: red
// below 0.5 (0 when the output overflows), orange below 1.5, else green;
// shows the label.
void ShowNullPacketRate(CLabel* label, double reserve);

// One round of reading input `input`'s service information into output A's
// copies, after a status query: without an input signal the input is
// cleared, said so, acknowledged (bit 0x80) and done; else its tables are
// read and it is done once the card has them whole. False when the bus fails.
bool ReadInputServiceInfo(int input, uint8_t& acknowledged, bool& done);
// On a re-read, marks the PIDs (and their services) of input `input` that
// the previous reading did not have.
void MarkNewServicePids(int input);
// "Input channel X" lines of the first `count` inputs not done.
QString UnfinishedInputLines(const bool* done, int count);

} // namespace routing
