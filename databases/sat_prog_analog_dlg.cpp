/*
 * Supplies the analog side of a satellite program editor: it builds the input fields and overrides
 * the hooks that read, write, clear and swap entries of tables_->analog. ShowProgram copies one
 * entry into the fields and StoreProgram copies the fields back, normalising the sound carriers on
 * the way. Radio groups are driven by small tables that link a button number to a stored letter,
 * so both directions use the same data. A negative index stands for no selection: storing then
 * succeeds without doing anything, and showing empties and locks the fields.
 */
#include "databases/sat_prog_analog_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cstring>
#include <utility>

using namespace project;

namespace {

// The id serves as control number and as button id within the group, so it must be unique in its
// table. The letter is what the record stores, and the text is UTF-8.
struct Choice {
    int id;
    char letter;
    const char* text;
};
// The first choice of each group is also what an unknown letter shows.
constexpr Choice kPolarisation[] = {{1144, 'h', "horizontal / Low"},
                                    {1010, 'v', "vertical / Low"},
                                    {1016, 'H', "horizontal / High"},
                                    {1020, 'V', "vertical / High"}};
// Letters count only within their own table: '2' is "2-Channel" here but "280 kHz" among the
// bandwidths.
constexpr Choice kAudioMode[] = {
    {1012, 'A', "Automatic"}, {1013, 'S', "Stereo"}, {1014, 'M', "Mono"}, {1015, '2', "2-Channel"}};
constexpr Choice kBandwidth[] = {
    {1017, 'P', "Wegener Panda"}, {1018, '2', "280 kHz"}, {1019, '5', "500 kHz"}};
constexpr Choice kDeemphasis[] = {
    {1021, 'P', "Wegener Panda"}, {1022, '5', "50 \u00b5S"}, {1023, 'J', "J 17"}};

// Builds one titled group from a table and adds it to the given layout. Each button is also
// appended to the caller's field list, which is how EnableFields reaches it.
template <std::size_t N>
QButtonGroup* RadioGroup(const QString& title, const Choice (&choices)[N], QWidget* parent, QBoxLayout* into,
                         QList<QWidget*>& fields) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (const Choice& c : choices) {
        auto* button = Numbered(new QRadioButton(QString::fromUtf8(c.text), box), c.id);
        // Giving the table's id to the group lets LetterOf compare checkedId() with it directly.
        group->addButton(button, c.id);
        layout->addWidget(button);
        fields.append(button);
    }
    into->addWidget(box);
    return group;
}

// With no button checked, checkedId() is -1, matches no choice, and the first letter of the table
// is returned.
template <std::size_t N> char LetterOf(const QButtonGroup* group, const Choice (&choices)[N]) {
    for (const Choice& c : choices) {
        if (group->checkedId() == c.id) return c.letter;
    }
    return choices[0].letter;
}

// Starts from the first choice and replaces it only on a match, so an unknown letter still checks
// a button. Callers pass 0 on purpose to reset a group.
template <std::size_t N> void Check(QButtonGroup* group, const Choice (&choices)[N], char letter) {
    int id = choices[0].id;
    for (const Choice& c : choices) {
        if (c.letter == letter) id = c.id;
    }
    group->button(id)->setChecked(true);
}

QLineEdit* Edit(int id, int maxLength, QWidget* parent) {
    auto* edit = Numbered(new QLineEdit(parent), id);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// Accepts one digit from 5 to 9 with up to three decimals after a comma or point, and pads them to
// three. "7.2" becomes "7,200" and "7" becomes "7,000", while "4,5" and "7,0200" are refused. The
// text is changed only on success.
bool SAT_ProgAnalogDlg::NormaliseSoundCarrier(QString& text) {
    static const QRegularExpression form(QStringLiteral("^([5-9])(?:[,.](\\d{0,3}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return false;
    text = m.captured(1) + u',' + m.captured(2).leftJustified(3, u'0');
    return true;
}

SAT_ProgAnalogDlg::SAT_ProgAnalogDlg(QWidget* parent)
    : SatProgEditor(QStringLiteral("dialog107"), QStringLiteral("Edit the analog satellite programs"),
                    {QStringLiteral("Please enter the name of the satellite (max. 15 character):"),
                     QStringLiteral("Please enter the name of the new satellite (max. 15 character):"),
                     QStringLiteral("Please enter the program name (max. 20 character):"),
                     QStringLiteral("This SAT-File still contains digital programs!\n\n"),
                     QStringLiteral("Max. 100 programs can be managed per satellite!"), 100, true},
                    parent) {
    CreateListControls({1002, 1003, 1004, 1005, 1006, 1007, 1008});

    name_ = Edit(1000, 20, this);
    frequency_ = Edit(1024, 5, this);
    // Five characters are just enough for the normalised form, such as "7,020".
    sound1_ = Edit(1025, 5, this);
    sound2_ = Edit(1026, 5, this);
    // Has to come before the RadioGroup calls, which append to this list; assigning it later would
    // drop their buttons.
    fields_ = {name_, frequency_, sound1_, sound2_};
    auto* form = new QFormLayout;
    form->addRow(LabelFor(QStringLiteral("Program name:"), name_, this), name_);
    form->addRow(LabelFor(QStringLiteral("Freq.:"), frequency_, this), frequency_);
    form->addRow(LabelFor(QStringLiteral("1. Sound:"), sound1_, this), sound1_);
    form->addRow(LabelFor(QStringLiteral("2. Sound:"), sound2_, this), sound2_);

    auto* groups = new QVBoxLayout;
    polarisation_ =
        RadioGroup(QStringLiteral("Polarisation / Frequency band"), kPolarisation, this, groups, fields_);
    audioMode_ = RadioGroup(QStringLiteral("Audio mode"), kAudioMode, this, groups, fields_);
    bandwidth_ = RadioGroup(QStringLiteral("Audio bandwidth"), kBandwidth, this, groups, fields_);
    deemphasis_ = RadioGroup(QStringLiteral("Deemphase"), kDeemphasis, this, groups, fields_);

    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(groups);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(listPanel(), 1);
    columns->addLayout(right);
    layOutWith(columns);
}

int SAT_ProgAnalogDlg::ProgramCount() const {
    return tables_->analogCount();
}

// Returns the name inside the table itself, not a copy, so writing through the pointer changes the
// program. The index is not checked here.
char* SAT_ProgAnalogDlg::ProgramName(int index) {
    return tables_->analog[index].name;
}

// Zeroing the record also empties the name, and StoreProgram treats an entry without a name as
// having nothing more to store.
void SAT_ProgAnalogDlg::ClearProgram(int index) {
    std::memset(&tables_->analog[index], 0, sizeof(AnalogSatProgram));
}

void SAT_ProgAnalogDlg::SwapPrograms(int a, int b) {
    std::swap(tables_->analog[a], tables_->analog[b]);
}

bool SAT_ProgAnalogDlg::HasOtherKind() const {
    return tables_->digitalCount() > 0;
}

// Returns false only when the input was refused, and the caller should then stay on this program.
// The fields are written in order, so name, polarisation and frequency are already stored when a
// sound carrier fails.
bool SAT_ProgAnalogDlg::StoreProgram(int index) {
    if (index < 0) return true;
    AnalogSatProgram& p = tables_->analog[index];
    if (!StoreName(p.name, sizeof p.name, name_, true)) return false;
    // An empty name that StoreName let through ends the work here; the other fields of the entry
    // are left as they were.
    if (p.name[0] == 0) return true;
    p.polarisation = LetterOf(polarisation_, kPolarisation);
    platform::SetFieldText(p.frequency, frequency_->text());
    const std::pair<QLineEdit*, char*> carriers[] = {{sound1_, p.soundCarrier1}, {sound2_, p.soundCarrier2}};
    for (int k = 0; k < 2; ++k) {
        // Works on a copy, so a refused text stays in its field for correction, with the focus set
        // there.
        QString text = carriers[k].first->text();
        if (!NormaliseSoundCarrier(text)) {
            platform::MessageBox(QStringLiteral("The %1. sound carrier is invalid!").arg(k + 1),
                                 QStringLiteral("Wrong input!"), platform::MB_ICONWARNING);
            carriers[k].first->setFocus();
            return false;
        }
        // Shows the normalised text too, so that field and record agree.
        carriers[k].first->setText(text);
        // The size of the first carrier is used for both, so the two record fields must keep the
        // same length.
        platform::SetFieldText(carriers[k].second, sizeof p.soundCarrier1, text);
    }
    p.audioMode = LetterOf(audioMode_, kAudioMode);
    p.audioBandwidth = LetterOf(bandwidth_, kBandwidth);
    p.deemphasis = LetterOf(deemphasis_, kDeemphasis);
    return true;
}

void SAT_ProgAnalogDlg::EnableFields(bool enable) {
    for (QWidget* w : std::as_const(fields_))
        w->setEnabled(enable);
}

void SAT_ProgAnalogDlg::ShowProgram(int index) {
    // No program selected: the texts are cleared, the groups return to their first choice, and the
    // focus goes to the button for a new program, as the fields themselves are locked.
    if (index < 0) {
        for (QLineEdit* e : {name_, frequency_, sound1_, sound2_})
            e->clear();
        Check(polarisation_, kPolarisation, 0);
        Check(audioMode_, kAudioMode, 0);
        Check(bandwidth_, kBandwidth, 0);
        Check(deemphasis_, kDeemphasis, 0);
        EnableFields(false);
        newProgramButton_->setFocus();
        return;
    }
    EnableFields(true);
    const AnalogSatProgram& p = tables_->analog[index];
    name_->setText(platform::FieldText(p.name));
    frequency_->setText(platform::FieldText(p.frequency));
    sound1_->setText(platform::FieldText(p.soundCarrier1));
    sound2_->setText(platform::FieldText(p.soundCarrier2));
    Check(polarisation_, kPolarisation, p.polarisation);
    Check(audioMode_, kAudioMode, p.audioMode);
    Check(bandwidth_, kBandwidth, p.audioBandwidth);
    Check(deemphasis_, kDeemphasis, p.deemphasis);
}

// The frequency is always reset, but sound carriers left from the program shown before are kept,
// and the defaults fill only empty fields.
void SAT_ProgAnalogDlg::PresetNewProgram() {
    frequency_->setText(QStringLiteral("11000"));
    if (sound1_->text().isEmpty()) sound1_->setText(QStringLiteral("7,020"));
    if (sound2_->text().isEmpty()) sound2_->setText(QStringLiteral("7,200"));
}

// Unlocks the fields first, as ShowProgram may have disabled them for lack of a selection. Only
// the widgets are filled; the table gets the values through StoreProgram.
void SAT_ProgAnalogDlg::FillFirstProgram() {
    EnableFields(true);
    name_->setText(QStringLiteral("Programm1"));
    frequency_->setText(QStringLiteral("11000"));
    // The short form is fine here, since StoreProgram pads "7,02" to "7,020" when it saves.
    sound1_->setText(QStringLiteral("7,02"));
    sound2_->setText(QStringLiteral("7,20"));
    Check(polarisation_, kPolarisation, 0);
    Check(audioMode_, kAudioMode, 0);
    Check(bandwidth_, kBandwidth, 0);
    Check(deemphasis_, kDeemphasis, 0);
}

QWidget* SAT_ProgAnalogDlg::FrequencyEdit() const {
    return frequency_;
}
