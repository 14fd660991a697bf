#pragma once
// The operations of the online output pages on the working copies of one
// output (online_stream_records.h) and on the card's routing tables in the
// extended record. All work on the current card.
#include <QColor>
#include <QTreeWidgetItem>
#include <cstdint>
#include <functional>
#include <vector>

class CLabel;
class CTreeCtrlColor;
class QString;
class Karte_Router_Online_Routing;

namespace bus {
class DeviceClock;
}

namespace project {
struct DataRateTable;
struct FilterService;
} // namespace project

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
// An ECM of CA system `caSystemId` on input `input` is dropped on `output`
// when the output filters CA systems (SI configuration bit 3), the input's
// CA pass list does not pass all (bit 0) and does not hold the system.
bool EcmBlocked(int output, int input, uint16_t caSystemId);
void ApplyCaSystemFilter(int output, int input, struct OnlinePidEntry& entry);

struct OnlineServiceEntry;
struct OnlineStreamInfo;
struct OnlineTsPidList;
// The root of an input's pass list changed: every service, PID and TS PID of
// the input to `selected`.
void SelectWholeInput(OnlineStreamInfo& info, OnlineTsPidList& ts, uint32_t selected);
// "Delete PID-Remappings set for this service?" (Yes/No, caption
// "PID-Remapping", `icon`): true on Yes.
bool AskDeletePidRemappings(unsigned icon);
// Service `e` lost its tick. When PIDs of it are remapped, asks "Delete
// PID-Remappings set for this service?" and on yes hands each remapped PID
// to `forgetTsRemap`, which ends its remap in the TS PID list; ends the
// service ID remap. True when the service ID was remapped.
bool UntickService(OnlineServiceEntry& e, const std::function<void(uint16_t pid)>& forgetTsRemap);
// A service-filter entry of service `e` onto its ticks (`wholeOnly`: the
// components are not looked at).
void ApplyFilterService(const ::project::FilterService& f, OnlineServiceEntry& e, bool passAll,
                        bool wholeOnly);
// The components of a partly passed service into `f`: the PIDs whose tick
// differs from the input's mode (with `dropBlocked`, a blocked PID counts as
// unticked), the PCR as flag 0x80, the PMT never.
void FillFilterComponents(::project::FilterService& f, const OnlineServiceEntry& e, bool passAll,
                          bool dropBlocked);
// Output `output` of a service filter carries only the input of its own
// number: the service filters (routing bit, count) and SID remaps of its
// other inputs are cleared.
void ClearOtherInputsServices(int output);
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

// The check box of a stream tree item.
inline bool Checked(const QTreeWidgetItem* item) {
    return item && item->checkState(0) == Qt::Checked;
}
inline void SetChecked(QTreeWidgetItem* item, bool on) {
    if (item) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// The root line of a stream: "TS-ID:0x%.4X   ON-ID:0x%.4X", with
// " - %.3f Mbps" when `rates`.
QString StreamRootText(uint16_t tsId, uint16_t onId, bool rates, double mbps);
// A service line: "[X] - " of input `input` when it is >= 0, "0x%.4X - " (a
// remapped one "0x%.4X ==> 0x%.4X - "), "%.3f <unit> - " when `rates`, then
// the name.
QString ServiceLine(int input, uint16_t sid, bool remapped, uint16_t newSid, bool rates, double mbps,
                    const char* unit, const QString& name);
// The service items of an output tree with their service IDs as sent (after
// remapping): those whose ID stands twice are drawn red, the others in
// `others` when it is valid. True when an ID stands twice.
struct ListedService {
    QTreeWidgetItem* item;
    uint16_t sid;
};
bool MarkDoubleServiceIds(::CTreeCtrlColor* tree, const std::vector<ListedService>& services,
                          const QColor& others = QColor());
// The first nine selected services with a name name an output's channel: at
// the first, the nine 21-byte slots at `slots` are cleared; a name keeps 20
// characters. `named` counts the names given.
void AddServiceName(char* slots, int& named, const char* name);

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
// Rounds of a status query and ReadInputServiceInfo for the first `count`
// inputs, a second apart, until each is done or `clock` runs out; an input
// for which `skip` is true is done unread. False when the bus fails.
bool ReadServiceInfoRounds(int count, uint8_t* acknowledged, bool* done, bus::DeviceClock& clock,
                           const std::function<bool(int input)>& skip);
// "Reading of the <what>\nof the following input channels failed:\n\n<lines>
// \nRetry?" (Yes/No, caption "Information", `icon`): true on Yes.
bool AskRetryReading(const char* what, const QString& lines, unsigned icon = 0);

} // namespace routing
