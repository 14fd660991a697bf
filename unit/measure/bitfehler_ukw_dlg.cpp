/*
 * Shows the reception values and four state flags of one FM input. On a tick, Measure asks the
 * card once, cuts this input's bytes out of the shared answer, lets ShowFmReading decode them and
 * fills rows and check boxes. A failed exchange returns false, and the base then closes the
 * dialog.
 */
#include "unit/measure/bitfehler_ukw_dlg.h"

#include "link/card_subcommand.h"
#include "project/signal_quality.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kBytesPerInput = 6;
}

Bitfehler_UKW_Dlg::Bitfehler_UKW_Dlg(QWidget* parent) : MeasurementDialog(274, parent) {
    setWindowTitle(QStringLiteral("Signalqualit\u00e4t"));
    AddRow(0, 2269, 2270, QStringLiteral("Level:"));
    AddRow(1, 1683, 2273, QStringLiteral("S/N:"));
    AddRow(2, 1684, 2274, QStringLiteral("Freq.-Offset:"));
    AddRow(3, 1685, 2275, QStringLiteral("Stereo Blend:"));
    AddRow(4, 2271, 2272, QStringLiteral("RDS Error:"));
    auto* flags = new QHBoxLayout;
    rds_ = AddFlag(1773, QStringLiteral("RDS"));
    softMute_ = AddFlag(1774, QStringLiteral("Soft Mute"));
    pilot_ = AddFlag(1377, QStringLiteral("Pilot"));
    locked_ = AddFlag(1378, QStringLiteral("Locked"));
    for (QCheckBox* box : {rds_, softMute_, pilot_, locked_})
        flags->addWidget(box);
    layout_->addLayout(flags);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    layout_->addLayout(buttons);
}

QCheckBox* Bitfehler_UKW_Dlg::AddFlag(int id, const QString& text) {
    auto* box = Numbered(new QCheckBox(text, this), id);
    box->setAccessibleName(text);
    // The card's state, shown, not chosen.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignoring the mouse is not enough: without focus the space bar cannot toggle the box either.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void Bitfehler_UKW_Dlg::OnInitDialog() {
    // The opener sets the input after construction, so the title can only name it here; input 0
    // reads as 1.
    setWindowTitle(QStringLiteral("Signal quality (Input %1)").arg(QString::number(input + 1, 16).toUpper()));
    MeasurementDialog::OnInitDialog();
}

bool Bitfehler_UKW_Dlg::Measure() {
    if (bus::ExchangeCardSubFrame(unit_, slot_, 0x46, nullptr, 0) != bus::kResultOk) return false;
    const int at = kBytesPerInput * input;
    // Byte 0 of the answer is compared as its length and the data start at byte 2. Input 3 starts
    // at 18, so it needs a length of at least 24 and a buffer of at least 26 bytes; otherwise the
    // zeros stay.
    uint8_t six[kBytesPerInput] = {};
    // An answer too short for this input reports no signal for it.
    if (bus::CardSubFrame[0] >= at + kBytesPerInput && 2 + at + kBytesPerInput <= bus::kSubFrameSize)
        std::copy(bus::CardSubFrame + 2 + at, bus::CardSubFrame + 2 + at + kBytesPerInput, six);
    const project::signal::FmView v = project::signal::ShowFmReading(six);
    locked_->setChecked(v.locked);
    rds_->setChecked(v.rds);
    pilot_->setChecked(v.pilot);
    softMute_->setChecked(v.softMute);
    // The order must match the row numbers given to AddRow in the constructor.
    const std::string* texts[] = {&v.level, &v.snr, &v.offset, &v.blend, &v.rdsErrors};
    for (int row = 0; row < 5; ++row)
        RowEdit(row)->setText(QString::fromStdString(*texts[row]));
    return true;
}

void Bitfehler_UKW_Dlg::ClearValues() {
    // The base clears only the edits in the grid; the flags lie outside it.
    MeasurementDialog::ClearValues();
    for (QCheckBox* box : {rds_, softMute_, pilot_, locked_})
        box->setChecked(false);
}
