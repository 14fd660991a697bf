/*
 * Edits the RDS data of one FM output in the current card record: service name, TP, PTY, M/S and
 * PI, and on multi-output cards also which items come from the data stream. DoModal fills the
 * controls from the record; Close and Program write them back through StoreRdsData, and Program
 * then sends a block to the card once its checks pass. The rds functions pack and unpack the words
 * and tell where they lie. PI is stored from country, range and reference; a typed hexadecimal
 * code is first split into these. The channel, output index and programming flag must be set
 * before DoModal.
 */
#include "cards/analog/rds_infomationen_dlg.h"

#include "cards/card_exchange.h"
#include "cards/card_sequence.h"
#include "cards/current_card.h"
#include "cards/field_binding.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/unit_ident.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/card_type_set.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;

namespace rds {

namespace {
// 0xA2 shares the record places of the multi-output cards but differs in two points: it has no SDT
// name option, and its analysis reply can carry the received service name.
constexpr TypeSet kMultiOutput{0x80, {0x82, 0x84}, 0xA2, 0xDC, 0xDD};
// Single-output types that keep the M/S bit; they also hold the name of channel 1 at 1020 instead
// of 936.
constexpr TypeSet kWithMs{0xDA, 0xDB};
} // namespace

bool IsMultiOutputType(uint8_t type) {
    return kMultiOutput.Has(type);
}

uint16_t ComposePi(const PiParts& parts) {
    return uint16_t((parts.country + 1) << 12 | (parts.range & 0x0F) << 8 | (parts.reference & 0xFF));
}

PiParts SplitPi(uint16_t pi) {
    PiParts parts;
    parts.country = pi < 0x2000 ? 0 : (pi >> 12) - 1;
    parts.range = (pi >> 8) & 0x0F;
    parts.reference = (pi & 0xFF) == 0 ? 1 : pi & 0xFF;
    return parts;
}

uint16_t ComposeWord(bool tp, int ptyEntry, int ms, bool withMs) {
    const int pty = ptyEntry == kAlarmEntry ? 31 : std::clamp(ptyEntry, 0, 15);
    return uint16_t((tp ? 0x400 : 0) | pty << 5 | (withMs ? (ms & 1) << 4 : 0));
}

// Codes 16 to 30 have no line of their own and come back unchanged, so the caller must limit the
// result to the combo's last line.
int PtyEntry(uint16_t word) {
    const int pty = (word >> 5) & 0x1F;
    return pty == 31 ? kAlarmEntry : pty;
}

// Each output of a multi-output card has 21 bytes of name, two words of two bytes and one sources
// word. Output index 2 thus has its name at 894, the words at 760 and 762 and the sources at 790.
Places PlacesOf(uint8_t type, int channel, int output) {
    if (IsMultiOutputType(type)) {
        // The output index is zero-based; the clamp keeps a stray one inside the eight blocks,
        // since the offsets are used on the raw record without a further check.
        const int k = std::clamp(output, 0, 7);
        return {852 + 21 * k, 752 + 4 * k, 754 + 4 * k, 786 + 2 * k};
    }
    // The -1 means that single-output cards have no sources word. It must never reach WordAt or
    // SetWordAt, so callers test for multi-output first.
    if (channel == 1) return {kWithMs.Has(type) ? 1020 : 936, 1062, 1064, -1};
    return {915, 266, 268, -1};
}

void StorePs(CardRecord& card, const Places& at, bool multiOutput, const QString& ps, bool withExtension,
             const QString& extension) {
    // The whole field is cleared first, so a shorter name leaves nothing of the old one behind.
    char* field = reinterpret_cast<char*>(card.bytes() + at.ps);
    std::memset(field, 0, 21);
    // Cut after the conversion, so the limit counts bytes of the record and not QString
    // characters.
    QByteArray text = platform::ToCp1252(ps).left(multiOutput ? 8 : 16);
    // An extension always starts at byte 8, behind a PS of eight characters.
    if (!text.isEmpty() || (multiOutput && withExtension)) text = text.leftJustified(8, ' ');
    // Example: PS "ABC" with extension "LIVE" becomes "ABC", five spaces, "LIVE", four spaces. An
    // empty extension is stored as seven spaces, which makes 15 bytes instead of 16.
    if (multiOutput && withExtension) {
        const QByteArray ext = platform::ToCp1252(extension).left(8);
        text += ext.isEmpty() ? QByteArray(7, ' ') : ext.leftJustified(8, ' ');
    }
    // At most 20 of the 21 bytes are written, so the last one stays zero and ends the text.
    std::memcpy(field, text.constData(), size_t(std::min<qsizetype>(text.size(), 20)));
}

} // namespace rds

// Static, so a newly opened dialog starts in the input mode that was used last.
bool RDS_InfomationenDlg::hexadecimalInput = false;

namespace {

// The line number is the PTY code for the first 16 entries, and Alarm must stay last; sorting or
// inserting lines would change what is stored.
const char* const kPty[] = {"No identifier",
                            "News",
                            "Current Affairs",
                            "Information",
                            "Sport",
                            "Education",
                            "Drama",
                            "Culture",
                            "Science",
                            "Varied",
                            "Pop Music",
                            "Rock Music",
                            "Easy Listening Music",
                            "Light Classical Music",
                            "Serious Classical Music",
                            "Oher Music",
                            "Alarm"};
// Line n stands for country nibble n + 1, the number shown in brackets. The order is therefore
// part of the PI code.
const char* const kCountries[] = {" (1) Deutschland", " (2) Algerien",   " (3) Polen",     " (4) Schweiz",
                                  " (5) Italien",     " (6) Belgien",    " (7) Luxemburg", " (8) Holland",
                                  " (9) Dänemark",    "(10) Österreich", "(11) Ungarn",    "(12) England",
                                  "(13) Deutschland", "(14) Schweden",   "(15) Frankreich"};

using cards::current::Current;

// Words lie in the record low byte first, whatever the byte order of the machine.
uint16_t WordAt(int at) {
    const uint8_t* r = Current().bytes();
    return uint16_t(r[at] | r[at + 1] << 8);
}

void SetWordAt(int at, uint16_t v) {
    uint8_t* r = Current().bytes();
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}

} // namespace

// Only creates the controls. Their values and the choice of visible ones depend on the card and
// are set in OnInitDialog.
RDS_InfomationenDlg::RDS_InfomationenDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog197"));
    setWindowTitle(QStringLiteral("RDS Informations"));
    build();
}

uint8_t RDS_InfomationenDlg::type() const {
    return Current().cardType;
}

// Creates the controls for every card type; OnInitDialog later hides those the current type has no
// data for.
void RDS_InfomationenDlg::build() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    ps_ = Numbered(new QLineEdit(this), 1496);
    withExtension_ = Numbered(new QCheckBox(QStringLiteral("PS-Extension"), this), 1505);
    extension_ = Numbered(new QLineEdit(this), 1504);
    extension_->setMaxLength(8);
    extension_->setAccessibleName(QStringLiteral("PS-Extension text"));
    sdtName_ = Numbered(new QCheckBox(QStringLiteral("Use Service name (PS) of SDT"), this), 1506);
    tp_ = Numbered(new QCheckBox(QStringLiteral("Traffic program (TP)"), this), 1495);
    pty_ = Numbered(new QComboBox(this), 1497);
    ms_ = Numbered(new QComboBox(this), 1512);
    AddLabelledRow(grid, 0, QStringLiteral("Service name (PS):"), ps_, this);
    grid->addWidget(withExtension_, 0, 2);
    grid->addWidget(extension_, 0, 3);
    grid->addWidget(sdtName_, 1, 1, 1, 3);
    grid->addWidget(tp_, 2, 1, 1, 3);
    AddLabelledRow(grid, 3, QStringLiteral("Program type (PTY):"), pty_, this, 3);
    msLabel_ = Numbered(LabelFor(QStringLiteral("Identification (M/S) :"), ms_, this), 2030);
    grid->addWidget(msLabel_, 4, 0);
    grid->addWidget(ms_, 4, 1, 1, 3);
    layout->addLayout(grid);

    auto* piGroup = new QGroupBox(QStringLiteral("Program identification (PI)"), this);
    auto* pi = new QGridLayout(piGroup);
    country_ = Numbered(new QComboBox(piGroup), 1498);
    range_ = Numbered(new QComboBox(piGroup), 1499);
    reference_ = Numbered(new QLineEdit(piGroup), 1500);
    // The validator only keeps the input to digits and three places; 0 and 256 to 999 can still be
    // typed and are dealt with in takeReference.
    reference_->setValidator(new QIntValidator(0, 999, reference_));
    reference_->setMaxLength(3);
    hex_ = Numbered(new QCheckBox(QStringLiteral("Hexadecimal input"), piGroup), 1509);
    piCode_ = Numbered(new QLineEdit(piGroup), 1508);
    piCode_->setMaxLength(4);
    AddLabelledRow(pi, 0, QStringLiteral("Country:"), country_, piGroup);
    AddLabelledRow(pi, 1, QStringLiteral("Area coverage:"), range_, piGroup);
    AddLabelledRow(pi, 2, QStringLiteral("Program reference:"), reference_, piGroup);
    pi->addWidget(hex_, 3, 0);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(LabelFor(QStringLiteral("PI-Code:"), piCode_, piGroup));
    codeRow->addWidget(piCode_);
    pi->addLayout(codeRow, 3, 1);
    layout->addWidget(piGroup);

    streamGroup_ =
        Numbered(new QGroupBox(QStringLiteral("Use selected RDS-Data from data stream"), this), 1751);
    auto* stream = new QGridLayout(streamGroup_);
    // The row order gives the index in fromStream_: PS, PTY, RT, PI, M/S. It must match the bit
    // tables in OnInitDialog and StoreRdsData. Clock time has its own member and must stay last,
    // otherwise the rows behind it would shift by one.
    const struct {
        int check;
        int label;
        const char* text;
    } rows[] = {{1501, 2032, "Service name (PS)"},
                {1502, 2034, "Program type (PTY)"},
                {1503, 2035, "Radio text (RT)"},
                {1510, 2036, "Program identification (PI)"},
                {1511, 2037, "Music / Speech identification (M/S)"},
                {1507, 2033, "Clock time (CT)"}};
    int row = 0;
    for (const auto& r : rows) {
        auto* check = Numbered(new QCheckBox(streamGroup_), r.check);
        auto* label = Numbered(new CLabel(QString::fromLatin1(r.text), streamGroup_), r.label);
        check->setAccessibleName(QString::fromLatin1(r.text));
        label->setBuddy(check);
        stream->addWidget(check, row, 0);
        stream->addWidget(label, row, 1);
        if (r.check == 1507)
            clockTime_ = check;
        else
            fromStream_[row] = check;
        // Labels are indexed by their number and not by row: 0 PS, 1 clock time, 2 PTY, 3 RT, 4
        // PI, 5 M/S. OnAnalyse relies on this order.
        streamLabels_[r.label - 2032] = label;
        ++row;
    }
    stream->setColumnStretch(1, 1);
    analyse_ = Numbered(new QPushButton(QStringLiteral("&Analyse data stream"), streamGroup_), 1752);
    analyse_->setAccessibleName(QStringLiteral("Analyse data stream"));
    analyse_->setAutoDefault(false);
    stream->addWidget(analyse_, row, 0, 1, 2);
    note_ = Numbered(new QLabel(QStringLiteral("Green = Data are present in the data stream"), streamGroup_),
                     2064);
    stream->addWidget(note_, row + 1, 0, 1, 2);
    layout->addWidget(streamGroup_);

    auto* buttons = new QHBoxLayout;
    program_ = Numbered(new QPushButton(QStringLiteral("&Program RDS-Data"), this), 2);
    close_ = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {program_, close_}) {
        b->setAccessibleName(AccessibleText(b->text()));
        b->setAutoDefault(false);
    }
    // With autoDefault off on the other buttons, Enter always means Close, and so stores the data,
    // rather than starting an exchange with the card.
    close_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(program_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    for (const char* t : kPty)
        pty_->addItem(QString::fromLatin1(t));
    for (const char* c : kCountries)
        country_->addItem(QString::fromUtf8(c));
    // The line number is the second nibble of the PI code: Lokal 0 to Supra-regional 3, then
    // Regional (1) as 4 up to Regional (12) as 15.
    range_->addItems({QStringLiteral("Lokal"), QStringLiteral("International"), QStringLiteral("National"),
                      QStringLiteral("Supra-regional")});
    for (int i = 1; i <= 12; ++i)
        range_->addItem(QStringLiteral("Regional (%1)").arg(i));
    ms_->addItems({QStringLiteral("Speech"), QStringLiteral("Music")});

    // clicked, textEdited and activated come from user actions only. The handlers can therefore
    // set texts, lines and checks themselves without calling each other in a loop.
    connect(close_, &QPushButton::clicked, this, &RDS_InfomationenDlg::accept);
    connect(program_, &QPushButton::clicked, this, &RDS_InfomationenDlg::OnProgramRdsData);
    connect(analyse_, &QPushButton::clicked, this, &RDS_InfomationenDlg::OnAnalyse);
    connect(withExtension_, &QCheckBox::clicked, this, &RDS_InfomationenDlg::OnPsExtension);
    connect(sdtName_, &QCheckBox::clicked, this, &RDS_InfomationenDlg::OnUseSdtName);
    connect(hex_, &QCheckBox::clicked, this, &RDS_InfomationenDlg::OnHexInput);
    connect(reference_, &QLineEdit::textEdited, this, &RDS_InfomationenDlg::UpdatePiCode);
    connect(piCode_, &QLineEdit::textEdited, this, &RDS_InfomationenDlg::UpdatePiCode);
    connect(country_, &QComboBox::activated, this, &RDS_InfomationenDlg::UpdatePiCode);
    connect(range_, &QComboBox::activated, this, &RDS_InfomationenDlg::UpdatePiCode);
}

int RDS_InfomationenDlg::DoModal() {
    OnInitDialog();
    return exec();
}

// Hides what the card type lacks, then fills the controls from the record. The last three steps
// depend on their order: the enabled states need the checks, and later_ must hold the loaded
// values before UpdatePiCode can reach takeReference.
void RDS_InfomationenDlg::OnInitDialog() {
    const uint8_t t = type();
    const bool multi = rds::IsMultiOutputType(t);
    hex_->setChecked(hexadecimalInput);
    enablePiInputs();
    if (t == 0xA2) sdtName_->hide();
    if (programmingFlag == 1) program_->hide();

    const rds::Places at = rds::PlacesOf(t, channel, outputIndex);
    const QString field = platform::FieldText(reinterpret_cast<const char*>(Current().bytes() + at.ps), 21);
    const uint16_t word = WordAt(at.word);
    const uint16_t pi = WordAt(at.pi);
    if (multi) {
        setWindowTitle(QString::asprintf("RDS-Configuration of the %d. Programs", outputIndex + 1));
        ps_->setMaxLength(8);
        ps_->setText(field.left(8));
        // Only the low byte of the sources word carries flags: bit 7 PS, 6 PTY, 5 RT, 4 clock
        // time, 3 SDT name, 2 PI, 1 M/S, 0 PS-Extension. PS and clock time from the stream give
        // 0x90.
        const uint8_t sources = Current().bytes()[at.sources];
        withExtension_->setChecked(sources & 0x01);
        extension_->setEnabled(sources & 0x01);
        extension_->setText((sources & 0x01) ? field.mid(8, 8) : QString());
        const int bits[5] = {7, 6, 5, 2, 1}; // PS, PTY, RT, PI, M/S
        for (int i = 0; i < 5; ++i)
            fromStream_[i]->setChecked(sources & (1 << bits[i]));
        clockTime_->setChecked(sources & 0x10);
        sdtName_->setChecked(sources & 0x08);
    } else {
        ps_->setMaxLength(16);
        ps_->setText(field);
        for (QWidget* w : {static_cast<QWidget*>(sdtName_), static_cast<QWidget*>(extension_),
                           static_cast<QWidget*>(withExtension_), static_cast<QWidget*>(streamGroup_)})
            w->hide();
        if (t != 0xDA && t != 0xDB) {
            msLabel_->hide();
            ms_->hide();
        }
    }
    tp_->setChecked(word & 0x400);
    // Unnamed PTY codes from 16 upwards end on the last line, Alarm.
    pty_->setCurrentIndex(std::min(rds::PtyEntry(word), pty_->count() - 1));
    ms_->setCurrentIndex((word >> 4) & 1);
    const rds::PiParts parts = rds::SplitPi(pi);
    country_->setCurrentIndex(std::clamp(parts.country, 0, country_->count() - 1));
    range_->setCurrentIndex(parts.range);
    reference_->setText(QString::number(parts.reference));
    piCode_->setText(cards::FieldBinder::Hex16Text(pi));
    applySdtState();
    later_ = laterMembers();
    // Outside hexadecimal mode this replaces the code just shown by the one composed from the
    // entries, so a stored 0x0300 appears as 0x1301.
    UpdatePiCode();
}

// Only one side of the PI entry can be edited at a time; UpdatePiCode derives the other from it.
void RDS_InfomationenDlg::enablePiInputs() {
    const bool hex = hex_->isChecked();
    country_->setEnabled(!hex);
    range_->setEnabled(!hex);
    reference_->setEnabled(!hex);
    piCode_->setEnabled(hex);
}

// A name taken from the SDT rules out a typed name, an extension and the name from the stream, so
// all four controls are locked together.
void RDS_InfomationenDlg::applySdtState() {
    const bool own = !sdtName_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ps_), static_cast<QWidget*>(extension_),
                       static_cast<QWidget*>(withExtension_), static_cast<QWidget*>(fromStream_[0])})
        w->setEnabled(own);
    // The loop has just enabled the extension text as well; it may stay so only while its own
    // check is set.
    if (own) extension_->setEnabled(withExtension_->isChecked());
}

void RDS_InfomationenDlg::UpdatePiCode() {
    hexadecimalInput = hex_->isChecked();
    if (hexadecimalInput) {
        uint16_t pi = 0;
        // While a code is being typed, a text without a number keeps the entries.
        if (!cards::FieldBinder::ParseHex16(piCode_->text(), pi)) return;
        const rds::PiParts parts = rds::SplitPi(pi);
        country_->setCurrentIndex(std::clamp(parts.country, 0, country_->count() - 1));
        range_->setCurrentIndex(parts.range);
        reference_->setText(QString::number(parts.reference));
        // SplitPi yields only references from 1 to 255, so this counts as a successful exchange
        // and the later controls are taken over.
        later_ = laterMembers();
        return;
    }
    const rds::PiParts parts{std::max(0, country_->currentIndex()), std::max(0, range_->currentIndex()),
                             takeReference()};
    piCode_->setText(cards::FieldBinder::Hex16Text(rds::ComposePi(parts)));
}

// The program reference as the data exchange takes it: a number outside 1 to
// 255 draws the range message and is put back inside (an empty field is 1);
// the exchange stops there, so the controls it takes after the reference
// show again what it took last.
int RDS_InfomationenDlg::takeReference() {
    const QString text = reference_->text();
    // Text that is no number reads as 0 and so becomes 1. Thus 300 gives 255 and 0 gives 1, both
    // with the message, while an empty field becomes 1 silently.
    const int reference = std::clamp(text.toInt(), 1, 255);
    const bool outside = !text.isEmpty() && text.toInt() != reference;
    if (outside)
        platform::MessageBox(QStringLiteral("Please enter an integer between 1 and 255."), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
    if (text != QString::number(reference)) reference_->setText(QString::number(reference));
    if (outside) {
        // Edits made to the later controls since the last valid exchange are dropped here; name,
        // TP, PTY, M/S, country and range keep theirs.
        showLaterMembers();
        reference_->setFocus();
        reference_->selectAll();
    } else {
        later_ = laterMembers();
    }
    return reference;
}

// Snapshot of the controls that come after the reference in the exchange. A control added here
// must also be put back in showLaterMembers.
RDS_InfomationenDlg::LaterMembers RDS_InfomationenDlg::laterMembers() const {
    LaterMembers m;
    for (int i = 0; i < 5; ++i)
        m.fromStream[i] = fromStream_[i]->isChecked();
    m.clockTime = clockTime_->isChecked();
    m.sdtName = sdtName_->isChecked();
    m.withExtension = withExtension_->isChecked();
    m.extension = extension_->text();
    return m;
}

void RDS_InfomationenDlg::showLaterMembers() {
    for (int i = 0; i < 5; ++i)
        fromStream_[i]->setChecked(later_.fromStream[i]);
    clockTime_->setChecked(later_.clockTime);
    sdtName_->setChecked(later_.sdtName);
    withExtension_->setChecked(later_.withExtension);
    extension_->setText(later_.extension);
    // Setting checks from code triggers no clicked handler, so the enabled states have to be
    // brought in line by hand.
    applySdtState();
}

// Switches only which side can be edited; neither the code nor the entries are recalculated until
// the next input.
void RDS_InfomationenDlg::OnHexInput() {
    hexadecimalInput = hex_->isChecked();
    enablePiInputs();
}

void RDS_InfomationenDlg::OnPsExtension() {
    extension_->setEnabled(withExtension_->isChecked());
    if (!withExtension_->isChecked()) extension_->clear();
}

// Runs when the option is switched on and also when it is switched off; in both cases the
// extension and the name from the stream are given up and not restored.
void RDS_InfomationenDlg::OnUseSdtName() {
    applySdtState();
    withExtension_->setChecked(false);
    extension_->clear();
    fromStream_[0]->setChecked(false);
}

// Writes to the card record only; nothing is sent. PI is taken from the entries in hexadecimal
// mode too, since UpdatePiCode keeps them in step with the typed code.
void RDS_InfomationenDlg::StoreRdsData() {
    hexadecimalInput = hex_->isChecked();
    CardRecord& card = Current();
    const uint8_t t = card.cardType;
    const bool multi = rds::IsMultiOutputType(t);
    const rds::Places at = rds::PlacesOf(t, channel, outputIndex);
    // First, so that a reference out of range leaves the later controls as
    // they were taken last.
    const rds::PiParts parts{std::max(0, country_->currentIndex()), std::max(0, range_->currentIndex()),
                             takeReference()};
    rds::StorePs(card, at, multi, ps_->text(), multi && withExtension_->isChecked(), extension_->text());
    const bool withMs = multi || t == 0xDA || t == 0xDB;
    // Replaces the whole word, so bits that ComposeWord does not know are cleared.
    SetWordAt(at.word, rds::ComposeWord(tp_->isChecked(), pty_->currentIndex(), ms_->currentIndex(), withMs));
    SetWordAt(at.pi, rds::ComposePi(parts));
    // Single-output cards end here, as their place for the sources is -1.
    if (!multi) return;
    uint16_t sources = 0;
    const int bits[5] = {7, 6, 5, 2, 1};
    for (int i = 0; i < 5; ++i)
        if (fromStream_[i]->isChecked()) sources |= uint16_t(1 << bits[i]);
    if (clockTime_->isChecked()) sources |= 0x10;
    if (t != 0xA2 && sdtName_->isChecked()) sources |= 0x08;
    if (withExtension_->isChecked()) sources |= 0x01;
    // Same bit layout as read in OnInitDialog; the high byte is written as zero.
    SetWordAt(at.sources, sources);
}

// A hexadecimal PI code without a number is refused; the entries keep the
// last code that was one.
bool RDS_InfomationenDlg::piCodeValid() {
    uint16_t pi = 0;
    if (!hex_->isChecked() || cards::FieldBinder::ParseHex16(piCode_->text(), pi)) return true;
    platform::MessageBox(QStringLiteral("The PI-Code is not a hexadecimal number!"),
                         QStringLiteral("Wrong input!"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

// Reached by Close and Enter. An invalid hexadecimal code keeps the dialog open with nothing
// stored; a reference out of range is only corrected, stored and the dialog closed.
void RDS_InfomationenDlg::accept() {
    if (!piCodeValid()) return;
    StoreRdsData();
    QDialog::accept();
}

// The programming of the satellite-to-PAL card: the unit and the installed
// card are checked as its Program card does before anything is sent.
bool RDS_InfomationenDlg::checkInstalledCard() {
    const int unit = currentUnit, slot = currentSlot;
    if (bus::IdentifyBaseUnit() == 0) return false;
    uint8_t image[27] = {};
    if (!cards::CardBusStep(bus::SendTelegram(0xA0, unit, slot, image, bus::UnitAddress(unit)))) return false;
    const CardRecord& card = Current();
    // Type and subtype come from bytes 0 and 13 of the reply. Catalogue positions are compared
    // instead of raw bytes, so different codes that lead to the same catalogue entry count as
    // equal.
    if (FindCardTypeIndex(card.cardType, card.cardSubtype) == FindCardTypeIndex(image[0], image[13]))
        return true;
    platform::MessageBox(QStringLiteral("The selected card type and the installed card type are not equal!"),
                         QString::number(slot + 1) + QStringLiteral(". Plug-in card"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

// The entries go into the record before the card is checked, so they are kept there even when the
// check or the transfer fails. busy_ keeps a second click from starting another exchange while
// this one runs.
void RDS_InfomationenDlg::OnProgramRdsData() {
    if (programmingFlag != 0 || busy_ || !piCodeValid()) return;
    busy_ = true;
    const int unit = currentUnit, slot = currentSlot;
    StoreRdsData();
    // The order matters: telegram 0x03 goes out only after the installed card has matched, and the
    // block only after that telegram was accepted.
    if (checkInstalledCard() &&
        bus::SendTelegram(0x03, unit, slot, nullptr, bus::UnitAddress(unit)) == bus::kResultOk) {
        bus::WaitInterruptible(400);
        // The RDS block: the four bytes from +266 backwards (the PS flag set
        // in +267), then the service name of +915, control characters sent
        // as spaces.
        const uint8_t* r = Current().bytes();
        cards::RecordFrame block(unit, slot);
        block.Carry(r[269]).Carry(r[268]).Carry(r[267], uint8_t(r[267] | 0x08)).Carry(r[266]);
        // Only the first eight characters are sent. The zero bytes behind a short or empty name
        // count as control characters and so go out as spaces.
        for (int i = 0; i < 8; ++i)
            block.Carry(r[915 + i], r[915 + i] < 0x20 ? uint8_t(' ') : r[915 + i]);
        block.Send(0x30);
    }
    busy_ = false;
}

// Asks the card which RDS items the stream of this output contains and marks their labels. The
// check boxes and the record are left alone; the user decides what to take over.
void RDS_InfomationenDlg::OnAnalyse() {
    if (busy_) return;
    busy_ = true;
    CLabel* ps = streamLabels_[0];
    // Removes a name that an earlier analysis appended to the label.
    ps->SetText(QStringLiteral("Service name (PS)"));
    // The card counts outputs from 1, the dialog from 0.
    const uint8_t output = uint8_t(outputIndex + 1);
    const int result = bus::ExchangeCardSubFrame(currentUnit, currentSlot, 0x28, &output, 1);
    busy_ = false;
    if (result != bus::kResultOk) return;
    const uint8_t* frame = bus::CardSubFrame;
    // The presence bits of the reply differ from the sources word: PI is 0x08 and M/S 0x04 here,
    // but 0x04 and 0x02 in the record. The two must not be copied into each other.
    const uint8_t present = frame[3];
    if (present == 0) {
        platform::MessageBox(QStringLiteral("There are no RDS-Data in the data stream!"),
                             QString::asprintf("RDS-Information of the %d. Program", outputIndex + 1),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    const auto mark = [](CLabel* label, bool set) {
        label->SetBold(set);
        label->SetTextColor(set ? QColor(0, 176, 80) : QColor(0, 0, 0));
    };
    mark(ps, present & 0x80);
    const int length = frame[0];
    if ((present & 0x80) && type() == 0xA2 && length > 3) {
        // The received name: at most what the reply holds.
        const int n = std::min(length - 3, bus::kSubFrameSize - 4);
        ps->SetText(QStringLiteral("Service name (PS) => ") +
                    platform::FieldText(reinterpret_cast<const char*>(frame + 4), size_t(n)));
    }
    mark(streamLabels_[2], present & 0x40); // PTY
    mark(streamLabels_[3], present & 0x20); // RT
    mark(streamLabels_[4], present & 0x08); // PI
    mark(streamLabels_[5], present & 0x04); // M/S
    CLabel* ct = streamLabels_[1];
    // Unlike the other labels, which only turn black, the clock time label disappears when the
    // stream has none.
    ct->setVisible(present & 0x10);
    mark(ct, present & 0x10);
}
