/*
 * Edits the stored bus addresses of base units or SAT IF splitters, moves a device to another
 * address and scans the bus. The table works on the project alone: its fields are loaded from
 * there, and accept checks them before storing any. The scan is a chain of single-shot timer
 * ticks: OnScan asks the bus controller first, each OnTimer call then asks one address and arms
 * the next tick, and FinishScan puts the buttons back. The members scanning, inTick_ and
 * abortPressed_ coordinate the button, the timer and an exchange in progress.
 */
#include "unit/busadressen_dlg.h"

#include "link/send_telegram.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "unit/bus_address_ops.h"
#include "widgets/control_label.h"
#include "widgets/wait_cancel_button.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace platform;
using namespace project;

namespace {

// Gives the control number of a table row. The numbers have gaps, since some in between belong to
// other controls, such as 1155 for the program button. Row 5 gives 1154, row 7 gives 1167 from the
// list, and row 12 gives 1176.
int RowId(int row) {
    static const int middle[4] = {1163, 1167, 1171, 1173};
    if (row < 6) return 1149 + row;
    if (row < 10) return middle[row - 6];
    return 1174 + (row - 10);
}

// An empty or non-numeric text gives 0, which lies outside both valid ranges and is refused by
// ValidRange.
int FieldValue(const QLineEdit* edit) {
    return edit->text().trimmed().toInt();
}

} // namespace

QString ScanDeviceText(uint16_t code) {
    switch (code) {
    case 0x1001:
    case 0x1002:
        return QStringLiteral(" = fixed / ZL 1 / ZL 2");
    case 0x1003:
        return QStringLiteral(" = fixed / ZL 3");
    case 0x1004:
        return QStringLiteral(" = fixed / ZL 4");
    case 0x6001:
        return QStringLiteral(" / Basis Q-5");
    case 0x6004:
        return QStringLiteral(" / Basis W16");
    case 0x6005:
        return QStringLiteral(" / Basis Q-8");
    case 0x6008:
        return QStringLiteral(" / Basis P1");
    case 0x7001:
        return QStringLiteral(" / P9xx");
    default:
        return QStringLiteral(" unknown");
    }
}

// The last digit of the code is the number shown: 0x1003 gives 3. Codes outside 0x1001-0x1004 are
// listed as unknown.
QString ScanControllerText(uint16_t code) {
    if (code >= 0x1001 && code <= 0x1004) return QStringLiteral(" = fixed / ZL %1").arg(code - 0x1000);
    return QStringLiteral("unknown");
}

BusadressenDlg::BusadressenDlg(int splitterMode, QWidget* parent)
    : QDialog(parent), splitterMode(splitterMode) {
    setObjectName(QStringLiteral("dialog151"));
    setWindowTitle(splitterMode
                       ? QStringLiteral("Edit and program the bus addresses of SAT IF Splitter (P9xx)")
                       : QStringLiteral("Edit and program the bus addresses of base-units"));

    auto* table =
        new QGroupBox(splitterMode ? QStringLiteral("Overview of the bus addresses (valid: 31-50)")
                                   : QStringLiteral("Overview of the bus addresses (valid: 1-20, 241)"),
                      this);
    auto* grid = new QGridLayout(table);
    // The rows fill two blocks of ten, each with a label and an edit column: r = 13 lands in grid
    // row 3, columns 2 and 3.
    for (int r = 0; r < 20; ++r) {
        rows_[size_t(r)] = Numbered(new QLineEdit(table), RowId(r));
        rows_[size_t(r)]->setMaxLength(3);
        rows_[size_t(r)]->setMaximumWidth(60);
        QString text;
        if (splitterMode)
            text = QStringLiteral("%1.  P9xx:").arg(r + 1);
        else
            text = r == 1 ? QStringLiteral("2. Unit") : QStringLiteral("%1. Unit:").arg(r + 1);
        labels_[size_t(r)] = LabelFor(text, rows_[size_t(r)], table);
        grid->addWidget(labels_[size_t(r)], r % 10, (r / 10) * 2);
        grid->addWidget(rows_[size_t(r)], r % 10, (r / 10) * 2 + 1);
    }

    auto* change = new QGroupBox(QStringLiteral("Program bus address"), this);
    auto* changeGrid = new QGridLayout(change);
    old_ = new QLineEdit(change);
    old_->setObjectName(QStringLiteral("oldAddress"));
    new_ = new QLineEdit(change);
    new_->setObjectName(QStringLiteral("newAddress"));
    for (QLineEdit* e : {old_, new_}) {
        e->setMaxLength(3);
        e->setMaximumWidth(60);
    }
    AddLabelledRow(changeGrid, 0, QStringLiteral("Old address:"), old_, change);
    AddLabelledRow(changeGrid, 1, QStringLiteral("New address:"), new_, change);
    program_ = Numbered(new QPushButton(QStringLiteral("Program bus address"), change), 1155);
    readUnknown_ = Numbered(new QPushButton(QStringLiteral("Read unknown bus address"), change), 1161);
    changeGrid->addWidget(program_, 2, 0, 1, 2);
    changeGrid->addWidget(readUnknown_, 3, 0, 1, 2);

    auto* scanBox = new QGroupBox(QStringLiteral("Scan of the bus system"), this);
    auto* scanLayout = new QVBoxLayout(scanBox);
    list_ = Numbered(new QListWidget(scanBox), 1143);
    scanLayout->addWidget(LabelFor(QStringLiteral("bus address / device type"), list_, scanBox));
    scanLayout->addWidget(list_);
    progress_ = Numbered(new QLabel(scanBox), 1200);
    scanLayout->addWidget(progress_);
    scan_ = Numbered(new QPushButton(QStringLiteral("Start scan operation"), scanBox), 1162);
    scanLayout->addWidget(scan_);

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("IDOK"));

    auto* right = new QVBoxLayout;
    right->addWidget(change);
    right->addWidget(scanBox);
    auto* top = new QHBoxLayout;
    top->addWidget(table);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &BusadressenDlg::OnTimer);
    connect(program_, &QPushButton::clicked, this, &BusadressenDlg::OnProgramBusAddress);
    connect(readUnknown_, &QPushButton::clicked, this, &BusadressenDlg::OnReadUnknownBusAddress);
    connect(scan_, &QPushButton::clicked, this, [this] {
        // Pressed while an address is asked: the scan stops once that address is done.
        if (inTick_)
            abortPressed_ = true;
        else
            OnScan();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &BusadressenDlg::accept);

    // OnInitDialog
    scanning = 0;
    old_->setText(QString::number(oldAddress));
    LoadEntries();
}

// The count comes from the project header and isn't capped here, so loops that index the 20 table
// rows check that limit themselves.
int BusadressenDlg::DeviceCount() const {
    return splitterMode ? Header().splitterCount : Header().unitCount;
}

// Returns a reference, so the same accessor serves for loading and storing. It is const because
// the address lives in the project, not in the dialog.
uint8_t& BusadressenDlg::ProjectAddress(int row) const {
    return splitterMode ? g_project.splitters[row].busAddress : Header().busAddress[row];
}

// Row 0 stays enabled even if the project counts no device. Other rows past the count are disabled
// and blank rather than showing a stored leftover.
void BusadressenDlg::LoadEntry(int row) {
    const bool used = row == 0 || row < DeviceCount();
    rows_[size_t(row)]->setEnabled(used);
    labels_[size_t(row)]->setEnabled(used);
    rows_[size_t(row)]->setText(used ? QString::number(ProjectAddress(row)) : QString());
}

void BusadressenDlg::LoadEntries() {
    for (int r = 0; r < 20; ++r)
        LoadEntry(r);
}

// Base units may also use kNoOwnBusAddress besides 1-20; splitters have no such exception.
bool BusadressenDlg::ValidRange(int address) const {
    if (splitterMode) return address >= 31 && address <= 50;
    return (address >= 1 && address <= 20) || address == kNoOwnBusAddress;
}

// Only checks, despite its name; accept does the storing. The range comes first, then the search
// for a duplicate, which is made only when the project has a bus controller. With the candidates
// 1, 2, 1 for three devices, row 0 is refused because of row 2.
bool BusadressenDlg::CheckAndStoreAddress(int row, const std::array<int, 20>& candidate) {
    const int address = candidate[size_t(row)];
    if (!ValidRange(address)) {
        MessageBox(splitterMode ? QStringLiteral("The bus address of the %1. SAT IF Splitter is invalid!\n\n"
                                                 "Valid address range: 31 to 50 !")
                                      .arg(row + 1)
                                : QStringLiteral("The bus address of the %1. Base-unit is invalid!\n\n"
                                                 "Valid address range: 1-20, 241 !")
                                      .arg(row + 1),
                   QStringLiteral("Invalid bus address!"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (Header().busControllerPresent) {
        for (int j = 0; j < DeviceCount() && j < 20; ++j) {
            if (j == row || candidate[size_t(j)] != address) continue;
            MessageBox(
                splitterMode
                    ? QStringLiteral("The bus address of the %1. SAT IF Splitter is already in use!")
                          .arg(row + 1)
                    : QStringLiteral("The bus address of the %1. base-uint is already in use!").arg(row + 1),
                QStringLiteral("Duplicate bus address!"), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    return true;
}

// Rows past the device count are disabled in the table, so they pass unchecked.
bool BusadressenDlg::ValidateEntry(int row, const std::array<int, 20>& candidate) {
    if (row >= DeviceCount()) return true;
    return CheckAndStoreAddress(row, candidate);
}

void BusadressenDlg::accept() {
    // Every row is checked against what the table would leave in the project
    // (earlier rows with their new values, later ones as stored); nothing is
    // stored until all pass, so that a refusal leaves the project as it was.
    std::array<int, 20> candidate{};
    for (int r = 0; r < 20; ++r)
        candidate[size_t(r)] = ProjectAddress(r);
    for (int r = 0; r < 20; ++r) {
        if (r < DeviceCount()) candidate[size_t(r)] = FieldValue(rows_[size_t(r)]);
        if (!ValidateEntry(r, candidate)) {
            rows_[size_t(r)]->setFocus();
            rows_[size_t(r)]->selectAll();
            return;
        }
    }
    // The narrowing loses nothing here, as each value stored has passed ValidRange and is at most
    // 241.
    for (int r = 0; r < DeviceCount() && r < 20; ++r)
        ProjectAddress(r) = uint8_t(candidate[size_t(r)]);
    timer_->stop();
    QDialog::accept();
}

// Clearing scanning also matters for a tick still waiting for its answer: on return it finds the
// scan over and doesn't arm the timer again.
void BusadressenDlg::reject() {
    timer_->stop();
    scanning = 0;
    QDialog::reject();
}

void BusadressenDlg::OnProgramBusAddress() {
    oldAddress = FieldValue(old_);
    newAddress = FieldValue(new_);
    const uint8_t from = uint8_t(oldAddress), to = uint8_t(newAddress);
    if (!ValidRange(to)) {
        MessageBox(QStringLiteral("The new bus address is invalid!") +
                       (splitterMode ? QStringLiteral("\n\n Valid address range: 31-50 !")
                                     : QStringLiteral("\n\n Valid address range: 1-20, 241 !")),
                   QStringLiteral("Invalid bus address!"), MB_OK | MB_ICONWARNING);
        new_->setFocus();
        return;
    }
    // The old address must answer and the new one must stay silent before anything is written.
    // Otherwise the move would address no device, or leave two devices on one address.
    if (!BusAddressAnswers(from)) {
        MessageBox(QStringLiteral("The old bus address is unknown in the bus system!"),
                   QStringLiteral("Program bus address!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Equal old and new addresses end here as well, since the device that has just answered does
    // so again.
    if (BusAddressAnswers(to)) {
        MessageBox(QStringLiteral("The new bus address '%1' is already in use!").arg(to),
                   QStringLiteral("Program bus address!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    bus::WaitInterruptible(1000);
    // Changes the device alone. The table and the project keep their addresses until the row is
    // edited and the dialog closed with Close. The result isn't needed, because MoveBusAddress
    // shows the success message itself.
    MoveBusAddress(from, to);
}

// The second text must contain %1, which ReadUnknownBusAddress replaces with the address it has
// read.
void BusadressenDlg::OnReadUnknownBusAddress() {
    ReadUnknownBusAddress(QStringLiteral("Only one device may be connected to the bus system!"),
                          QStringLiteral("The bus address of the connected device: %1"));
}

// Scales the pause like the other device waits: 3000 ms at a scale of 0.1 becomes 300 ms. The
// lower limit of 0 keeps a negative interval from the timer.
void BusadressenDlg::ArmTimer(int ms) {
    timer_->start(std::max(0, int(std::lround(ms * WaitScale()))));
}

void BusadressenDlg::OnScan() {
    // The same button starts and aborts. A press between two ticks comes here with scanning set
    // and ends the scan directly.
    if (scanning) {
        FinishScan();
        return;
    }
    list_->clear();
    progress_->clear();
    uint8_t data[4] = {};
    int r;
    {
        QuietScope quiet;
        // The controller is asked before any scan state or button is changed, so without its
        // answer the dialog simply stays idle.
        r = bus::SendTelegram(0x40, 0, 0, data, bus::kBusControllerAddress);
    }
    if (r != 0) {
        MessageBox(QStringLiteral("The bus controller does not answered!\n\nThe scan operation will abort!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        list_->clear();
        return;
    }
    // The device code arrives with its high byte first: 0x10, 0x03 makes 0x1003.
    list_->addItem(QStringLiteral("%1").arg(242, 3, 10, QLatin1Char('0')) +
                   ScanControllerText(uint16_t(data[0] << 8 | data[1])));
    scanAddress = 1;
    // Starts at 1 because OnTimer shows the value before raising it, so the first address reads "1
    // of 241".
    scannedCount = 1;
    scan_->setText(QStringLiteral("*** Abort Scan operation ***"));
    // Both buttons send telegrams of their own, so they stay off until FinishScan enables them
    // again.
    program_->setEnabled(false);
    readUnknown_->setEnabled(false);
    scanning = 1;
    ArmTimer(kPaceAnswered);
}

void BusadressenDlg::OnTimer() {
    // One address at a time: the next tick is armed when this one is done.
    timer_->stop();
    // Drops a tick that comes after the scan has ended or while an earlier one is still in its
    // exchange.
    if (!scanning || inTick_) return;
    inTick_ = true;
    // The destructor resets inTick_ on each way out of this method, including the early return
    // below.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{inTick_};
    // After address 241 the counter stands at 242, and the following tick ends the scan here. The
    // uint8_t therefore never gets near its overflow.
    if (scanAddress > kLastAddress) {
        FinishScan();
        return;
    }
    uint8_t data[4] = {};
    int r;
    {
        QuietScope quiet;
        // The abort button is the one input the address's answer wait lets through.
        const InputPassThrough abort(PressesOf(scan_));
        r = bus::SendTelegram(0x40, 0, 0, data, scanAddress);
    }
    // A silent address adds no line to the list and shows up only in the progress count. Address 7
    // is listed as 007.
    if (r == 0)
        list_->addItem(QStringLiteral("%1").arg(scanAddress, 3, 10, QLatin1Char('0')) +
                       ScanDeviceText(uint16_t(data[0] << 8 | data[1])));
    progress_->setText(QStringLiteral("%1 of 241 addresses scanned!").arg(scannedCount));
    ++scannedCount;
    ++scanAddress;
    // An abort pressed during the exchange takes effect only now, after the answer has been
    // listed. If reject has cleared scanning in the meantime, neither branch runs and the chain of
    // ticks ends.
    if (abortPressed_)
        FinishScan();
    else if (scanning)
        ArmTimer(r == 0 ? kPaceAnswered : kPaceSilent);
}

// Common end of a completed and an aborted scan. It waits, sends the controller one more 0x40
// whose answer isn't used, and then returns the buttons to their idle state.
void BusadressenDlg::FinishScan() {
    timer_->stop();
    // Cleared here, or the next scan would stop after its first address.
    abortPressed_ = false;
    scan_->setText(QStringLiteral("The scan operation will be abort!"));
    {
        QuietScope quiet;
        bus::WaitInterruptible(4000);
        uint8_t data[4] = {};
        bus::SendTelegram(0x40, 0, 0, data, bus::kBusControllerAddress);
    }
    scan_->setText(QStringLiteral("Start scan operation"));
    // Loads all rows from the project again, which replaces values typed into the table but not
    // yet stored with Close.
    LoadEntries();
    program_->setEnabled(true);
    readUnknown_->setEnabled(true);
    scanning = 0;
}

// The first line is the bus controller, followed by the addresses that answered, in ascending
// order. The lines remain after the scan until OnScan starts another.
QStringList BusadressenDlg::ScanLines() const {
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i)
        lines << list_->item(i)->text();
    return lines;
}
