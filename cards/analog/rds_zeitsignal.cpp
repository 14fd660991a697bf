/*
 * Edits the option byte in the current card's record through two check boxes with a list each.
 * ShowConfiguration unpacks the byte into the controls, StoreConfiguration packs them back through
 * ComposeClockSourceByte. Read and Set first pass CheckClockSupport, then exchange the byte with
 * the card; Read also shows the synchronisation time from the answer. The busy_ flag keeps a
 * second exchange or Close from starting while one runs.
 */
#include "cards/analog/rds_zeitsignal.h"

#include "cards/current_card.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/dvb_date.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr uint8_t kFromProgram = 0x20;
constexpr uint8_t kFromTuner = 0x02;
constexpr uint8_t kSynchronised = 0x80;

using cards::current::Current;

uint8_t& OptionByte() {
    return Current().bytes()[card_field::kOptionByte];
}

// Each half of the byte is one decimal digit, so 0x09 gives "09" with its leading zero.
QString Bcd2(uint8_t b) {
    return QString::number(b >> 4) + QString::number(b & 0x0F);
}

} // namespace

uint8_t ComposeClockSourceByte(bool fromProgram, int program, bool fromTuner, int tuner) {
    // Nothing chosen in a list counts as its first entry.
    const int p = program < 0 ? 0 : program & 7;
    const int t = tuner < 0 ? 0 : tuner & 1;
    // Entry 3 and tuner entry 1 with both boxes ticked give 0x20 | 0x0C | 0x02 | 0x01 = 0x2F. The
    // numbers are packed even when their box is clear, so a choice survives switching its source
    // off.
    return uint8_t((fromProgram ? kFromProgram : 0) | p << 2 | (fromTuner ? kFromTuner : 0) | t);
}

QString LastSynchronisationText(const uint8_t* answer) {
    if (!(answer[2] & kSynchronised)) return QStringLiteral("Last Time synchronization: ??.??.?? - ??:??");
    const QString time = Bcd2(answer[6]) + QLatin1Char(':') + Bcd2(answer[7]);
    // High byte 0xE8 and low byte 0x7E make 59518, which is 31.10.2021.
    const int mjd = answer[3] << 8 | answer[4];
    // A card that knows the time but no date yet.
    if (mjd == 0) return QStringLiteral("Last Time synchronization: ??.??.?? - ") + time;
    const CalendarDate date = MjdToDate(mjd);
    return QString::asprintf("Last Time synchronization: %02d.%02d.%04d - ", date.day, date.month,
                             date.year) +
           time;
}

RDS_Zeitsignal::RDS_Zeitsignal(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog245"));
    setWindowTitle(QStringLiteral("Source for the RDS-Time signal (CT)"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    useProgram_ = Numbered(new QCheckBox(QStringLiteral("CT from the RDS data of program"), this), 1773);
    program_ = Numbered(new QComboBox(this), 1870);
    program_->setAccessibleName(QStringLiteral("Program"));
    useTuner_ = Numbered(new QCheckBox(QStringLiteral("CT generated from the TDT of tuner"), this), 1774);
    tuner_ = Numbered(new QComboBox(this), 1871);
    tuner_->setAccessibleName(QStringLiteral("Tuner"));
    grid->addWidget(useProgram_, 0, 0);
    grid->addWidget(program_, 0, 1);
    grid->addWidget(useTuner_, 1, 0);
    grid->addWidget(tuner_, 1, 1);
    layout->addLayout(grid);
    lastSync_ =
        Numbered(new QLabel(QStringLiteral("Last Time synchronization: ??.??.?? - ??:??"), this), 1875);
    layout->addWidget(lastSync_);

    auto* buttons = new QHBoxLayout;
    read_ = Numbered(new QPushButton(QStringLiteral("&Read CT-Configuration"), this), 1873);
    set_ = Numbered(new QPushButton(QStringLiteral("&Set CT-Configuration"), this), 1872);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {read_, set_, close}) {
        b->setAutoDefault(false);
        b->setAccessibleName(AccessibleText(b->text()));
        buttons->addWidget(b);
    }
    close->setDefault(true);
    layout->addLayout(buttons);

    connect(read_, &QPushButton::clicked, this, &RDS_Zeitsignal::OnReadConfiguration);
    connect(set_, &QPushButton::clicked, this, &RDS_Zeitsignal::OnSetConfiguration);
    connect(close, &QPushButton::clicked, this, &RDS_Zeitsignal::accept);
    // setChecked does not emit clicked, so ShowConfiguration has to set the enabled state of both
    // lists itself.
    connect(useProgram_, &QCheckBox::clicked, this, &RDS_Zeitsignal::OnUseProgramCt);
    connect(useTuner_, &QCheckBox::clicked, this, &RDS_Zeitsignal::OnUseTunerTdt);
}

int RDS_Zeitsignal::DoModal() {
    OnInitDialog();
    return exec();
}

// Appends to the lists without clearing them, so it expects to run once per dialog object.
void RDS_Zeitsignal::OnInitDialog() {
    const uint8_t type = Current().cardType;
    tuner_->addItems({QStringLiteral("[A]"), QStringLiteral("[B]")});
    tuner_->setCurrentIndex(0);
    // The hidden tuner controls still take part: ShowConfiguration loads bits 0 and 1 into them
    // and StoreConfiguration writes them back.
    const bool noTuners = type == 0xA2;
    useTuner_->setVisible(!noTuners);
    tuner_->setVisible(!noTuners);
    const int programs = type == 0xDC || type == 0x82 ? 2 : type == 0xA2 || type == 0x83 ? 4 : 8;
    for (int k = 1; k <= programs; ++k)
        program_->addItem(QString::number(k));
    program_->setCurrentIndex(0);
    ShowConfiguration();
}

void RDS_Zeitsignal::ShowConfiguration() {
    const uint8_t b = OptionByte();
    useProgram_->setChecked(b & kFromProgram);
    program_->setEnabled(b & kFromProgram);
    // A program beyond the card's outputs selects nothing.
    const int program = (b >> 2) & 7;
    // On a two-program card the byte 0x2C names entry 3, which the list lacks. Nothing is
    // selected, and storing that unchanged gives 0x20, the first program.
    program_->setCurrentIndex(program < program_->count() ? program : -1);
    useTuner_->setChecked(b & kFromTuner);
    tuner_->setEnabled(b & kFromTuner);
    tuner_->setCurrentIndex(b & 1);
}

void RDS_Zeitsignal::StoreConfiguration() {
    OptionByte() = ComposeClockSourceByte(useProgram_->isChecked(), program_->currentIndex(),
                                          useTuner_->isChecked(), tuner_->currentIndex());
}

void RDS_Zeitsignal::OnUseProgramCt() {
    program_->setEnabled(useProgram_->isChecked());
}

void RDS_Zeitsignal::OnUseTunerTdt() {
    tuner_->setEnabled(useTuner_->isChecked());
}

// Type 0xA2 passes without an exchange. Other cards are identified anew, so the version tested is
// that of the installed card. A failed telegram returns 0 with no box from here.
int RDS_Zeitsignal::CheckClockSupport() {
    if (Current().cardType == 0xA2) return 1;
    UnitIdentSlot& ident = g_project.unitIdent[currentUnit].cards[currentSlot];
    if (bus::SendTelegram(0xE6, currentUnit, currentSlot, &ident.cardType,
                          Header().busAddress[currentUnit]) != bus::kResultOk)
        return 0;
    if (ident.cardVersion >= 0x18) return 1;
    platform::MessageBox(
        QStringLiteral("Please use the software version xx.18 or greater for the time clock!"),
        QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    return 0;
}

void RDS_Zeitsignal::OnReadConfiguration() {
    if (busy_) return;
    busy_ = true;
    // On failure the text and controls stay as they were. On success the controls are reloaded
    // from the record, which drops choices not yet stored.
    if (CheckClockSupport() && bus::ReadOptionByte(currentUnit, currentSlot) == 0) {
        lastSync_->setText(LastSynchronisationText(bus::CardSubFrame));
        ShowConfiguration();
    }
    busy_ = false;
}

void RDS_Zeitsignal::OnSetConfiguration() {
    if (busy_) return;
    busy_ = true;
    if (CheckClockSupport()) {
        // Stored after the check, so a refused card leaves the record alone, and before the write,
        // which is given only the unit and slot.
        StoreConfiguration();
        bus::WriteOptionByte(currentUnit, currentSlot);
    }
    busy_ = false;
}

// Escape does not come here but goes to QDialog::reject, which stores nothing.
void RDS_Zeitsignal::accept() {
    if (busy_) return;
    StoreConfiguration();
    QDialog::accept();
}
