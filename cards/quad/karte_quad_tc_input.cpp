#include "cards/quad/karte_quad_tc_input.h"

#include "cards/card_helpers.h"
#include "cards/filter_list_helpers.h"
#include "cards/quad/satellite_input_lists.h"
#include "platform/codepage.h"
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

QGroupBox* DecoderInputPage::buildInput(int i, const InputIds& n, int statusWidth,
                                        const std::function<void(const AddRow&)>& head) {
    DecoderInputControls& c = in_[i];
    c.group = Numbered(new QGroupBox(QStringLiteral("Input %1").arg(QChar('A' + i)), this), n.group);
    auto* g = new QGridLayout(c.group);
    int row = 0;
    auto add = [&](const QString& label, QWidget* w, const QString& unit = {}) {
        g->addWidget(LabelFor(label, w, c.group), row, 0);
        g->addWidget(w, row, 1);
        if (!unit.isEmpty()) g->addWidget(new QLabel(unit, c.group), row, 2);
        ++row;
    };
    head([&](const QString& label, QWidget* w) { add(label, w); });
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
    c.status->setMinimumWidth(statusWidth);
    add(QStringLiteral("Status:"), c.status);
    g->setRowStretch(row, 1);
    connect(c.quality, &QPushButton::clicked, this, [this, i] { checkSignalQuality(i); });
    return c.group;
}

Karte_Quad_TC_Input::Karte_Quad_TC_Input(QWidget* parent) : DecoderInputPage(272, parent) {
    auto* layout = new QHBoxLayout(this);
    static const InputIds kIds[2] = {
        {2096, 1300, 1301, 1690, 1211, 1226, 1228, 1214, 1215, 1761, 1760, 1759, 1765},
        {2097, 1302, 1303, 1691, 1212, 1227, 1229, 1216, 1217, 1764, 1763, 1762, 1714}};
    static const int kNames[2] = {1210, 1213};
    for (int i = 0; i < 2; ++i) {
        DecoderInputControls& c = in_[i];
        layout->addWidget(buildInput(i, kIds[i], 160, [&](const AddRow& add) {
            c.packetName = Numbered(new QLabel(c.group), kNames[i]);
            add(QStringLiteral("Program packet:"), c.packetName);
        }));
        connect(c.frontend, &QCheckBox::clicked, this, &Karte_Quad_TC_Input::frontendClicked);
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

namespace {

// Positions of the four inputs in the records.
constexpr int kRecordIds[2] = {244, 1050};     // card record, inputs A and B
constexpr int kExtendedIds[2] = {166, 194};    // extended record, inputs C and D
constexpr int kExtendedIdCopies[2] = {56, 64}; // their copies
constexpr int kSatelliteIndex[2] = {38, 850};  // card record, inputs A and B
constexpr int kPacketNames[2] = {0, 806};      // card record, inputs A and B
constexpr int kStreamNames[2] = {46, 852};     // card record, nine names of inputs A and B
constexpr int kSourceWord = 108;               // extended record, + 28 per input
constexpr std::size_t kStreamNamesCd = 305389; // extended record, + 194 per input (C = 2, D = 3)
constexpr int kPacketNameSize = 21;

uint16_t* IdField(int n, bool on) {
    uint8_t* at =
        n < 2 ? Card(currentUnit, currentSlot).bytes() + kRecordIds[n] : Ext() + kExtendedIds[n - 2];
    return reinterpret_cast<uint16_t*>(at + (on ? 2 : 0));
}
char* PacketName(int n) {
    return n < 2 ? reinterpret_cast<char*>(Card(currentUnit, currentSlot).bytes() + kPacketNames[n])
                 : reinterpret_cast<char*>(Ext() + ExtInputEntryNameOffset(n));
}
char* StreamName(int n, int k) {
    uint8_t* base = n < 2 ? Card(currentUnit, currentSlot).bytes() + kStreamNames[n]
                          : Ext() + kStreamNamesCd + 194 * std::size_t(n);
    return reinterpret_cast<char*>(base + 21 * k);
}
QString EntryText(const UnitProgramEntry& e, int at, int size) {
    const char* p = reinterpret_cast<const char*>(e.bytes + at);
    return platform::FromCp1252(p, qsizetype(qstrnlen(p, size_t(size))));
}
bool DigitalEntry(const UnitProgramEntry* e) {
    return e && (e->bytes[1] == 1 || e->bytes[1] == 2);
}

} // namespace

Karte_Quad_TC_Input_4::Karte_Quad_TC_Input_4(QWidget* parent) : DecoderInputPage(259, parent) {
    inputs_ = 4;
    auto* layout = new QGridLayout(this);
    // Which of the unit's satellite inputs feeds each card input.
    auto* selection = new QGroupBox(QStringLiteral("Selection of the card inputs"), this);
    auto* selectionRow = new QHBoxLayout(selection);
    layout->addWidget(selection, 0, 0, 1, 2);
    static const InputIds kIds[4] = {
        {2096, 1300, 1301, 1690, 1211, 1226, 1228, 1214, 1215, 1761, 1760, 1759, 1765},
        {2097, 1302, 1303, 1691, 1212, 1227, 1229, 1216, 1217, 1764, 1763, 1762, 1714},
        {2099, 1304, 1305, 1692, 1222, 1230, 1231, 1223, 1224, 1768, 1767, 1766, 1715},
        {2098, 1306, 1307, 1693, 1225, 1233, 1234, 1232, 1235, 1771, 1770, 1769, 1716}};
    static const int kSources[4] = {1218, 1219, 1220, 1221};
    static const int kPackets[4] = {1236, 1237, 1238, 1239};
    for (int i = 0; i < 4; ++i) {
        DecoderInputControls& c = in_[i];
        c.source = Numbered(new QComboBox(selection), kSources[i]);
        c.source->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c.source->setMinimumContentsLength(12);
        selectionRow->addWidget(LabelFor(QStringLiteral("In%1:").arg(i + 1), c.source, selection));
        selectionRow->addWidget(c.source, 1);
        layout->addWidget(buildInput(i, kIds[i], 140,
                                     [&](const AddRow& add) {
                                         c.packet = Numbered(new QComboBox(c.group), kPackets[i]);
                                         c.packet->setMinimumContentsLength(16);
                                         add(QStringLiteral("Program packet:"), c.packet);
                                     }),
                          1 + i / 2, i % 2);
        connect(c.frontend, &QCheckBox::clicked, this, [this, i] { ConfirmDeleteInputFilters(i); });
        connect(c.source, qOverload<int>(&QComboBox::activated), this, &Karte_Quad_TC_Input_4::sourceChanged);
        connect(c.packet, qOverload<int>(&QComboBox::activated), this, [this, i] { ApplyProgramPacket(i); });
    }
}

void Karte_Quad_TC_Input_4::OnInitPage() {
    const BaseUnitRecord& u = Unit(currentUnit);
    for (int i = 0; i < 4; ++i) {
        in_[i].source->clear();
        in_[i].source->addItem(QStringLiteral("open"));
        sourceTable_[i].assign(1, 0);
    }
    for (int k = 0; k < 16; ++k) {
        const SatInputEntry& e = u.satInputs[k];
        const QString name = platform::FieldText(e.satelliteName, sizeof e.satelliteName);
        if (name.isEmpty() || name == QLatin1String("open")) continue;
        bool repeated = false;
        for (int j = 2; k >= 3 && j < k && j <= 9; ++j)
            if (platform::FieldText(u.satInputs[j].satelliteName, sizeof e.satelliteName) == name &&
                u.satInputs[j].polarisation == e.polarisation)
                repeated = true;
        if (repeated) continue;
        const QString text = quad_inputs::SatInputText(e);
        for (int i = 0; i < 4; ++i) {
            if (i >= 2 && !(u.unitOptionFlags & 0x02) && k > 7) continue;
            in_[i].source->addItem(text);
            sourceTable_[i].push_back(k + 1);
        }
    }
    FillProgramPacketCombos();
    for (int i = 0; i < 4; ++i) {
        FillCardInputCombo(in_[i].rfInput);
        FillCodeRateCombo(in_[i].viterbi, 1);
        FillSearchModeCombo(in_[i].searchMode);
    }
}

int Karte_Quad_TC_Input_4::sourceOf(int n) const {
    return Word(Ext() + kSourceWord + 28 * n);
}

void Karte_Quad_TC_Input_4::FillProgramPacketCombos() {
    QComboBox* combos[4] = {in_[0].packet, in_[1].packet, in_[2].packet, in_[3].packet};
    quad_inputs::FillProgramPacketCombos(combos, 4, Ext());
}

void Karte_Quad_TC_Input_4::OnSetActive() {
    UpdateIdFormatButtons(this);
    for (int n = 0; n < 4; ++n) {
        DecoderInputControls& c = in_[n];
        showIds(n, *IdField(n, false), *IdField(n, true));
        const int source = sourceOf(n);
        int index = 0;
        for (std::size_t k = 0; k < sourceTable_[n].size(); ++k)
            if (sourceTable_[n][k] == source) index = int(k);
        c.source->setCurrentIndex(index);
        quad_inputs::SelectProgramPacket(c.packet, platform::FieldText(PacketName(n), kPacketNameSize));
        c.frequency->setText(GetChannelFrequencyText(n));
        const uint16_t flags = Word(Ext() + ExtInputFlagsWord(n));
        c.rfInput->setCurrentIndex((flags >> 8) & 3);
        c.searchMode->setCurrentIndex((flags >> 2) & 3);
        c.symbolRate->setText(FormatInputSymbolRate(n, 0));
        c.viterbi->setCurrentIndex(0);
        const bool on = flags & 1;
        c.frontend->setChecked(on);
        for (QWidget* w : {static_cast<QWidget*>(c.packet), static_cast<QWidget*>(c.frequency),
                           static_cast<QWidget*>(c.rfInput), static_cast<QWidget*>(c.searchMode),
                           static_cast<QWidget*>(c.symbolRate), static_cast<QWidget*>(c.quality)})
            w->setEnabled(on);
        for (QWidget* w : {static_cast<QWidget*>(c.tsId), static_cast<QWidget*>(c.onId),
                           static_cast<QWidget*>(c.idFormat), static_cast<QWidget*>(c.viterbi)})
            w->setEnabled(false);
    }
    ShowInputStatus();
}

int Karte_Quad_TC_Input_4::OnKillActive() {
    uint16_t ids[4][2];
    for (int n = 0; n < 4; ++n) {
        ids[n][0] = *IdField(n, false);
        ids[n][1] = *IdField(n, true);
        if (!storeIds(n, ids[n][0], ids[n][1])) return 0;
    }
    uint8_t* card = Card(currentUnit, currentSlot).bytes();
    for (int n = 0; n < 4; ++n) {
        DecoderInputControls& c = in_[n];
        const int index = c.source->currentIndex();
        const int source =
            index >= 0 && index < int(sourceTable_[n].size()) ? sourceTable_[n][size_t(index)] : 0;
        SetWord(Ext() + kSourceWord + 28 * n, uint16_t(source));
        if (n < 2) card[kSatelliteIndex[n]] = uint8_t(source - 1);
        *IdField(n, false) = ids[n][0];
        *IdField(n, true) = ids[n][1];
        if (n >= 2) {
            SetWord(Ext() + kExtendedIdCopies[n - 2], ids[n][0]);
            SetWord(Ext() + kExtendedIdCopies[n - 2] + 2, ids[n][1]);
        }
        const QString packet = c.packet->currentText();
        if (!packet.startsWith(QLatin1Char('?')))
            platform::SetFieldText(PacketName(n), kPacketNameSize, platform::ToCp1252(packet.left(20)));
        StoreFrequencyText(c.frequency->text(), n);
        const uint16_t flags =
            uint16_t(std::max(0, c.rfInput->currentIndex()) * 256 +
                     std::max(0, c.searchMode->currentIndex()) * 4 + (c.frontend->isChecked() ? 1 : 0));
        SetWord(Ext() + ExtInputFlagsWord(n), flags);
        QString rate = c.symbolRate->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, n, 0);
        if (n < 2) StoreCodeRateFromCombo(c.viterbi, n);
    }
    return 1;
}

void Karte_Quad_TC_Input_4::ShowInputStatus() {
    showStatus(4);
}

void Karte_Quad_TC_Input_4::sourceChanged() {
    if (!OnKillActive()) return;
    FillProgramPacketCombos();
    OnSetActive();
}

void Karte_Quad_TC_Input_4::ApplyProgramPacket(int n) {
    DecoderInputControls& c = in_[n];
    const QString name = c.packet->currentText();
    if (c.packet->count() == 0 || (name.startsWith(QLatin1Char('?')) && name.endsWith(QLatin1Char('?'))))
        return;
    const UnitProgramList& list = unitProgramLists[currentUnit];
    const UnitProgramEntry* packet = nullptr;
    for (int k = 0; k < list.count && k < kMaxUnitPrograms && !packet; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!DigitalEntry(e) || EntryText(*e, 2, kPacketNameSize) != name) continue;
        for (int i = 0; i < 4; ++i)
            if (e->bytes[0] + 1 == (Ext()[kSourceWord + 28 * i] & 0x1F)) packet = e;
    }
    if (!packet) return;
    const int sourceIndex = c.source->currentIndex();
    for (int i = 3; i >= 0; --i) {
        const int index = in_[i].source->currentIndex();
        if (index >= 0 && index < int(sourceTable_[i].size()) &&
            sourceTable_[i][size_t(index)] == packet->bytes[0] + 1) {
            c.rfInput->setCurrentIndex(i);
            break;
        }
    }
    (void)sourceIndex;
    const uint16_t ts = uint16_t(platform::AtoiC(EntryText(*packet, 244, 6).toStdString()));
    const uint16_t on = uint16_t(platform::AtoiC(EntryText(*packet, 250, 6).toStdString()));
    showIds(n, ts, on);
    c.frequency->setText(EntryText(*packet, 24, 5));
    c.searchMode->setCurrentIndex(packet->bytes[1]);
    QString rate = QString::fromStdString(platform::FormatC(
        "%.2f", double(platform::AtoiC(EntryText(*packet, 233, 5).toStdString())) / 1000.0));
    rate.replace(QLatin1Char('.'), QLatin1Char(','));
    c.symbolRate->setText(rate);
    for (int k = 0; k < 9; ++k) {
        std::memset(StreamName(n, k), 0, 21);
        const char* from = reinterpret_cast<const char*>(packet->bytes + 44 + 21 * k);
        std::memcpy(StreamName(n, k), from, qstrnlen(from, 20));
    }
}

void Karte_Quad_TC_Input_4::ConfirmDeleteInputFilters(int n) {
    if (!in_[n].frontend->isChecked() &&
        !cards::ConfirmDeleteInputFilters(n, 4, platform::MB_ICONINFORMATION)) {
        in_[n].frontend->setChecked(true);
        return;
    }
    if (OnKillActive()) OnSetActive();
}
