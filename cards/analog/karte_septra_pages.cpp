/*
 * Builds the two pages of a card with tuners A and B and several FM outputs, and the dialog with
 * the RDS and PID options of one output. The pages mainly create controls and fill their lists;
 * buttons such as channel search and error info only raise a flag for other code to act on. The
 * options dialog works directly on the record of the card chosen by currentUnit and currentSlot:
 * it loads its controls from there and writes back only on OK. The RDS button looks at the same
 * option bytes, so it follows what that dialog has stored.
 */
#include "cards/analog/karte_septra_pages.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/fm_output_common.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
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

// Control numbers of tuner A and tuner B.
struct Pair {
    int a, b;
    // Tuner 0 is A and any other value is B, so {1688, 1689} gives 1688 for tuner A and 1689 for
    // tuner B.
    int of(int tuner) const { return tuner ? b : a; }
};

template <typename W> W* Make(QWidget* parent, Pair ids, int tuner) {
    return Numbered(new W(parent), ids.of(tuner));
}

QLabel* Text(QWidget* parent, const QString& text, Pair ids, int tuner) {
    return Numbered(new QLabel(text, parent), ids.of(tuner));
}

QPushButton* Button(QWidget* parent, const QString& text, int id) {
    auto* b = Numbered(new QPushButton(text, parent), id);
    // Push buttons inside a QDialog are auto-default, so without this the Enter key in an edit
    // field could press one of them.
    b->setAutoDefault(false);
    b->setAccessibleName(AccessibleText(text));
    return b;
}

// The status group of one tuner: code, state and the "Error info" button.
QGroupBox* StatusGroup(QWidget* parent, int tuner, septra::TunerStatus& s) {
    auto* group =
        new QGroupBox(tuner ? QStringLiteral("Status tuner B") : QStringLiteral("Status tuner A"), parent);
    auto* grid = new QGridLayout(group);
    // Both pages build this group with the same control numbers, so a number identifies a control
    // only within its own page.
    s.code = Make<QLineEdit>(group, {1710, 1284}, tuner);
    s.state = Make<QLineEdit>(group, {1713, 1712}, tuner);
    s.code->setReadOnly(true);
    s.state->setReadOnly(true);
    s.code->setMaximumWidth(50);
    s.state->setAccessibleName(tuner ? QStringLiteral("State B") : QStringLiteral("State A"));
    s.errorInfo = Button(group, QStringLiteral("Error info"), tuner ? 1637 : 1636);
    AddLabelledRow(grid, 0, QStringLiteral("Error code:"), s.code, group);
    grid->addWidget(s.state, 0, 2);
    grid->addWidget(s.errorInfo, 0, 3);
    grid->setColumnStretch(2, 1);
    return group;
}

QLineEdit* HexEdit(QWidget* parent, int id) {
    auto* e = Numbered(new QLineEdit(parent), id);
    // Four digits hold any 16-bit value; the narrower range of a PID is applied later, in
    // StorePid.
    e->setMaxLength(4);
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    return e;
}

// Each output has five bytes from 1082 on, so output 2 starts at 1092. Byte 0 holds the flags,
// bytes 1 and 2 the audio PID, bytes 3 and 4 the PCR PID. The pointer leads into the record
// itself: writing through it changes the record at once, and the index is not checked here.
uint8_t* Options(int output) {
    return Card(currentUnit, currentSlot).bytes() + 1082 + 5 * output;
}

// The RDS PIDs lie apart from the other options, two bytes per output: output 0 at 1163, output 3
// at 1169.
uint8_t* RdsPid(int output) {
    return Card(currentUnit, currentSlot).bytes() + 1163 + 2 * output;
}

// The high byte comes first, so the bytes 0x01 and 0x2C give 0x012C. Nothing is masked here: bits
// above the 13 of a PID are shown if the record contains them.
QString PidText(const uint8_t* highFirst) {
    return FormatHex4(unsigned(highFirst[0] << 8 | highFirst[1]));
}

// A PID has 13 bits, so the upper three are dropped without a message: 0x2100 is stored as 0x01,
// 0x00 and reads back as 0x0100.
void StorePid(uint8_t* highFirst, uint16_t pid) {
    highFirst[0] = uint8_t((pid >> 8) & 0x1F);
    highFirst[1] = uint8_t(pid);
}

} // namespace

// ---------------------------------------------------------------- page 220

Karte_Septra_Page::Karte_Septra_Page(QWidget* parent) : cards::CardPage(220, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    for (int t = 0; t < 2; ++t) {
        Tuner& u = tuners[size_t(t)];
        auto* group = new QGroupBox(t ? QStringLiteral("Tuner B") : QStringLiteral("Tuner A"), this);
        auto* grid = new QGridLayout(group);
        u.packet = Make<QLineEdit>(group, {1688, 1689}, t);
        u.packet->setMaxLength(20);
        u.packetText = Text(group, QString(), {1210, 1213}, t);
        u.firstLabel = Text(group, QStringLiteral("Input:"), {1106, 1751}, t);
        u.satFrequency = Make<QLineEdit>(group, {1211, 1212}, t);
        u.satFrequency->setMaxLength(5);
        u.mhz = Text(group, QStringLiteral("MHz"), {1140, 1792}, t);
        u.channel = Make<QComboBox>(group, {1042, 1043}, t);
        u.channelFrequency = Make<QLineEdit>(group, {1036, 1037}, t);
        u.channelFrequency->setMaxLength(5);
        u.secondLabel = Text(group, QStringLiteral("Input:"), {1791, 1793}, t);
        u.input = Make<QComboBox>(group, {1226, 1227}, t);
        u.symbolRateK = Make<QLineEdit>(group, {1563, 1565}, t);
        u.symbolRateK->setMaxLength(4);
        u.kss = Text(group, QStringLiteral("kS/s"), {1564, 1566}, t);
        u.thirdLabel = Text(group, QStringLiteral("Symbol rate:"), {1684, 1794}, t);
        u.modulation = Make<QComboBox>(group, {1508, 1509}, t);
        u.symbolRateM = Make<QLineEdit>(group, {1214, 1216}, t);
        u.symbolRateM->setMaxLength(6);
        u.mss = Text(group, QStringLiteral("MS/s"), {1685, 1795}, t);
        u.viterbiLabel = Text(group, QStringLiteral("Viterbi rate:"), {1686, 1796}, t);
        u.viterbi = Make<QComboBox>(group, {1215, 1217}, t);
        u.quality = Button(
            group, t ? QStringLiteral("&Check signal quality") : QStringLiteral("Check &signal quality"),
            t ? 1716 : 1715);
        for (QLineEdit* e : {u.satFrequency, u.channelFrequency, u.symbolRateK, u.symbolRateM})
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000,000")) + 12);
        const QString tunerName = t ? QStringLiteral(" B") : QStringLiteral(" A");
        u.packet->setAccessibleName(QStringLiteral("Program packet") + tunerName);
        u.satFrequency->setAccessibleName(QStringLiteral("SAT-Frequency") + tunerName);
        u.channel->setAccessibleName(QStringLiteral("Input channel") + tunerName);
        u.channelFrequency->setAccessibleName(QStringLiteral("Input channel frequency") + tunerName);
        u.input->setAccessibleName(QStringLiteral("Input") + tunerName);
        u.symbolRateK->setAccessibleName(QStringLiteral("Symbol rate kS/s") + tunerName);
        u.symbolRateM->setAccessibleName(QStringLiteral("Symbol rate MS/s") + tunerName);
        u.modulation->setAccessibleName(QStringLiteral("Modulation") + tunerName);
        u.viterbi->setAccessibleName(QStringLiteral("Viterbi rate") + tunerName);

        int row = 0;
        grid->addWidget(new QLabel(QStringLiteral("Program packet:"), group), row, 0);
        grid->addWidget(u.packet, row, 1, 1, 3);
        grid->addWidget(u.packetText, row++, 1, 1, 3);
        grid->addWidget(u.firstLabel, row, 0);
        // Several controls share cells because they are alternatives: the packet edit and its
        // text, the satellite frequency and the channel with its frequency, the input and the kS/s
        // rate, the modulation and the MS/s rate. Only one of each may be visible at a time, or
        // they cover one another. The row counter moves on with the last control of a row.
        grid->addWidget(u.satFrequency, row, 1, 1, 2);
        grid->addWidget(u.channel, row, 1);
        grid->addWidget(u.channelFrequency, row, 2);
        grid->addWidget(u.mhz, row++, 3);
        grid->addWidget(u.secondLabel, row, 0);
        grid->addWidget(u.input, row, 1, 1, 2);
        grid->addWidget(u.symbolRateK, row, 1);
        grid->addWidget(u.kss, row++, 2);
        grid->addWidget(u.thirdLabel, row, 0);
        grid->addWidget(u.modulation, row, 1, 1, 2);
        grid->addWidget(u.symbolRateM, row, 1);
        grid->addWidget(u.mss, row++, 2);
        grid->addWidget(u.viterbiLabel, row, 0);
        grid->addWidget(u.viterbi, row++, 1, 1, 2);
        grid->addWidget(u.quality, row++, 0, 1, 4);
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(1, 1);
        columns->addWidget(group);

        // The signal activated comes only from a choice by the user, so setting the index from
        // code does not overwrite the frequency. The tuner index is captured by value, as the loop
        // variable is gone when the signal arrives.
        connect(u.channel, &QComboBox::activated, this, [this, t] { OnInputChannelSelected(t); });
        connect(u.quality, &QPushButton::clicked, this, [this, t] { OnCheckSignalQuality(t); });
    }
    layout->addLayout(columns);
    auto* statusRow = new QHBoxLayout;
    for (int t = 0; t < 2; ++t) {
        statusRow->addWidget(StatusGroup(this, t, tuners[size_t(t)].status));
        // Both tuners raise the same flag, so the flag alone does not tell whose button was
        // pressed.
        connect(tuners[size_t(t)].status.errorInfo, &QPushButton::clicked, this,
                [this] { Raise(septra::kErrorInfo); });
    }
    layout->addLayout(statusRow);
    layout->addStretch(1);
}

void Karte_Septra_Page::OnInitPage() {
    for (Tuner& u : tuners) {
        // The button stays hidden until other code finds a reason to show it.
        u.status.errorInfo->hide();
        FillOutputChannelCombo(u.channel, 0);
        FillCardInputCombo(u.input);
        FillCodeRateCombo(u.viterbi, 1);
        FillModulationCombo(u.modulation);
    }
    // The result is dropped: the call is there so that a request raised earlier does not count for
    // the newly set up page.
    Take(septra::kErrorInfo);
}

// The last entry of the list stands for a frequency typed by hand: it unlocks the edit and keeps
// its text. Any other entry locks the edit and copies the centre frequency from the table row with
// the same label.
void Karte_Septra_Page::OnInputChannelSelected(int tuner) {
    Tuner& u = tuners[size_t(tuner)];
    // Without this check an empty list would pass for the last entry, because its index and
    // count() - 1 are both -1.
    if (u.channel->currentIndex() < 0) return;
    if (u.channel->currentIndex() == u.channel->count() - 1) {
        u.channelFrequency->setEnabled(true);
        return;
    }
    u.channelFrequency->setEnabled(false);
    // The input channel is given by its centre frequency.
    const QString label = u.channel->currentText();
    // Both limits are needed: channelRowCount tells how many rows are in use, and
    // kChannelTableSize keeps a larger count from reading past the table.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        // Rows are found by their label text, not by list position, so the labels in the list must
        // be formed the same way as RowLabel forms them. With equal labels the first row wins;
        // without a match the edit keeps its text.
        if (analog::RowLabel(row) == label) {
            u.channelFrequency->setText(platform::FieldText(row.centreText, sizeof row.centreText));
            return;
        }
    }
}

void Karte_Septra_Page::OnCheckSignalQuality(int tuner) {
    // The dialog receives the address of refreshPending, so the page must exist for as long as the
    // dialog may write there.
    cards::OpenSignalQualityDialog(this, tuner, &refreshPending);
}

// ---------------------------------------------------------------- page 221

Karte_Septra_pAusgang::Karte_Septra_pAusgang(QWidget* parent) : cards::CardPage(221, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("FM outputs"), this);
    auto* grid = new QGridLayout(group);
    // clang-format off
    static constexpr int kIds[septra::kOutputs][7] = {
        {1236, 1288, 1287, 1317, 1313, 1319, 1560}, {1237, 1290, 1289, 1318, 1314, 1320, 1561},
        {1238, 1292, 1291, 1321, 1315, 1322, 1562}, {1239, 1294, 1293, 1323, 1316, 1324, 1563},
        {1240, 1296, 1295, 1325, 1326, 1327, 1564}, {1241, 1298, 1297, 1328, 1329, 1330, 1565},
        {1242, 1300, 1299, 1331, 1332, 1333, 1566}, {1243, 1302, 1301, 1334, 1335, 1336, 1567},
    };
    // clang-format on
    const char* heads[] = {"[Tuner] Program", "active", "Output- frequency", "", "Audio Mode", "Audio Hub"};
    // Column 0 belongs to the output number, hence c + 1. The empty heading stands above the MHz
    // labels; the two button columns have none.
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(heads[c]), group), 0, c + 1);
    for (int k = 0; k < septra::kOutputs; ++k) {
        Row& r = rows[size_t(k)];
        const int* id = kIds[k];
        const QString n = QString::number(k + 1);
        r.label = new QLabel(n + QStringLiteral(":"), group);
        // The first two rows have unnumbered labels. From the third on the numbers run from 1954,
        // so k = 7 gives 1959; one more row would reach 1960, where the MHz labels begin.
        if (k >= 2) Numbered(r.label, 1954 + k - 2);
        r.program = Numbered(new QComboBox(group), id[0]);
        r.program->setMinimumContentsLength(22);
        // The width follows the fixed minimum of 22 characters instead of the longest entry, so
        // long program names do not push the other columns aside.
        r.program->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.program->setAccessibleName(QStringLiteral("Program ") + n);
        r.program->setEnabled(false);
        r.active = Numbered(new QCheckBox(group), id[1]);
        r.active->setAccessibleName(QStringLiteral("active ") + n);
        r.frequency = Numbered(new QLineEdit(group), id[2]);
        r.frequency->setMaxLength(6);
        r.frequency->setMaximumWidth(r.frequency->fontMetrics().horizontalAdvance(QStringLiteral("000,000")) +
                                     14);
        r.frequency->setAccessibleName(QStringLiteral("Output frequency ") + n);
        r.mhz = new QLabel(QStringLiteral("MHz"), group);
        if (k >= 2) Numbered(r.mhz, 1960 + k - 2);
        r.audioMode = Numbered(new QComboBox(group), id[3]);
        r.audioMode->setAccessibleName(QStringLiteral("Audio Mode ") + n);
        r.audioMode->setMinimumContentsLength(6);
        r.audioMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.hub = Numbered(new QComboBox(group), id[4]);
        r.hub->setAccessibleName(QStringLiteral("Audio Hub ") + n);
        r.hub->setMinimumContentsLength(8);
        r.hub->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.rds = Numbered(new QPushButton(QStringLiteral("RDS"), group), id[5]);
        r.rds->setAccessibleName(QStringLiteral("RDS ") + n);
        r.rds->setAutoDefault(false);
        r.options = Numbered(new QPushButton(QStringLiteral("Options"), group), id[6]);
        r.options->setAccessibleName(QStringLiteral("Options ") + n);
        r.options->setAutoDefault(false);
        const int row = k + 1;
        grid->addWidget(r.label, row, 0);
        grid->addWidget(r.program, row, 1);
        grid->addWidget(r.active, row, 2, Qt::AlignCenter);
        grid->addWidget(r.frequency, row, 3);
        grid->addWidget(r.mhz, row, 4);
        grid->addWidget(r.audioMode, row, 5);
        grid->addWidget(r.hub, row, 6);
        grid->addWidget(r.rds, row, 7);
        grid->addWidget(r.options, row, 8);

        // Stored one-based so that 0 can mean that no output is waiting: choosing a program for
        // the first output gives 1. A further choice before the value is handled replaces the
        // earlier one.
        connect(r.program, &QComboBox::activated, this, [this, k] { pendingOutput = k + 1; });
        connect(r.rds, &QPushButton::clicked, this, [this, k] { OnRds(k); });
        connect(r.options, &QPushButton::clicked, this, [this, k] { OnOptions(k); });
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    search = Button(this, QStringLiteral("&Channel search"), 1698);
    level = Button(this, QStringLiteral("&Level control"), 1699);
    clockSource = Button(this, QStringLiteral("&RDS clock time source"), 1338);
    buttons->addWidget(search);
    buttons->addWidget(level);
    buttons->addWidget(clockSource);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* statusRow = new QHBoxLayout;
    for (int t = 0; t < 2; ++t) {
        // These status controls belong to this page alone. The other page has its own set, so a
        // new state must be written to both.
        statusRow->addWidget(StatusGroup(this, t, status[size_t(t)]));
        connect(status[size_t(t)].errorInfo, &QPushButton::clicked, this,
                [this] { Raise(septra::kErrorInfo); });
    }
    layout->addLayout(statusRow);
    layout->addStretch(1);

    // Channel search is only flagged for other code, while the level and clock source dialogs are
    // opened right here and need nothing from the page.
    connect(search, &QPushButton::clicked, this, [this] { Raise(septra::kChannelSearch); });
    connect(level, &QPushButton::clicked, this, [] { fm_output::OpenFmLevelDialog(); });
    connect(clockSource, &QPushButton::clicked, this, [] { fm_output::OpenClockSourceDialog(); });
}

void Karte_Septra_pAusgang::OnInitPage() {
    for (septra::TunerStatus& s : status)
        s.errorInfo->hide();
    Take(septra::kChannelSearch);
    for (Row& r : rows) {
        FillOutputLevelCombo(r.hub, 1);
        FillAudioModeCombo(r.audioMode);
    }
    Take(septra::kErrorInfo);
    // A program choice left from before must not be carried out after the page is set up again.
    pendingOutput = 0;
}

// Shows the first count rows and hides the rest. Hidden rows keep their contents; 0 hides them
// all, and a count above kOutputs simply shows them all.
void Karte_Septra_pAusgang::ShowRows(int count) {
    for (int k = 0; k < septra::kOutputs; ++k) {
        const Row& r = rows[size_t(k)];
        // The casts give the list one element type, since the members are pointers to different
        // widget classes.
        for (QWidget* w :
             {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.program),
              static_cast<QWidget*>(r.active), static_cast<QWidget*>(r.frequency),
              static_cast<QWidget*>(r.mhz), static_cast<QWidget*>(r.audioMode), static_cast<QWidget*>(r.hub),
              static_cast<QWidget*>(r.rds), static_cast<QWidget*>(r.options)})
            w->setVisible(k < count);
    }
}

void Karte_Septra_pAusgang::OnRds(int output) {
    // The flag comes from the record and not from a control, so switching RDS on in the options
    // dialog takes effect here once that dialog was closed with OK.
    if (!(Options(output)[0] & 0x01)) {
        platform::MessageBox(QStringLiteral("The data service RDS is disabled!\n\n(see dialog options)"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    RDS_InfomationenDlg dialog(this);
    dialog.programmingFlag = 1;
    dialog.outputIndex = output;
    dialog.DoModal();
}

void Karte_Septra_pAusgang::OnOptions(int output) {
    Karte_Septra_Optionen dialog(this);
    // The output must be set before DoModal, because the title and the record addresses are
    // derived from it.
    dialog.output = output;
    dialog.DoModal();
}

// ---------------------------------------------------------------- dialog 225

Karte_Septra_Optionen::Karte_Septra_Optionen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog225"));
    auto* layout = new QVBoxLayout(this);
    auto* rdsGroup = new QGroupBox(QStringLiteral("RDS"), this);
    auto* rg = new QGridLayout(rdsGroup);
    rds_ = Numbered(new QCheckBox(QStringLiteral("RDS data service"), rdsGroup), 1711);
    rdsFromPid_ = Numbered(new QCheckBox(QStringLiteral("RDS from PID"), rdsGroup), 1714);
    rdsPid_ = HexEdit(rdsGroup, 1715);
    rg->addWidget(rds_, 0, 0, 1, 3);
    rg->addWidget(rdsFromPid_, 1, 0);
    rg->addWidget(LabelFor(QStringLiteral("PID:"), rdsPid_, rdsGroup), 1, 1);
    rg->addWidget(rdsPid_, 1, 2);
    layout->addWidget(rdsGroup);

    auto* manualGroup = new QGroupBox(QStringLiteral("Manual program selection"), this);
    auto* mg = new QGridLayout(manualGroup);
    manual_ = Numbered(new QCheckBox(QStringLiteral("aktiv"), manualGroup), 1713);
    audioPid_ = HexEdit(manualGroup, 1712);
    pcrPid_ = HexEdit(manualGroup, 1716);
    mg->addWidget(manual_, 0, 0, 1, 2);
    AddLabelledRow(mg, 1, QStringLiteral("Audio PID:"), audioPid_, manualGroup);
    AddLabelledRow(mg, 2, QStringLiteral("PCR PID:"), pcrPid_, manualGroup);
    layout->addWidget(manualGroup);

    auto* buttons = new QHBoxLayout;
    readOptions_ = Numbered(new QPushButton(QStringLiteral("&Read Options"), this), 1699);
    writeOptions_ = Numbered(new QPushButton(QStringLiteral("&Write &Options"), this), 1700);
    readOptions_->hide();
    writeOptions_->hide();
    auto* ok = Numbered(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("Cancel"), this), 2);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &Karte_Septra_Optionen::accept);
    connect(cancel, &QPushButton::clicked, this, &Karte_Septra_Optionen::reject);
    // The signal clicked is not sent when code calls setChecked, so OnInitDialog has to call both
    // handlers itself.
    connect(manual_, &QCheckBox::clicked, this, &Karte_Septra_Optionen::OnManualSelection);
    connect(rdsFromPid_, &QCheckBox::clicked, this, &Karte_Septra_Optionen::OnRdsFromPid);
}

// Opens the dialog with the controls loaded from the record; calling exec() directly would show
// them unfilled.
int Karte_Septra_Optionen::DoModal() {
    OnInitDialog();
    return exec();
}

void Karte_Septra_Optionen::OnInitDialog() {
    setWindowTitle(QString::asprintf("Options of the %d. Program", output + 1));
    const uint8_t* o = Options(output);
    // In the flag byte, bit 0 is the RDS service, bit 1 the manual selection and bit 2 RDS from
    // PID. A value of 0x05 therefore checks both RDS boxes and leaves the manual one clear.
    rds_->setChecked(o[0] & 0x01);
    rdsFromPid_->setChecked(o[0] & 0x04);
    rdsPid_->setText(PidText(RdsPid(output)));
    manual_->setChecked(o[0] & 0x02);
    audioPid_->setText(PidText(o + 1));
    pcrPid_->setText(PidText(o + 3));
    // These two calls must follow the setChecked calls above, as they derive which PID edits are
    // enabled from the boxes.
    OnRdsFromPid();
    OnManualSelection();
    writeOptions_->setEnabled(true);
    manual_->setEnabled(true);
}

// Locking the edits does not clear them: their PIDs are still checked and stored on OK, so they
// are there again when the manual selection is switched back on.
void Karte_Septra_Optionen::OnManualSelection() {
    audioPid_->setEnabled(manual_->isChecked());
    pcrPid_->setEnabled(manual_->isChecked());
}

// This depends only on the RDS from PID box; the box for the RDS service itself does not lock the
// edit.
void Karte_Septra_Optionen::OnRdsFromPid() {
    rdsPid_->setEnabled(rdsFromPid_->isChecked());
}

void Karte_Septra_Optionen::accept() {
    // A text without a hexadecimal number is refused before anything is kept.
    uint16_t pids[3] = {};
    // The order ties each edit to its place in pids: 0 is RDS, 1 audio, 2 PCR, and the StorePid
    // calls below rely on it. Locked edits are parsed too, so an invalid text in one of them also
    // holds up OK.
    QLineEdit* edits[3] = {rdsPid_, audioPid_, pcrPid_};
    for (int i = 0; i < 3; ++i) {
        if (!cards::FieldBinder::ParseHex16(edits[i]->text(), pids[i])) {
            platform::MessageBox(QStringLiteral("No valid number: ") + edits[i]->text(), QString(),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            edits[i]->setFocus();
            // Leaving without QDialog::accept keeps the dialog open, with all entries as typed, so
            // the marked field can be corrected.
            return;
        }
    }
    uint8_t* o = Options(output);
    // The byte is built anew from the three boxes, so bits 3 to 7 end up as 0 whatever they were
    // before.
    o[0] = uint8_t((rds_->isChecked() ? 0x01 : 0) | (rdsFromPid_->isChecked() ? 0x04 : 0) |
                   (manual_->isChecked() ? 0x02 : 0));
    StorePid(RdsPid(output), pids[0]);
    StorePid(o + 1, pids[1]);
    StorePid(o + 3, pids[2]);
    // Up to here only the record in memory has changed; nothing in this dialog sends it to the
    // card. Cancel skips this method and leaves the record as it was.
    QDialog::accept();
}
