/*
 * Shows one digital satellite program in a form and moves its values between the widgets and the
 * fixed-size fields of a record in tables_. The base class decides when: it calls StoreProgram
 * before the selection leaves a record and ShowProgram once another is chosen, so in between the
 * widgets hold the newer values. The two id edits go through StoreIds and ShowIds, which convert
 * according to idFormatHex, a flag kept outside this class. Values the form does not know fall
 * back to a default or stay untouched in the record.
 */
#include "databases/sat_prog_digital_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>
#include <utility>

using namespace project;

namespace {

// Ties a radio button's id to the letter kept in the record, so that storing and showing search
// the same table in opposite directions.
struct Polarisation {
    int id;
    char letter;
    const char* text;
};
// The first entry is also the default, for a record with an unknown letter and for a group without
// a checked button. Case carries meaning: 'h' is the low band, 'H' the high one.
constexpr Polarisation kPolarisation[] = {{1145, 'h', "horizontal / Low"},
                                          {1146, 'v', "vertical / Low"},
                                          {1021, 'H', "horizontal / High"},
                                          {1022, 'V', "vertical / High"}};
// Entry k is the control id of stream k. The ids jump from 1001 to 1009, so they cannot be
// computed from k.
constexpr int kStreamIds[kSatStreams] = {1001, 1009, 1014, 1015, 1016, 1017, 1018, 1019, 1020};

// The limit counts characters and also cuts text set by code, not just typed input.
QLineEdit* Edit(int id, int maxLength, QWidget* parent) {
    auto* edit = Numbered(new QLineEdit(parent), id);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// The order matters: CreateListControls makes the panel that listPanel() hands to the layout, and
// layOutWith comes after the last input widget because it looks up the existing fields to watch
// them for edits.
SAT_ProgDigitalDlg::SAT_ProgDigitalDlg(QWidget* parent)
    : SatProgEditor(QStringLiteral("dialog142"), QStringLiteral("Edit the digital satellite programs"),
                    {QStringLiteral("Please enter the name of the satellite (max. 15 characters):"),
                     QStringLiteral("Please enter the name of the new satellite (max. 15 characters):"),
                     QStringLiteral("Please enter the program name (max. 20 characters):"),
                     QStringLiteral("This SAT-File still contains analog programs!\n\n"),
                     QStringLiteral("Max. 150 programs can be managed per satellite!"), 150, false},
                    parent) {
    CreateListControls({1115, 1111, 1112, 1113, 1116, 1117, 1118});

    name_ = Edit(1108, 20, this);
    frequency_ = Edit(1114, 5, this);
    symbolRate_ = Edit(1025, 5, this);
    codeRate_ = Numbered(new QComboBox(this), 1107);
    // The record keeps the text, not the index, so rewording an item would orphan stored rates.
    // "auto" must stay at index 0, which the DVB-S2 paths rely on.
    codeRate_->addItems({QStringLiteral("auto"), QStringLiteral("1/2"), QStringLiteral("2/3"),
                         QStringLiteral("3/4"), QStringLiteral("5/6"), QStringLiteral("7/8")});
    tsId_ = Edit(1119, 5, this);
    onId_ = Edit(1120, 5, this);
    idFormat_ = Numbered(new QPushButton(this), 1689);
    idFormat_->setAccessibleName(QStringLiteral("Decimal or hexadecimal IDs"));
    idFormat_->setAutoDefault(false);
    connect(idFormat_, &QPushButton::clicked, this, &SAT_ProgDigitalDlg::OnToggleIdFormat);

    auto* form = new QFormLayout;
    form->addRow(LabelFor(QStringLiteral("Program packet:"), name_, this), name_);
    form->addRow(LabelFor(QStringLiteral("Freq.:"), frequency_, this), frequency_);
    form->addRow(LabelFor(QStringLiteral("Symbol rate:"), symbolRate_, this), symbolRate_);
    form->addRow(LabelFor(QStringLiteral("Viterbi rate:"), codeRate_, this), codeRate_);
    auto* ids = new QFormLayout;
    ids->addRow(LabelFor(QStringLiteral("TS-ID:"), tsId_, this), tsId_);
    ids->addRow(LabelFor(QStringLiteral("ON-ID:"), onId_, this), onId_);
    auto* idRow = new QHBoxLayout;
    idRow->addLayout(ids);
    idRow->addWidget(idFormat_);

    auto* standard = new QGroupBox(QStringLiteral("DVB-Standard"), this);
    dvbS_ = Numbered(new QRadioButton(QStringLiteral("DVB-S"), standard), 1147);
    dvbS2_ = Numbered(new QRadioButton(QStringLiteral("DVB-S2"), standard), 1148);
    dvbS_->setChecked(true);
    auto* standardLayout = new QHBoxLayout(standard);
    standardLayout->addWidget(dvbS_);
    standardLayout->addWidget(dvbS2_);
    // clicked fires for the user's clicks but not for setChecked, so code that switches the
    // standard must also set the state of codeRate_ itself.
    connect(dvbS_, &QRadioButton::clicked, this, &SAT_ProgDigitalDlg::OnDvbS);
    connect(dvbS2_, &QRadioButton::clicked, this, &SAT_ProgDigitalDlg::OnDvbS2);

    auto* band = new QGroupBox(QStringLiteral("Polarisation / Frequency band"), this);
    auto* bandLayout = new QVBoxLayout(band);
    polarisation_ = new QButtonGroup(band);
    for (const Polarisation& p : kPolarisation) {
        auto* button = Numbered(new QRadioButton(QString::fromLatin1(p.text), band), p.id);
        // The control id doubles as the group id, so checkedId() can be compared directly with the
        // table.
        polarisation_->addButton(button, p.id);
        bandLayout->addWidget(button);
    }
    polarisation_->button(kPolarisation[0].id)->setChecked(true);

    auto* streams = new QGroupBox(QStringLiteral("Included program streams"), this);
    auto* streamLayout = new QGridLayout(streams);
    for (int k = 0; k < kSatStreams; ++k) {
        streams_[k] = Edit(kStreamIds[k], 20, streams);
        streamLayout->addWidget(LabelFor(QStringLiteral("%1.").arg(k + 1), streams_[k], streams), k, 0);
        streams_[k]->setAccessibleName(QStringLiteral("Program stream %1").arg(k + 1));
        streamLayout->addWidget(streams_[k], k, 1);
    }

    auto* middle = new QVBoxLayout;
    middle->addLayout(form);
    middle->addLayout(idRow);
    middle->addWidget(standard);
    middle->addWidget(band);
    middle->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(listPanel(), 1);
    columns->addLayout(middle);
    columns->addWidget(streams);
    layOutWith(columns);
    UpdateIdFormatButton();
}

int SAT_ProgDigitalDlg::ProgramCount() const {
    return tables_->digitalCount();
}

char* SAT_ProgDigitalDlg::ProgramName(int index) {
    return tables_->digital[index].name;
}

// A zeroed record has empty texts, and its zero polarisation and standard match no known letter,
// so ShowProgram presents it as horizontal / Low and DVB-S.
void SAT_ProgDigitalDlg::ClearProgram(int index) {
    std::memset(&tables_->digital[index], 0, sizeof(DigitalSatProgram));
}

// Exchanges whole records; sorting and closing the gap after a deletion both rest on this.
void SAT_ProgDigitalDlg::SwapPrograms(int a, int b) {
    std::swap(tables_->digital[a], tables_->digital[b]);
}

bool SAT_ProgDigitalDlg::HasOtherKind() const {
    return tables_->analogCount() > 0;
}

// Reads the id edits in the current display format and keeps decimal text in the record. In
// hexadecimal mode "0441" is scanned as 1089 and stored as "1089"; in decimal mode the text is
// copied as typed.
void SAT_ProgDigitalDlg::StoreIds(DigitalSatProgram& p) {
    const std::pair<QLineEdit*, char*> ids[] = {{tsId_, p.tsId}, {onId_, p.onId}};
    for (const auto& [edit, field] : ids) {
        if (!idFormatHex) {
            // A char pointer carries no size, so the size of tsId stands for both fields; the two
            // must be declared equally long.
            platform::SetFieldText(field, sizeof p.tsId, edit->text());
            continue;
        }
        unsigned short value = 0;
        if (!platform::ScanC16(edit->text().toStdString(), 16, value)) {
            // A text without a number keeps the stored id.
            platform::MessageBox(QStringLiteral("Characters are not allowed by the hexadecimal input!"),
                                 QStringLiteral("Wrong input!"), platform::MB_ICONWARNING);
            continue;
        }
        platform::SetFieldText(field, sizeof p.tsId, QString::number(value));
    }
}

// The reverse of StoreIds: in hexadecimal mode a stored "1089" is scanned as decimal and shown as
// "0441".
void SAT_ProgDigitalDlg::ShowIds(const DigitalSatProgram& p) {
    const std::pair<QLineEdit*, const char*> ids[] = {{tsId_, p.tsId}, {onId_, p.onId}};
    for (const auto& [edit, field] : ids) {
        const QString text = platform::FieldText(field, sizeof p.tsId);
        if (!idFormatHex) {
            edit->setText(text);
            continue;
        }
        unsigned short value = 0;
        platform::ScanC16(text.toStdString(), 10, value);
        // The precision pads to four digits, so 0 appears as "0000".
        edit->setText(QString::asprintf("%.4X", value));
    }
}

// The caption names the format in use, not the one a click would switch to.
void SAT_ProgDigitalDlg::UpdateIdFormatButton() {
    idFormat_->setText(idFormatHex ? QStringLiteral("hex.\n\nhex.") : QStringLiteral("dec.\n\ndec."));
}

// Stores before flipping the flag, because StoreIds reads the edits by the flag's current value.
// Flipped first, a decimal "1089" would be read as hexadecimal and stored as 4233. Without a
// selected program just the format and the caption change.
void SAT_ProgDigitalDlg::OnToggleIdFormat() {
    const int index = selectedProgram();
    if (index >= 0) StoreIds(tables_->digital[index]);
    idFormatHex = idFormatHex ? 0 : 1;
    if (index >= 0) ShowIds(tables_->digital[index]);
    UpdateIdFormatButton();
}

void SAT_ProgDigitalDlg::OnDvbS() {
    codeRate_->setEnabled(true);
}

// DVB-S2 entries always carry "auto", so the choice is reset and locked. Going back to DVB-S
// unlocks the box but does not bring the former rate back.
void SAT_ProgDigitalDlg::OnDvbS2() {
    codeRate_->setCurrentIndex(0); // "auto"
    codeRate_->setEnabled(false);
}

// Returns false when a name is refused; the caller must then stay on this program. A negative
// index means no program is selected, which counts as success.
bool SAT_ProgDigitalDlg::StoreProgram(int index) {
    if (index < 0) return true;
    DigitalSatProgram& p = tables_->digital[index];
    // Checked first, so that a refused stream name stores nothing.
    for (QLineEdit* stream : streams_) {
        // StoreName repeats the same test, so it reports the error, sets the focus and returns
        // before it would touch the null field.
        if (!IsStorableName(stream->text())) return StoreName(nullptr, 0, stream, false);
    }
    // An empty edit is accepted here but leaves the record's former name in place.
    if (!StoreName(p.name, sizeof p.name, name_, true)) return false;
    // Still no name after that means the record holds no program, so the other fields are not
    // written.
    if (p.name[0] == 0) return true;
    p.polarisation = kPolarisation[0].letter;
    for (const Polarisation& c : kPolarisation) {
        if (polarisation_->checkedId() == c.id) p.polarisation = c.letter;
    }
    platform::SetFieldText(p.frequency, frequency_->text());
    StoreIds(p);
    platform::SetFieldText(p.symbolRate, symbolRate_->text());
    if (dvbS2_->isChecked()) {
        // The standard is a character, not a number; ShowProgram compares it with '2' and treats
        // anything else as DVB-S.
        p.standard = '2';
        platform::SetFieldText(p.codeRate, codeRate_->itemText(0));
    } else {
        p.standard = '0';
        // Without a selection the entry keeps its code rate.
        if (codeRate_->currentIndex() >= 0) platform::SetFieldText(p.codeRate, codeRate_->currentText());
    }
    for (int k = 0; k < kSatStreams; ++k)
        platform::SetFieldText(p.streams[k], streams_[k]->text());
    return true;
}

void SAT_ProgDigitalDlg::ShowProgram(int index) {
    // With no program the texts and the code rate are emptied, while the radio buttons stay as
    // they are because their groups need one checked button.
    if (index < 0) {
        for (QLineEdit* e : {name_, frequency_, symbolRate_, tsId_, onId_})
            e->clear();
        for (QLineEdit* e : streams_)
            e->clear();
        codeRate_->setCurrentIndex(-1);
        newProgramButton_->setFocus();
        return;
    }
    const DigitalSatProgram& p = tables_->digital[index];
    name_->setText(platform::FieldText(p.name));
    frequency_->setText(platform::FieldText(p.frequency));
    symbolRate_->setText(platform::FieldText(p.symbolRate));
    // Stands when the record's letter is not in the table, as in a cleared record.
    int checked = kPolarisation[0].id;
    for (const Polarisation& c : kPolarisation) {
        if (c.letter == p.polarisation) checked = c.id;
    }
    polarisation_->button(checked)->setChecked(true);
    const bool s2 = p.standard == '2';
    (s2 ? dvbS2_ : dvbS_)->setChecked(true);
    // A rate missing from the list gives index -1, an empty box. StoreProgram then leaves the
    // stored rate of a DVB-S entry alone, so looking at such an entry does not alter it.
    codeRate_->setCurrentIndex(codeRate_->findText(platform::FieldText(p.codeRate), Qt::MatchExactly));
    codeRate_->setEnabled(!s2);
    ShowIds(p);
    for (int k = 0; k < kSatStreams; ++k)
        streams_[k]->setText(platform::FieldText(p.streams[k]));
    UpdateIdFormatButton();
}

// Expects ShowProgram to have shown the cleared record before, since it fills just the edits that
// are empty. The presets live in the widgets until the next StoreProgram.
void SAT_ProgDigitalDlg::PresetNewProgram() {
    const std::pair<QLineEdit*, const char*> presets[] = {
        {frequency_, "12000"}, {tsId_, "0"}, {onId_, "0"}, {symbolRate_, "27500"}};
    for (const auto& [edit, text] : presets) {
        if (edit->text().isEmpty()) edit->setText(QString::fromLatin1(text));
    }
    if (codeRate_->currentIndex() < 0) codeRate_->setCurrentIndex(codeRate_->findText(QStringLiteral("3/4")));
    for (QLineEdit* e : streams_)
        e->clear();
}

// Unlike PresetNewProgram it overwrites whatever the form shows, because the previous satellite's
// last program may still stand there. The caller stores the result.
void SAT_ProgDigitalDlg::FillFirstProgram() {
    name_->setText(QStringLiteral("Programm1"));
    frequency_->setText(QStringLiteral("11000"));
    polarisation_->button(kPolarisation[0].id)->setChecked(true);
    tsId_->setText(QStringLiteral("0"));
    onId_->setText(QStringLiteral("0"));
    symbolRate_->setText(QStringLiteral("22000"));
    dvbS_->setChecked(true);
    codeRate_->setEnabled(true);
    codeRate_->setCurrentIndex(0);
    for (QLineEdit* e : streams_)
        e->clear();
}

// The base class focuses this edit and selects its text after a new program is made, so typing
// replaces the preset.
QWidget* SAT_ProgDigitalDlg::FrequencyEdit() const {
    return frequency_;
}
