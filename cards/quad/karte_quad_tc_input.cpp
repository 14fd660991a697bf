/*
 * Moves the receiving parameters of two or four card inputs between the project's records and the
 * controls. The shared base class builds one group per input from a field table; two flag fields
 * pass through the table's binder, the other values through showInput and storeInput. The derived
 * pages fill the lists in OnInitPage, load the controls in OnSetActive and store them in
 * OnKillActive, which reads all identities first so that a bad number leaves the records
 * unchanged. Several handlers run OnKillActive and then OnSetActive, to store a change and redraw
 * what depends on it.
 */
#include "cards/quad/karte_quad_tc_input.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "cards/filter_list_helpers.h"
#include "cards/quad/quad_sf_fields.h"
#include "cards/quad/satellite_input_lists.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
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

// Reads the text in the base the field is shown in, hexadecimal or decimal. On failure the value
// is left as it was, which storeIds relies on.
bool ScanId(const QLineEdit* edit, uint16_t& value) {
    const QByteArray text = edit->text().toLatin1();
    unsigned short parsed = 0;
    if (!platform::ScanC16(std::string_view(text.constData(), size_t(text.size())),
                           cards::IdFieldHex(edit) ? 16 : 10, parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

void DecoderInputPage::checkSignalQuality(int i) {
    // Set by the dialog; the status is requested only if it comes back true.
    bool refresh = false;
    cards::OpenSignalQualityDialog(this, i, &refresh);
    if (refresh) Raise(kRefreshStatus);
}

void DecoderInputPage::showIds(int i, uint16_t ts, uint16_t on) {
    cards::ShowIdField(in_[i].tsId, ts);
    cards::ShowIdField(in_[i].onId, on);
}

// Works on copies, so that both values change or neither does: a good TS-ID beside an unreadable
// ON-ID leaves both as they were.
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

// Inputs whose status has not been read yet keep the text their label has. The mask 0xF2 drops
// bits 0, 2 and 3 of the status byte before it is turned into text.
void DecoderInputPage::showStatus(int inputs) {
    for (int i = 0; i < inputs; ++i)
        if (status::IsRead(currentUnit, currentSlot, i))
            ShowStatusText(
                uint8_t(status::StatusBytes(currentUnit)[status::StatusByte(currentSlot, i)] & 0xF2),
                in_[i].status);
}

cards::Records DecoderInputPage::records() {
    return cards::Records(Card(currentUnit, currentSlot), Extended(currentUnit, currentSlot));
}

// Loads input i from the records and then enables its controls by the stored frontend bit, not by
// the check box. A change of the box therefore has to be stored before this call shows its effect.
void DecoderInputPage::showInput(int i) {
    DecoderInputControls& c = in_[i];
    const uint8_t* ids = quad_inputs::ExpectedIdsField(i);
    showIds(i, Word(ids), Word(ids + 2));
    c.frequency->setText(GetChannelFrequencyText(i));
    binders_[i]->Show(records());
    // Bit 0 of the word is the frontend switch and, on the four-input page, bits 8 and 9 are the
    // RF input: 0x0201 means frontend on and list index 2.
    const uint16_t flags = Word(Ext() + ExtInputFlagsWord(i));
    if (inputs_ == 2)
        SelectInputCombo(c.rfInput, i);
    else
        c.rfInput->setCurrentIndex((flags >> 8) & 3);
    c.symbolRate->setText(FormatInputSymbolRate(i, 0));
    // The code rate is not read from the record: the list stands at its first entry and is
    // disabled below, so storeInput writes that entry's rate.
    c.viterbi->setCurrentIndex(0);
    // The packet list is null on the two-input page, hence the test in the loop.
    const bool on = flags & 1;
    for (QWidget* w : {static_cast<QWidget*>(c.packet), static_cast<QWidget*>(c.frequency),
                       static_cast<QWidget*>(c.rfInput), static_cast<QWidget*>(c.searchMode),
                       static_cast<QWidget*>(c.symbolRate), static_cast<QWidget*>(c.quality)})
        if (w) w->setEnabled(on);
    // These stay disabled whatever the frontend does; storeIds still reads the identities back
    // from their texts.
    for (QWidget* w : {static_cast<QWidget*>(c.tsId), static_cast<QWidget*>(c.onId),
                       static_cast<QWidget*>(c.idFormat), static_cast<QWidget*>(c.viterbi)})
        w->setEnabled(false);
}

// Writes input i to the records, with identities that have already been checked by storeIds. It
// cannot refuse anything, so callers check all inputs before the first call. ExtInput counts from
// 1, so input C (i = 2) uses entry 3.
void DecoderInputPage::storeInput(int i, uint16_t ts, uint16_t on) {
    DecoderInputControls& c = in_[i];
    uint8_t* ids = quad_inputs::ExpectedIdsField(i);
    SetWord(ids, ts);
    SetWord(ids + 2, on);
    // Inputs C and D keep a second copy in the extended header.
    if (i >= 2) {
        // Input C has its copy at bytes 56 and 58, input D at 64 and 66.
        SetWord(Ext() + 56 + 8 * (i - 2), ts);
        SetWord(Ext() + 58 + 8 * (i - 2), on);
    }
    StoreFrequencyText(c.frequency->text(), i);
    // The flags word holds only what the page sets: the table's bits and the
    // RF input of the four-input page.
    const uint16_t rf = uint16_t(inputs_ == 2 ? 0 : std::max(0, c.rfInput->currentIndex()) * 256);
    // This replaces the whole word, so it has to come before the binder's Store, which puts the
    // search mode and frontend bits back. In the other order both would be lost. RF index 2 gives
    // 0x0200 here.
    SetWord(Ext() + ExtInputFlagsWord(i), rf);
    binders_[i]->Store(records());
    if (inputs_ == 2) StoreInputCombo(c.rfInput, i);
    // Normalised in a copy; the text in the control stays as typed.
    QString rate = c.symbolRate->text();
    NormaliseSymbolRateText(rate);
    StoreInputSymbolRate(rate, i, 0);
    // Inputs C and D keep their code rate in the extended input table.
    if (i < 2)
        StoreCodeRateFromCombo(c.viterbi, i);
    else
        ExtInput(Extended(currentUnit, currentSlot), i + 1).codeRate =
            CodeRateFromIndex(c.viterbi->currentIndex());
}

// Creates the group of input i and hands it back for the caller to place. It also fills in_[i], so
// it has to run before any show or store of that input.
QGroupBox* DecoderInputPage::buildInput(int i, const InputIds& n, int statusWidth, int packet,
                                        cards::ControlKind packetKind) {
    using cards::Codec;
    using cards::ControlKind;
    using cards::Record;
    DecoderInputControls& c = in_[i];
    c.group = Numbered(new QGroupBox(QStringLiteral("Input %1").arg(QChar('A' + i)), this), n.group);
    // The search mode and the frontend switch are bits of the input's flags
    // word; the other values go through the hand-written show and store.
    const int flags = int(ExtInputFlagsWord(i));
    cards::FieldBinding search{n.search, ControlKind::Combo, "Search mode:", flags, -1, Codec::BitField, 2,
                               2};
    cards::FieldBinding frontend{n.frontend, ControlKind::Check, "Frontend active", flags, -1, Codec::Bit};
    search.record = frontend.record = Record::Extended;
    // Both bindings work on the 16-bit word that showInput and storeInput access with Word and
    // SetWord.
    search.size = frontend.size = 2;
    // The order of the rows is the order in the grid: the TS-ID and ON-ID have to stay in rows 1
    // and 2, because the format button is placed beside them by fixed numbers. An offset of -1
    // marks a value without a place in the record for the binder.
    tables_[i] = {
        {packet, packetKind, "Program packet:", -1, -1, Codec::Text},
        {n.ts, ControlKind::Edit, "TS-ID:", -1, -1, Codec::StreamId},
        {n.on, ControlKind::Edit, "ON-ID:", -1, -1, Codec::StreamId},
        {n.frequency, ControlKind::Edit, "SAT-Frequency:", -1, -1, Codec::Text, 0, 1, 4, 0, false, 5, "MHz"},
        {n.rfInput, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
        search,
        {n.rate, ControlKind::Edit, "Symbol rate:", -1, -1, Codec::Text, 0, 1, 4, 0, false, 5, "MS/s"},
        {n.viterbi, ControlKind::Combo, "Viterbi rate:", -1, -1, Codec::ListIndex},
        frontend,
    };
    // The table is a member declared before the binders, so it outlives the binder made from it.
    cards::FieldBinder& binder = binders_[i].emplace(tables_[i], 0);
    auto* g = new QGridLayout(c.group);
    int row = binder.Build(c.group, g);
    // The cast is unchecked: the pointer's type has to match the kind in the table row, such as
    // QLineEdit for Edit and QComboBox for Combo.
    const auto control = [&binder]<typename W>(W*& w, int number) {
        w = static_cast<W*>(binder.Control(number));
    };
    // One of the two pointers stays null, depending on the page.
    if (packetKind == ControlKind::Static)
        control(c.packetName, packet);
    else
        control(c.packet, packet);
    control(c.tsId, n.ts);
    control(c.onId, n.on);
    control(c.frequency, n.frequency);
    control(c.rfInput, n.rfInput);
    control(c.searchMode, n.search);
    control(c.symbolRate, n.rate);
    control(c.viterbi, n.viterbi);
    control(c.frontend, n.frontend);
    c.idFormat = Numbered(new QPushButton(c.group), n.format);
    c.idFormat->setAutoDefault(false);
    g->addWidget(c.idFormat, 1, 2, 2, 1);
    auto* lock = Numbered(new QCheckBox(QStringLiteral("Lock on TS-/ ON-ID"), c.group), n.lock);
    lock->hide();
    c.quality = Numbered(new QPushButton(QStringLiteral("Check signal quality"), c.group), n.quality);
    c.quality->setAutoDefault(false);
    g->addWidget(c.quality, row++, 0, 1, 3);
    c.status = Numbered(new CLabel(c.group), n.status);
    c.status->setMinimumWidth(statusWidth);
    AddLabelledRow(g, row++, QStringLiteral("Status:"), c.status, c.group);
    g->setRowStretch(row, 1);
    connect(c.quality, &QPushButton::clicked, this, [this, i] { checkSignalQuality(i); });
    return c.group;
}

Karte_Quad_TC_Input::Karte_Quad_TC_Input(QWidget* parent) : DecoderInputPage(272, parent) {
    auto* layout = new QHBoxLayout(this);
    // The numbers stand in the order of the members of InputIds.
    static const InputIds kIds[2] = {
        {2096, 1300, 1301, 1690, 1211, 1226, 1228, 1214, 1215, 1761, 1760, 1759, 1765},
        {2097, 1302, 1303, 1691, 1212, 1227, 1229, 1216, 1217, 1764, 1763, 1762, 1714}};
    static const int kNames[2] = {1210, 1213};
    for (int i = 0; i < 2; ++i) {
        DecoderInputControls& c = in_[i];
        layout->addWidget(buildInput(i, kIds[i], 160, kNames[i], cards::ControlKind::Static));
        // The signal clicked comes from the user's action alone, so setting the box while the page
        // is shown does not call the handler again.
        connect(c.frontend, &QCheckBox::clicked, this, &Karte_Quad_TC_Input::frontendClicked);
    }
}

// The lists have to be filled before OnSetActive, which selects entries in them by index.
void Karte_Quad_TC_Input::OnInitPage() {
    for (int i = 0; i < 2; ++i) {
        FillCardInputCombo(in_[i].rfInput);
        FillCodeRateCombo(in_[i].viterbi, 1);
        FillSearchModeCombo(in_[i].searchMode);
    }
}

void Karte_Quad_TC_Input::OnSetActive() {
    UpdateIdFormatButtons(this);
    for (int i = 0; i < 2; ++i) {
        const char* name = quad_inputs::PacketNameField(i);
        // The length is limited to 21 because a name that fills its field has no terminating zero.
        in_[i].packetName->setText(QString::fromLatin1(name, int(qstrnlen(name, 21))));
        showInput(i);
    }
    ShowInputStatus();
}

// Runs in two passes: the first reads the identities of both inputs and returns 0 at the first bad
// number, the second stores. A bad number in input B thus also keeps input A from being stored.
int Karte_Quad_TC_Input::OnKillActive() {
    uint16_t ids[2][2];
    for (int i = 0; i < 2; ++i) {
        const uint8_t* at = quad_inputs::ExpectedIdsField(i);
        ids[i][0] = Word(at);
        ids[i][1] = Word(at + 2);
        if (!storeIds(i, ids[i][0], ids[i][1])) return 0;
    }
    for (int i = 0; i < 2; ++i)
        storeInput(i, ids[i][0], ids[i][1]);
    return 1;
}

void Karte_Quad_TC_Input::ShowInputStatus() {
    showStatus(2);
}

// Stores first, because OnSetActive enables the controls by the stored bit. With an unreadable
// identity neither step is done.
void Karte_Quad_TC_Input::frontendClicked() {
    if (OnKillActive()) OnSetActive();
}

namespace {

constexpr int kSatelliteIndex[2] = {38, 850}; // card record, inputs A and B
constexpr int kSourceWord = 108;              // extended record, + 28 per input
constexpr int kPacketNameSize = 21;

} // namespace

Karte_Quad_TC_Input_4::Karte_Quad_TC_Input_4(QWidget* parent) : DecoderInputPage(259, parent) {
    // Makes showInput and storeInput keep the RF input in the flags word instead of the card
    // record.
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
        // Two groups to a row below the source selection: input C (i = 2) goes to row 2, column 0.
        layout->addWidget(buildInput(i, kIds[i], 140, kPackets[i], cards::ControlKind::Combo), 1 + i / 2,
                          i % 2);
        c.packet->setMinimumContentsLength(16);
        connect(c.frontend, &QCheckBox::clicked, this, [this, i] { ConfirmDeleteInputFilters(i); });
        // The signal activated is not sent when code selects an entry, so OnSetActive can set the
        // list without calling sourceChanged again.
        connect(c.source, qOverload<int>(&QComboBox::activated), this, &Karte_Quad_TC_Input_4::sourceChanged);
        connect(c.packet, qOverload<int>(&QComboBox::activated), this, [this, i] { ApplyProgramPacket(i); });
    }
}

void Karte_Quad_TC_Input_4::OnInitPage() {
    QComboBox* sources[4] = {in_[0].source, in_[1].source, in_[2].source, in_[3].source};
    // Fills each list together with its table, which translates a list index into the stored
    // source number.
    quad_inputs::FillSatInputCombos(sources, sourceTable_, 4, true);
    FillProgramPacketCombos();
    for (int i = 0; i < 4; ++i) {
        FillCardInputCombo(in_[i].rfInput);
        FillCodeRateCombo(in_[i].viterbi, 1);
        FillSearchModeCombo(in_[i].searchMode);
    }
}

// The source words lie 28 bytes apart: 108, 136, 164 and 192 for inputs A to D.
int Karte_Quad_TC_Input_4::sourceOf(int n) const {
    return Word(Ext() + kSourceWord + 28 * n);
}

void Karte_Quad_TC_Input_4::FillProgramPacketCombos() {
    QComboBox* combos[4] = {in_[0].packet, in_[1].packet, in_[2].packet, in_[3].packet};
    // The lists are made from the extended record, so a newly chosen source has to be stored
    // before they are filled again.
    quad_inputs::FillProgramPacketCombos(combos, 4, Ext());
}

void Karte_Quad_TC_Input_4::OnSetActive() {
    UpdateIdFormatButtons(this);
    for (int n = 0; n < 4; ++n) {
        DecoderInputControls& c = in_[n];
        const int source = sourceOf(n);
        // A stored source that is not in the table shows as the first entry.
        int index = 0;
        for (std::size_t k = 0; k < sourceTable_[n].size(); ++k)
            if (sourceTable_[n][k] == source) index = int(k);
        c.source->setCurrentIndex(index);
        quad_inputs::SelectProgramPacket(
            c.packet, platform::FieldText(quad_inputs::PacketNameField(n), kPacketNameSize));
        showInput(n);
    }
    ShowInputStatus();
}

// Reads the identities of all four inputs before it writes anything, so returning 0 leaves the
// records untouched.
int Karte_Quad_TC_Input_4::OnKillActive() {
    uint16_t ids[4][2];
    for (int n = 0; n < 4; ++n) {
        const uint8_t* at = quad_inputs::ExpectedIdsField(n);
        ids[n][0] = Word(at);
        ids[n][1] = Word(at + 2);
        if (!storeIds(n, ids[n][0], ids[n][1])) return 0;
    }
    uint8_t* card = Card(currentUnit, currentSlot).bytes();
    for (int n = 0; n < 4; ++n) {
        DecoderInputControls& c = in_[n];
        const int source = quad_inputs::ChosenSatInput(c.source, sourceTable_[n]);
        SetWord(Ext() + kSourceWord + 28 * n, uint16_t(source));
        // The card record keeps the source counted from 0 and for inputs A and B only: source 3 is
        // stored as 2, source 0 (open) as 0xFF.
        if (n < 2) card[kSatelliteIndex[n]] = uint8_t(source - 1);
        quad_inputs::StoreProgramPacket(c.packet, quad_inputs::PacketNameField(n));
        storeInput(n, ids[n][0], ids[n][1]);
    }
    return 1;
}

void Karte_Quad_TC_Input_4::ShowInputStatus() {
    showStatus(4);
}

// The order matters: the choice goes into the record, the packet lists are rebuilt from it, and
// OnSetActive then selects the stored packets in the new lists.
void Karte_Quad_TC_Input_4::sourceChanged() {
    if (!OnKillActive()) return;
    FillProgramPacketCombos();
    OnSetActive();
}

void Karte_Quad_TC_Input_4::ApplyProgramPacket(int n) {
    DecoderInputControls& c = in_[n];
    // Taken from the lists as they stand now, not from the record.
    int sources[4];
    for (int i = 0; i < 4; ++i)
        sources[i] = quad_inputs::ChosenSatInput(in_[i].source, sourceTable_[i]);
    quad_inputs::ApplyProgramPacket(
        n, {c.packet, c.rfInput, c.tsId, c.onId, c.frequency, c.searchMode, c.symbolRate}, sources, Ext());
}

// The box has already changed when clicked arrives, so an unticked box means the user has just
// switched the frontend off. Switching it on asks nothing.
void Karte_Quad_TC_Input_4::ConfirmDeleteInputFilters(int n) {
    if (!in_[n].frontend->isChecked() &&
        !cards::ConfirmDeleteInputFilters(n, 4, platform::MB_ICONINFORMATION)) {
        // Refused: the tick is put back. This sends no clicked signal, so the question does not
        // come up again, and nothing is stored.
        in_[n].frontend->setChecked(true);
        return;
    }
    if (OnKillActive()) OnSetActive();
}
