/*
 * Edits the project's splitter records through one set of controls and exchanges the same bytes
 * with the device over the bus. The record selected by currentSplitter is the shared state:
 * ShowSplitter copies it into the controls and StoreSplitter copies them back, so a store has to
 * come before the selection changes or programming starts. Reading fills the record telegram by
 * telegram and then shows it. Programming stores first, identifies the device, and compares
 * modules and alarm limits before the last telegram goes out. Which controls are enabled is
 * settled shortly afterwards by a single-shot timer.
 */
#include "unit/p911_konfiguration_dlg.h"

#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace platform;
using namespace project;

namespace {

constexpr uint8_t kSecondModule = 0x04;   // byte 1: input Y present
// Five consecutive bytes are edited per input: X uses record bytes 2-6 and Y 9-13. Bytes 7, 8, 14
// and 15 have no control here but travel with the rest, as 0xB1 and 0xB0 carry the 14 bytes from 2
// to 15 in one piece.
constexpr int kFieldBase[2] = {2, 9};     // attenuator, equaliser, monitoring, lower, higher
constexpr int kEntryOffset[2] = {16, 44}; // the SatInputEntry of X and Y
constexpr uint8_t kSplitterEntries = 2;   // 0x50/0x51 block selector: the splitter's entries

// Control numbers of one input column. The rows of kIds are positional, so a new member needs its
// number at the same place in both rows, X first and Y second.
struct Ids {
    int satellite, band, attenuator, equaliser, monitoring, lower, higher, current;
};
constexpr Ids kIds[2] = {{1545, 1547, 1509, 1510, 1508, 1511, 1512, 1525},
                         {1546, 1548, 1515, 1516, 1514, 1517, 1518, 1526}};

// "%.1d,%.2d A" of a value in hundredths.
QString Amperes(int hundredths) {
    // 135 gives "1,35 A" and 5 gives "0,05 A"; the padding to two digits keeps the latter from
    // reading as "0,5 A".
    return QStringLiteral("%1,%2 A").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

P911_KonfigurationDlg::P911_KonfigurationDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog198"));
    setWindowTitle(QStringLiteral("SAT IF Splitter P911"));

    splitter_ = Numbered(new QComboBox(this), 1513);
    inputs_ = Numbered(new QComboBox(this), 1521);
    version_ = Numbered(new QLabel(this), 1550);
    auto* head = new QHBoxLayout;
    head->addWidget(LabelFor(QStringLiteral("SAT IF Splitter:"), splitter_, this));
    head->addWidget(splitter_);
    head->addWidget(LabelFor(QStringLiteral("SAT-Inputs:"), inputs_, this));
    head->addWidget(inputs_);
    head->addStretch();
    head->addWidget(version_);

    auto* columns = new QHBoxLayout;
    for (int k = 0; k < 2; ++k) {
        const QString name = k == 0 ? QStringLiteral("X") : QStringLiteral("Y");
        auto* group = new QGroupBox(QStringLiteral("SAT-Input %1").arg(name), this);
        auto* grid = new QGridLayout(group);
        Input& in = io_[size_t(k)];
        in.row.satellite = Numbered(new QComboBox(group), kIds[k].satellite);
        in.row.band = Numbered(new QComboBox(group), kIds[k].band);
        in.attenuator = Numbered(new QComboBox(group), kIds[k].attenuator);
        in.equaliser = Numbered(new QCheckBox(QStringLiteral("Equaliser"), group), kIds[k].equaliser);
        in.monitoring = Numbered(new QCheckBox(QStringLiteral("Monitoring of remote supply powering"), group),
                                 kIds[k].monitoring);
        in.lower = Numbered(new QComboBox(group), kIds[k].lower);
        in.higher = Numbered(new QComboBox(group), kIds[k].higher);
        in.current = Numbered(new QLabel(group), kIds[k].current);
        in.equaliser->setAccessibleName(QStringLiteral("Equaliser %1").arg(name));
        in.monitoring->setAccessibleName(QStringLiteral("Monitoring of remote supply powering %1").arg(name));
        int r = 0;
        // Puts a label and its control on the next grid row. The counter r is shared with the two
        // check boxes below, which take a whole row each, so the order of the calls is the order
        // on screen.
        const auto add = [&](const QString& label, QWidget* w) {
            grid->addWidget(LabelFor(label, w, group), r, 0);
            grid->addWidget(w, r++, 1);
        };
        add(QStringLiteral("Satellite %1:").arg(name), in.row.satellite);
        add(QStringLiteral("Polarisation / band %1:").arg(name), in.row.band);
        add(QStringLiteral("Attenuator %1:").arg(name), in.attenuator);
        grid->addWidget(in.equaliser, r++, 0, 1, 2);
        grid->addWidget(in.monitoring, r++, 0, 1, 2);
        add(QStringLiteral("Lower alarm threshold %1:").arg(name), in.lower);
        add(QStringLiteral("Higher alarm threshold %1:").arg(name), in.higher);
        add(QStringLiteral("actual remote current:"), in.current);
        in.current->setAccessibleName(QStringLiteral("actual remote current %1").arg(name));
        columns->addWidget(group);
    }

    progress_ = Numbered(new QProgressBar(this), 1519);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto* program = Numbered(new QPushButton(QStringLiteral("Program SAT IF Splitter"), this), 1520);
    auto* read = Numbered(new QPushButton(QStringLiteral("Read SAT IF Splitter"), this), 1527);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole)->setObjectName("IDOK");
    buttons->addButton(program, QDialogButtonBox::ActionRole);
    buttons->addButton(read, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(columns);
    layout->addWidget(progress_);
    layout->addWidget(buttons);

    // OnInitDialog
    for (int s = 0; s < Header().splitterCount && s < kMaxSplitters; ++s)
        splitter_->addItem(
            QStringLiteral("%1. P9xx - bus address: %2").arg(s + 1).arg(g_project.splitters[s].busAddress));
    splitter_->setCurrentIndex(0);
    inputs_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    FillSatelliteCombos({io_[0].row, io_[1].row});
    for (Input& in : io_) {
        // The list index is the stored byte: 0 is "0.0 dB", 5 is "2.5 dB" and 32 is "16.0 dB".
        for (int i = 0; i <= 32; ++i)
            in.attenuator->addItem(QString::number(i * 0.5, 'f', 1) + QStringLiteral(" dB"));
        // Thresholds are stored in steps of 0,05 A. The lower list starts at step 0, so its index
        // is the stored value; the last entry, 28, reads "1,40 A".
        for (int i = 0; i <= 28; ++i)
            in.lower->addItem(Amperes(i * 5));
        // The higher list starts at step 2 ("0,10 A"), so index and stored value differ by two.
        // ShowSplitter subtracts the 2 and StoreSplitter adds it; changing the first entry means
        // changing both.
        for (int i = 2; i <= 30; ++i)
            in.higher->addItem(Amperes(i * 5));
        for (QComboBox* c : {in.attenuator, in.lower, in.higher})
            c->setCurrentIndex(0);
    }
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &P911_KonfigurationDlg::OnTimer);
    timer_->start(100);
    currentSplitter = 0;
    ShowSplitter();

    // The signals used below, activated and clicked, come only from the user's actions.
    // ShowSplitter can therefore set the same controls without starting a store or the timer.
    connect(buttons, &QDialogButtonBox::accepted, this, &P911_KonfigurationDlg::accept);
    connect(splitter_, &QComboBox::activated, this, &P911_KonfigurationDlg::OnSplitterChanged);
    connect(inputs_, &QComboBox::activated, this, &P911_KonfigurationDlg::OnOptionChanged);
    for (Input& in : io_)
        connect(in.monitoring, &QCheckBox::clicked, this, &P911_KonfigurationDlg::OnOptionChanged);
    connect(read, &QPushButton::clicked, this, &P911_KonfigurationDlg::OnReadSplitter);
    connect(program, &QPushButton::clicked, this, &P911_KonfigurationDlg::OnProgramSplitter);
}

// A raw byte view of the selected record, used with the offsets above. The pointer belongs to the
// project and stays on the old splitter when currentSplitter changes, so it has to be fetched
// again after a switch.
uint8_t* P911_KonfigurationDlg::Record() const {
    return reinterpret_cast<uint8_t*>(&g_project.splitters[currentSplitter]);
}

uint8_t P911_KonfigurationDlg::Address() const {
    return g_project.splitters[currentSplitter].busAddress;
}

// Loads the record into the controls and overwrites whatever was entered but not stored. It leaves
// the enabled states alone; callers start the timer for those.
void P911_KonfigurationDlg::ShowSplitter() {
    uint8_t* r = Record();
    QString caption = QStringLiteral("%1. SAT IF Splitter").arg(currentSplitter + 1);
    if (Header().busControllerPresent) caption += QStringLiteral(" ( Bus address: %1 )").arg(r[0]);
    setWindowTitle(caption);
    inputs_->setCurrentIndex((r[1] & kSecondModule) ? 1 : 0);
    for (int k = 0; k < 2; ++k) {
        Input& in = io_[size_t(k)];
        auto* entry = reinterpret_cast<SatInputEntry*>(r + kEntryOffset[k]);
        LoadInputRow(in.row, *entry, false);
        const uint8_t* f = r + kFieldBase[k];
        // A stored byte beyond the list shows the last entry: 40 becomes index 32, "16.0 dB". The
        // next StoreSplitter then writes that shown value back.
        in.attenuator->setCurrentIndex(std::min<int>(f[0], in.attenuator->count() - 1));
        in.equaliser->setChecked(f[1] != 0);
        in.monitoring->setChecked(f[2] != 0);
        in.lower->setCurrentIndex(std::min<int>(f[3], in.lower->count() - 1));
        // Stored 30 gives index 28, "1,50 A"; stored 0 or 1 lies below the list and is held at
        // index 0.
        in.higher->setCurrentIndex(std::clamp<int>(f[4] - 2, 0, in.higher->count() - 1));
    }
}

// Writes the controls into the record selected by currentSplitter. Only the module bit of byte 1
// is changed, so the other bits received from the device survive.
void P911_KonfigurationDlg::StoreSplitter() {
    uint8_t* r = Record();
    if (inputs_->currentIndex() == 1)
        r[1] |= kSecondModule;
    else
        r[1] &= uint8_t(~kSecondModule);
    for (int k = 0; k < 2; ++k) {
        const Input& in = io_[size_t(k)];
        auto* entry = reinterpret_cast<SatInputEntry*>(r + kEntryOffset[k]);
        // Cleared before the new text goes in, so that no tail of a longer former name is left in
        // the fixed field.
        std::memset(entry->satelliteName, 0, sizeof entry->satelliteName);
        platform::SetFieldText(entry->satelliteName, RowSatellite(in.row).left(15));
        static const char kLetters[] = {'h', 'H', 'v', 'V'};
        // The letter is picked by list position, which ties this array to the order of the band
        // list. Index 2 stores 'v', and an empty selection (-1) is held at 0 and stores 'h'.
        entry->polarisation = kLetters[std::clamp(in.row.band->currentIndex(), 0, 3)];
        uint8_t* f = r + kFieldBase[k];
        f[0] = uint8_t(std::max(0, in.attenuator->currentIndex()));
        f[1] = in.equaliser->isChecked() ? 1 : 0;
        f[2] = in.monitoring->isChecked() ? 1 : 0;
        f[3] = uint8_t(std::max(0, in.lower->currentIndex()));
        f[4] = uint8_t(std::max(0, in.higher->currentIndex()) + 2);
    }
}

void P911_KonfigurationDlg::OnTimer() {
    timer_->stop();
    // The thresholds of an input are usable only while its monitoring is ticked; for Y the second
    // input must be chosen as well.
    const bool xMonitoring = io_[0].monitoring->isChecked();
    io_[0].lower->setEnabled(xMonitoring);
    io_[0].higher->setEnabled(xMonitoring);
    const bool two = inputs_->currentIndex() == 1;
    const Input& y = io_[1];
    for (QWidget* w : {static_cast<QWidget*>(y.attenuator), static_cast<QWidget*>(y.equaliser),
                       static_cast<QWidget*>(y.monitoring)})
        w->setEnabled(two);
    y.lower->setEnabled(two && y.monitoring->isChecked());
    y.higher->setEnabled(two && y.monitoring->isChecked());
}

void P911_KonfigurationDlg::OnOptionChanged() {
    // Starting a running timer begins its wait again, so several quick changes end in one OnTimer.
    timer_->start(50);
}

void P911_KonfigurationDlg::OnSplitterChanged(int index) {
    // Has to run before currentSplitter changes, because Record follows that index; afterwards the
    // old splitter's entries would land in the new one's record.
    StoreSplitter();
    currentSplitter = std::clamp(index, 0, kMaxSplitters - 1);
    ShowSplitter();
    timer_->start(50);
}

// Stores the splitter on screen when the dialog is closed by its button. Leaving by reject skips
// this, though splitters stored earlier by a change of selection keep their values.
void P911_KonfigurationDlg::accept() {
    StoreSplitter();
    QDialog::accept();
}

// First exchange of both reading and programming: a wrong device or a failed telegram returns
// false and the caller stops. The version label changes only on success.
bool P911_KonfigurationDlg::IdentifySplitter() {
    uint8_t data[4] = {};
    if (bus::SendTelegram(0x40, currentSplitter, 0, data, Address()) != 0) return false;
    // The first two bytes are joined high byte first, so only the reply 0x70, 0x01 is accepted.
    if ((data[0] << 8 | data[1]) != 0x7001) {
        MessageBox(QStringLiteral("The selected device is not compatibel!"), QStringLiteral("Information"),
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    if (bus::SendTelegram(0x42, currentSplitter, 0, data, Address()) != 0) return false;
    // Each half byte is one digit: 0x12, 0x34 shows "Version: 12.34".
    version_->setText(QStringLiteral("Version: %1%2.%3%4")
                          .arg(data[0] >> 4)
                          .arg(data[0] & 0x0F)
                          .arg(data[1] >> 4)
                          .arg(data[1] & 0x0F));
    return true;
}

// The reply stays in the caller's buffer, and OnProgramSplitter takes the permitted maximum from
// data[10] after this call. The two currents shown are in hundredths of an ampere.
bool P911_KonfigurationDlg::ReadCurrents(uint8_t* data) {
    if (bus::SendTelegram(0xF4, currentSplitter, 0, data, Address()) != 0) return false;
    io_[0].current->setText(Amperes(data[5]));
    io_[1].current->setText(Amperes(data[8]));
    return true;
}

// The controls are not stored first. They are reloaded from the record at the end, whether the
// read succeeded or not, so entries made since the last store are dropped.
void P911_KonfigurationDlg::OnReadSplitter() {
    uint8_t* r = Record();
    uint8_t data[bus::kTelegramBuffer] = {};
    const auto read = [&]() -> bool {
        progress_->setValue(10);
        if (!IdentifySplitter()) return false;
        progress_->setValue(20);
        if (!ReadCurrents(data)) return false;
        for (int k = 0; k < 2; ++k) {
            progress_->setValue(k == 0 ? 30 : 70);
            // Requests and replies share this buffer, so the selector is written again before each
            // telegram.
            data[0] = kSplitterEntries;
            if (bus::SendTelegram(0x50, currentSplitter, k, data, Address()) != 0) return false;
        }
        progress_->setValue(80);
        if (bus::SendTelegram(0xF0, currentSplitter, 0, data, Address()) != 0) return false;
        // Replaces the whole byte, including the module bit, so the input count on screen follows
        // the device.
        r[1] = data[0];
        progress_->setValue(90);
        if (bus::SendTelegram(0xB1, currentSplitter, 0, data, Address()) != 0) return false;
        std::memcpy(r + 2, data, 14);
        return true;
    };
    // A read that stops half way keeps what was already received.
    read();
    ShowSplitter();
    timer_->start(50);
    progress_->setValue(0);
}

void P911_KonfigurationDlg::OnProgramSplitter() {
    StoreSplitter();
    uint8_t* r = Record();
    uint8_t data[bus::kTelegramBuffer] = {};
    const auto program = [&]() {
        progress_->setValue(10);
        if (!IdentifySplitter()) return;
        for (int k = 0; k < 2; ++k) {
            progress_->setValue(k == 0 ? 50 : 60);
            data[0] = kSplitterEntries;
            if (bus::SendTelegram(0x51, currentSplitter, k, data, Address()) != 0) return;
        }
        progress_->setValue(70);
        if (bus::SendTelegram(0xF0, currentSplitter, 0, data, Address()) != 0) return;
        const bool second = r[1] & kSecondModule;
        // Bit 0x04 of the 0xF0 reply is the one kept in r[1]. Two inputs in the project need it
        // set in the device; one input is accepted with either device.
        if (second && !(data[0] & kSecondModule)) {
            MessageBox(
                QStringLiteral("There is only one SAT-Module in the connected SAT IF-Splitter installed!\n\n"
                               "Please check the device configuration and retry programming!"),
                QStringLiteral("Configuration error"), MB_OK | MB_ICONWARNING);
            return;
        }
        progress_->setValue(80);
        if (!ReadCurrents(data)) return;
        // Counted in the same 0,05 A steps as the thresholds, so it compares with them directly: a
        // maximum of 20 is below a threshold of 24 (1,20 A). The message multiplies by 5 to get
        // hundredths, "1,00 A".
        const int maximum = data[10];
        // Y counts only with the second module chosen, since its monitoring tick can remain set
        // while the control is disabled.
        const bool monitored = r[kFieldBase[0] + 2] || (r[kFieldBase[1] + 2] && second);
        if (monitored && (maximum < r[kFieldBase[0] + 4] || maximum < r[kFieldBase[1] + 4])) {
            MessageBox(QStringLiteral("Please check the alarm thresholds\nof the remote supply powering!\n\n"
                                      "The max. remote current is ") +
                           Amperes(maximum * 5) + QStringLiteral(" !"),
                       QStringLiteral("Configuration error"), MB_OK | MB_ICONWARNING);
            return;
        }
        progress_->setValue(90);
        std::memcpy(data, r + 2, 14);
        bus::SendTelegram(0xB0, currentSplitter, 0, data, Address());
    };
    program();
    progress_->setValue(0);
}
