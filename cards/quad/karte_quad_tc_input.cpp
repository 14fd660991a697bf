#include "cards/quad/karte_quad_tc_input.h"

#include "cards/card_helpers.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace project;

namespace {

uint8_t* Ext() {
    return Extended(currentUnit, currentSlot).bytes();
}

// TS-ID and ON-ID of inputs A and B in the card record.
constexpr int kTsId[2] = {244, 1050};

QString IdText(uint16_t v) {
    return QString::fromStdString(platform::FormatC(idFormatHex ? "%.4X" : "%.4d", unsigned(v)));
}

bool ScanId(const QLineEdit* edit, uint16_t& value) {
    const QByteArray text = edit->text().toLatin1();
    unsigned short parsed = 0;
    if (!platform::ScanC16(std::string_view(text.constData(), size_t(text.size())), idFormatHex ? 16 : 10,
                           parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

void DecoderInputPage::checkSignalQuality(int i) {
    bool refresh = false;
    cards::OpenSignalQualityDialog(this, i, &refresh);
    if (refresh) Raise(kRefreshStatus);
}

void DecoderInputPage::showIds(int i, uint16_t ts, uint16_t on) {
    in_[i].tsId->setText(IdText(ts));
    in_[i].onId->setText(IdText(on));
}

bool DecoderInputPage::storeIds(int i, uint16_t& ts, uint16_t& on) {
    uint16_t t = ts, o = on;
    if (!ScanId(in_[i].tsId, t) || !ScanId(in_[i].onId, o)) {
        platform::MessageBox(QStringLiteral("Please enter the TS-ID and the ON-ID of input %1 as numbers!")
                                 .arg(QChar('A' + i)),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    ts = t;
    on = o;
    return true;
}

void DecoderInputPage::showStatus(int inputs) {
    for (int i = 0; i < inputs; ++i)
        if (status::IsRead(currentUnit, currentSlot, i))
            ShowStatusText(
                uint8_t(status::StatusBytes(currentUnit)[status::StatusByte(currentSlot, i)] & 0xF2),
                in_[i].status);
}

Karte_Quad_TC_Input::Karte_Quad_TC_Input(QWidget* parent) : DecoderInputPage(272, parent) {
    auto* layout = new QHBoxLayout(this);
    struct Ids {
        int name, frequency, rfInput, search, rate, viterbi, ts, on, format, frontend, lock, quality, status;
    };
    static const Ids kIds[2] = {
        {1210, 1211, 1226, 1228, 1214, 1215, 1300, 1301, 1690, 1761, 1760, 1759, 1765},
        {1213, 1212, 1227, 1229, 1216, 1217, 1302, 1303, 1691, 1764, 1763, 1762, 1714}};
    static const int kGroups[2] = {2096, 2097};
    for (int i = 0; i < 2; ++i) {
        const Ids& n = kIds[i];
        DecoderInputControls& c = in_[i];
        c.group = Numbered(new QGroupBox(QStringLiteral("Input %1").arg(QChar('A' + i)), this), kGroups[i]);
        auto* g = new QGridLayout(c.group);
        int row = 0;
        auto add = [&](const QString& label, QWidget* w, const QString& unit = {}) {
            g->addWidget(LabelFor(label, w, c.group), row, 0);
            g->addWidget(w, row, 1);
            if (!unit.isEmpty()) g->addWidget(new QLabel(unit, c.group), row, 2);
            ++row;
        };
        c.packetName = Numbered(new QLabel(c.group), n.name);
        add(QStringLiteral("Program packet:"), c.packetName);
        c.tsId = Numbered(new QLineEdit(c.group), n.ts);
        c.onId = Numbered(new QLineEdit(c.group), n.on);
        c.idFormat = Numbered(new QPushButton(c.group), n.format);
        c.idFormat->setAutoDefault(false);
        add(QStringLiteral("TS-ID:"), c.tsId);
        add(QStringLiteral("ON-ID:"), c.onId);
        g->addWidget(c.idFormat, row - 2, 2, 2, 1);
        c.frequency = Numbered(new QLineEdit(c.group), n.frequency);
        c.frequency->setMaxLength(5);
        add(QStringLiteral("SAT-Frequency:"), c.frequency, QStringLiteral("MHz"));
        c.rfInput = Numbered(new QComboBox(c.group), n.rfInput);
        add(QStringLiteral("Input:"), c.rfInput);
        c.searchMode = Numbered(new QComboBox(c.group), n.search);
        add(QStringLiteral("Search mode:"), c.searchMode);
        c.symbolRate = Numbered(new QLineEdit(c.group), n.rate);
        c.symbolRate->setMaxLength(5);
        add(QStringLiteral("Symbol rate:"), c.symbolRate, QStringLiteral("MS/s"));
        c.viterbi = Numbered(new QComboBox(c.group), n.viterbi);
        add(QStringLiteral("Viterbi rate:"), c.viterbi);
        c.frontend = Numbered(new QCheckBox(QStringLiteral("Frontend active"), c.group), n.frontend);
        g->addWidget(c.frontend, row++, 0, 1, 3);
        auto* lock = Numbered(new QCheckBox(QStringLiteral("Lock on TS-/ ON-ID"), c.group), n.lock);
        lock->hide();
        c.quality = Numbered(new QPushButton(QStringLiteral("Check signal quality"), c.group), n.quality);
        c.quality->setAutoDefault(false);
        g->addWidget(c.quality, row++, 0, 1, 3);
        c.status = Numbered(new CLabel(c.group), n.status);
        c.status->setMinimumWidth(160);
        add(QStringLiteral("Status:"), c.status);
        g->setRowStretch(row, 1);
        layout->addWidget(c.group);
        connect(c.frontend, &QCheckBox::clicked, this, &Karte_Quad_TC_Input::frontendClicked);
        connect(c.quality, &QPushButton::clicked, this, [this, i] { checkSignalQuality(i); });
    }
}

void Karte_Quad_TC_Input::OnInitPage() {
    for (int i = 0; i < 2; ++i) {
        FillCardInputCombo(in_[i].rfInput);
        FillCodeRateCombo(in_[i].viterbi, 1);
        FillSearchModeCombo(in_[i].searchMode);
    }
}

void Karte_Quad_TC_Input::OnSetActive() {
    CardRecord& card = Card(currentUnit, currentSlot);
    UpdateIdFormatButtons(this);
    for (int i = 0; i < 2; ++i) {
        DecoderInputControls& c = in_[i];
        showIds(i, Word(card.bytes() + kTsId[i]), Word(card.bytes() + kTsId[i] + 2));
        c.packetName->setText(QString::fromLatin1(
            i == 0 ? card.programNameA : card.programNameB,
            int(qstrnlen(i == 0 ? card.programNameA : card.programNameB, sizeof card.programNameA))));
        c.frequency->setText(GetChannelFrequencyText(i));
        SelectInputCombo(c.rfInput, i);
        c.symbolRate->setText(FormatInputSymbolRate(i, 0));
        c.viterbi->setCurrentIndex(0);
        const uint16_t flags = Word(Ext() + ExtInputFlagsWord(i));
        c.searchMode->setCurrentIndex((flags >> 2) & 3);
        c.frontend->setChecked(flags & 1);
        const bool on = flags & 1;
        for (QWidget* w : {static_cast<QWidget*>(c.frequency), static_cast<QWidget*>(c.symbolRate),
                           static_cast<QWidget*>(c.rfInput), static_cast<QWidget*>(c.searchMode),
                           static_cast<QWidget*>(c.quality)})
            w->setEnabled(on);
        for (QWidget* w : {static_cast<QWidget*>(c.tsId), static_cast<QWidget*>(c.onId),
                           static_cast<QWidget*>(c.idFormat), static_cast<QWidget*>(c.viterbi)})
            w->setEnabled(false);
    }
    ShowInputStatus();
}

int Karte_Quad_TC_Input::OnKillActive() {
    CardRecord& card = Card(currentUnit, currentSlot);
    uint16_t ids[2][2];
    for (int i = 0; i < 2; ++i) {
        ids[i][0] = Word(card.bytes() + kTsId[i]);
        ids[i][1] = Word(card.bytes() + kTsId[i] + 2);
        if (!storeIds(i, ids[i][0], ids[i][1])) return 0;
    }
    for (int i = 0; i < 2; ++i) {
        DecoderInputControls& c = in_[i];
        SetWord(card.bytes() + kTsId[i], ids[i][0]);
        SetWord(card.bytes() + kTsId[i] + 2, ids[i][1]);
        StoreFrequencyText(c.frequency->text(), i);
        StoreInputCombo(c.rfInput, i);
        QString rate = c.symbolRate->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, i, 0);
        uint16_t flags = uint16_t(std::max(0, c.searchMode->currentIndex()) * 4);
        StoreCodeRateFromCombo(c.viterbi, i);
        if (c.frontend->isChecked()) flags |= 1;
        SetWord(Ext() + ExtInputFlagsWord(i), flags);
    }
    return 1;
}

void Karte_Quad_TC_Input::ShowInputStatus() {
    showStatus(2);
}

void Karte_Quad_TC_Input::frontendClicked() {
    if (OnKillActive()) OnSetActive();
}
