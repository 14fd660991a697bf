#include "cards/quad/karte_quad_tc_hardware.h"

#include "project/decoder_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr int kOptionsByte = 74;

uint8_t& OptionsByte() {
    return Extended(currentUnit, currentSlot).bytes()[kOptionsByte];
}

} // namespace

Karte_Quad_TC_Hardware::Karte_Quad_TC_Hardware(QWidget* parent) : cards::CardPage(286, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* tuners = new QGroupBox(QStringLiteral("Tuner type"), this);
    auto* grid = new QGridLayout(tuners);
    static const int kCombos[4] = {2106, 2107, 2109, 2110};
    static const int kLabels[4] = {0, 0, 2454, 2455};
    for (int i = 0; i < 4; ++i) {
        tuner[i] = Numbered(new QComboBox(tuners), kCombos[i]);
        tuner[i]->addItems({QStringLiteral("DVB-S2"), QStringLiteral("DVB-CT2")});
        tuner[i]->setEnabled(false);
        tunerLabel[i] = LabelFor(QStringLiteral("Input %1:").arg(QChar('A' + i)), tuner[i], tuners);
        if (kLabels[i]) tunerLabel[i]->setObjectName(QString::number(kLabels[i]));
        grid->addWidget(tunerLabel[i], i, 0);
        grid->addWidget(tuner[i], i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(tuners);
    auto* options = Numbered(new QGroupBox(QStringLiteral("Card options"), this), 2108);
    auto* box = new QVBoxLayout(options);
    ci = Numbered(new QCheckBox(QStringLiteral("CI-Interface"), options), 1773);
    ac3 = Numbered(new QCheckBox(QStringLiteral("AC3-Decoder"), options), 2453);
    ci->setEnabled(false);
    ac3->setEnabled(false);
    box->addWidget(ci);
    box->addWidget(ac3);
    layout->addWidget(options);
    layout->addStretch(1);
}

void Karte_Quad_TC_Hardware::OnSetActive() {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    const bool four = t == 0xC8 || t == 0xC9;
    for (int i = 2; i < 4; ++i) {
        tuner[i]->setVisible(four);
        tunerLabel[i]->setVisible(four);
    }
    const int kind = IsTerrestrialDecoderType(t) ? 1 : 0;
    for (QComboBox* combo : tuner)
        combo->setCurrentIndex(kind);
    const uint8_t options = IsCamDecoderType(t) ? OptionsByte() : 0;
    ci->setChecked(options & 0x80);
    ac3->setChecked(options & 0x20);
}

int Karte_Quad_TC_Hardware::OnKillActive() {
    OptionsByte() = uint8_t((ci->isChecked() ? 0x80 : 0) | (ac3->isChecked() ? 0x20 : 0));
    return 1;
}
