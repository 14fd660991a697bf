/*
 * Edits the multiswitch bytes of the current unit and exchanges them with the device. A box takes
 * six bytes: the DiSEqC flag, then one byte per input with the voltage and tone code in bits 0-1
 * and the satellite in bit 2. SetBox picks the box and loads the controls from the project; Close
 * and Program Box write them back first. The telegrams carry bytes of the first box only, so both
 * buttons are off for the second.
 */
#include "unit/diseqc_dlg.h"

#include "link/send_telegram.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

using namespace project;

namespace {

constexpr int kBoxSize = 12;          // the second box's bytes start at offset 12
constexpr int kExchangedBytes = 7;    // what Read Box and Program Box move
constexpr uint8_t kSatelliteB = 0x04; // bit 2 of an input byte
// The two tables are inverses, as the combo order differs from the stored code. Entry 1, "18 V /
// 22kHz", is stored as 3, and kEntryOfCode[3] gives 1 again. In the code, bit 0 stands for 18 V
// and bit 1 for the tone.
constexpr uint8_t kCodeOfEntry[4] = {1, 3, 0, 2};
constexpr int kEntryOfCode[4] = {2, 0, 3, 1};

} // namespace

DiseqcDlg::DiseqcDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog177"));
    setWindowTitle(QStringLiteral("Control of multiswitches"));
    diseqc20_ = Numbered(new QCheckBox(QStringLiteral("DiSEqC 2.0"), this), 1346);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Voltage / 22 kHz"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("System"), this), 0, 2);
    for (int i = 0; i < 5; ++i) {
        voltage_[size_t(i)] = Numbered(new QComboBox(this), 1331 + i);
        system_[size_t(i)] = Numbered(new QComboBox(this), 1341 + i);
        labels_[size_t(i)] = Numbered(new QLabel(this), 1350 + i);
        labels_[size_t(i)]->setBuddy(voltage_[size_t(i)]);
        grid->addWidget(labels_[size_t(i)], i + 1, 0);
        grid->addWidget(voltage_[size_t(i)], i + 1, 1);
        grid->addWidget(system_[size_t(i)], i + 1, 2);
    }
    program_ = Numbered(new QPushButton(QStringLiteral("&Program Box"), this), 1347);
    read_ = Numbered(new QPushButton(QStringLiteral("&Read Box"), this), 1348);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(program_, QDialogButtonBox::ActionRole);
    buttons->addButton(read_, QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole)->setObjectName("IDOK");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(diseqc20_);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &DiseqcDlg::accept);
    // clicked comes from the user only; setChecked in ShowSettings does not raise it, so loading
    // the controls writes nothing back.
    connect(diseqc20_, &QCheckBox::clicked, this, &DiseqcDlg::OnDiseqc20);
    connect(program_, &QPushButton::clicked, this, &DiseqcDlg::OnProgramBox);
    connect(read_, &QPushButton::clicked, this, &DiseqcDlg::OnReadBox);

    for (int i = 0; i < 5; ++i) {
        voltage_[size_t(i)]->addItems({QStringLiteral("18 V "), QStringLiteral("18 V / 22kHz"),
                                       QStringLiteral("14 V "), QStringLiteral("14 V / 22kHz")});
        system_[size_t(i)]->addItems({QStringLiteral("Satellite A"), QStringLiteral("Satellite B")});
    }
    // Must follow the filling of the combos, because it selects entries in them.
    SetBox(0);
}

void DiseqcDlg::SetBox(int box) {
    // Any value other than 1 means the first box, which keeps the offset in BoxData within the two
    // boxes.
    box_ = box == 1 ? 1 : 0;
    for (int i = 0; i < 5; ++i) {
        const QString text =
            box_ == 0 ? QStringLiteral("Extern %1:").arg(i + 1) : QStringLiteral("Extern%1:").arg(i + 6);
        labels_[size_t(i)]->setText(text);
        voltage_[size_t(i)]->setAccessibleName(AccessibleText(text) + QStringLiteral(" voltage / 22 kHz"));
        system_[size_t(i)]->setAccessibleName(AccessibleText(text) + QStringLiteral(" system"));
    }
    // The unit's exchange moves the first box's bytes only: for the second box
    // the buttons would program box 1 with what the dialog does not show.
    program_->setEnabled(box_ == 0);
    read_->setEnabled(box_ == 0);
    ShowSettings();
}

uint8_t* DiseqcDlg::BoxData() const {
    // Looked up anew on each call, so it follows currentUnit and box_. The second box uses bytes
    // 12 to 17.
    return Unit(currentUnit).multiswitchData + box_ * kBoxSize;
}

void DiseqcDlg::ShowSettings() {
    const uint8_t* b = BoxData();
    diseqc20_->setChecked(b[0] != 0);
    for (int i = 0; i < 5; ++i) {
        voltage_[size_t(i)]->setCurrentIndex(kEntryOfCode[b[1 + i] & 0x03]);
        system_[size_t(i)]->setCurrentIndex((b[1 + i] & kSatelliteB) ? 1 : 0);
        system_[size_t(i)]->setEnabled(b[0] != 0);
    }
}

void DiseqcDlg::OnDiseqc20() {
    const bool on = diseqc20_->isChecked();
    for (QComboBox* c : system_)
        c->setEnabled(on);
    // The flag reaches the project at the click, while the combos are stored only by Close or
    // Program Box.
    BoxData()[0] = on ? 1 : 0;
}

void DiseqcDlg::StoreSettings() {
    uint8_t* b = BoxData();
    b[0] = diseqc20_->isChecked() ? 1 : 0;
    for (int i = 0; i < 5; ++i) {
        const int entry = voltage_[size_t(i)]->currentIndex();
        // Assigning the code also clears the satellite bit, which the next line sets again for
        // Satellite B: entry 1 with Satellite B gives 3 | 4 = 7. The satellite is stored even
        // while its combo is disabled.
        if (entry >= 0 && entry < 4) b[1 + i] = kCodeOfEntry[entry];
        if (system_[size_t(i)]->currentIndex() == 1) b[1 + i] |= kSatelliteB;
    }
}

void DiseqcDlg::accept() {
    StoreSettings();
    QDialog::accept();
}

void DiseqcDlg::OnProgramBox() {
    StoreSettings();
    uint8_t data[kExchangedBytes];
    // Sends a copy, so the telegram call never gets a pointer into the project.
    std::memcpy(data, Unit(currentUnit).multiswitchData, sizeof data);
    bus::SendTelegram(0x94, currentUnit, 0, data, Header().busAddress[currentUnit]);
}

void DiseqcDlg::OnReadBox() {
    // The buffer has full telegram size although only seven bytes are taken from the answer.
    uint8_t data[bus::kTelegramBuffer] = {};
    if (bus::SendTelegram(0x93, currentUnit, 0, data, Header().busAddress[currentUnit]) == 0)
        std::memcpy(Unit(currentUnit).multiswitchData, data, kExchangedBytes);
    // Runs after a failed read too: the controls then go back to the stored values, and combo
    // changes not yet stored are dropped.
    ShowSettings();
}
