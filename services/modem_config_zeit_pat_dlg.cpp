/*
 * Runs the dialog that sets up time-shared channels: it scans the project's cards into a reference
 * list and a switching list, fills the combo boxes from them, and translates between the widgets
 * and the four-byte switching records in BusController(). In the card combo boxes index 0 means
 * nothing is selected, so list element i sits at index i + 1. One entry is on screen at a time:
 * StoreEntry must run while entry_ still names it, and ShowEntry after entry_ has changed. The
 * selected reference card can also be asked for its clock, which the time test repeats and logs to
 * a file.
 */
#include "services/modem_config_zeit_pat_dlg.h"

#include "link/card_subcommand.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/channel_table.h"
#include "project/dvb_date.h"
#include "project/import_folder.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstring>

using namespace project;
namespace field = project::card_field;
using platform::FieldText;

namespace {

constexpr std::size_t kListMax = 130;
// The dialog's widget arrays hold six elements and the control numbers follow on without a gap
// (times 1478 to 1483, infos from 1484), so a count above six would overrun the arrays and reuse
// numbers.
constexpr int kSwitchings = kTimeSharedSwitchings;

bool In(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}
// Gate for both lists: BuildCardLists skips a card that fails here before it looks at any label,
// so a type added to one of its later tests must be listed here too.
bool Qualifies(uint8_t t) {
    return t == 0x4C || t == 0x4D || t == 0x50 || t == 0x53 || t == 0x55 || t == 0x57 || t == 0x58 ||
           t == 0x5B || t == 0x5C || In(t, 0x68, 0x6D) || t == 0x7A || t == 0xA0 || t == 0xA1 ||
           In(t, 0xD1, 0xD8) || In(t, 0xE0, 0xE7) || t == 0xF2 || t == 0xF8;
}
// Both ranges also lie inside Qualifies. Cards of these types can serve as time reference through
// channel A and are shown under their current service name if they have one.
bool Decoder(uint8_t t) {
    return In(t, 0xD1, 0xD8) || In(t, 0xE0, 0xE7);
}
// Cards of these types are compared with both labels of a channel row, all others with the first
// label only.
bool TwoLabelType(uint8_t t) {
    return t == 0x7A || t == 0xF2 || t == 0xF8;
}
QString Text(const uint8_t* field, std::size_t size) {
    return FieldText(reinterpret_cast<const char*>(field), size);
}

// The card's time as four digits with a colon, "? : ?" when it has none.
QString CardTimeText(const bus::CardClockRecord& clock) {
    if (clock.status != 0) return QStringLiteral("? : ?");
    // The bytes are printed as hex digits, which suits packed BCD: 0x07 and 0x30 give 07:30.
    return QString::asprintf("%02X:%02X", clock.bytes[1], clock.bytes[2]);
}

} // namespace

// Walks the labelled channel rows and, for each one, every slot of every unit, so the entries of
// one channel end up next to each other. Each card is tested for channel A and then for channel B,
// and can give up to two switching entries per row.
void BuildCardLists(std::vector<TimeSharedCard>& reference, std::vector<TimeSharedCard>& switching) {
    reference.clear();
    switching.clear();
    auto add = [](std::vector<TimeSharedCard>& list, const TimeSharedCard& card) {
        if (list.size() < kListMax) list.push_back(card);
    };
    // The clamp keeps the unit index below kMaxUnits whatever count the project header holds.
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int row = 0; row < channelRowCount && row < kChannelTableSize; ++row) {
        const QString label1 = FieldText(channelTable[row].label);
        const QString label2 = FieldText(channelTable[row].label2);
        if (label1.isEmpty()) continue;
        const std::size_t before = switching.size();
        for (int u = 0; u < units; ++u) {
            const int slots = SlotsOfUnitType(Unit(u).unitType);
            for (int s = 0; s < slots; ++s) {
                const CardRecord& c = Card(u, s);
                const uint8_t type = c.cardType;
                if (!Qualifies(type)) continue;
                // One object serves both channels: it starts with channel A's frequency and slot
                // byte, and the channel B part overwrites its fields. The lists take copies, so an
                // entry already added is not changed by this.
                TimeSharedCard card{QString(),
                                    QString(),
                                    {c.outputFrequencyA[0], c.outputFrequencyA[1]},
                                    Header().busAddress[u],
                                    u,
                                    uint8_t(s + 1)};
                // Channel A
                const QString labelA = FieldText(c.outputChannel);
                const QString nameA = FieldText(c.programNameA);
                const bool matchA = labelA == label1 || (TwoLabelType(type) && labelA == label2);
                const QString name852 = Text(c.area(field::kCurrentService), 21);
                if (matchA && !nameA.isEmpty()) {
                    card.label = labelA;
                    card.name =
                        ((In(type, 0x68, 0x6C) || Decoder(type)) && !name852.isEmpty()) ? name852 : nameA;
                    add(switching, card);
                }
                // A reference entry needs only the matching first label; unlike a switching entry
                // it is added even if the program name is empty.
                if ((type == 0x6B || type == 0x6C || Decoder(type)) && labelA == label1) {
                    card.label = labelA;
                    card.name = name852;
                    add(reference, card);
                }
                // Channel B
                const QString labelB = FieldText(c.outputChannelB);
                const QString nameB = FieldText(c.programNameB);
                card.label = labelB;
                card.frequency[0] = c.byte(field::kOutputFrequency, Channel::B, 0);
                card.frequency[1] = c.byte(field::kOutputFrequency, Channel::B, 1);
                // Without the check for an empty label2, a card with no channel B label would
                // match every row that has no second label.
                if (TwoLabelType(type) && labelB == label2 && !label2.isEmpty()) {
                    if (!nameB.isEmpty()) {
                        card.name = nameB;
                        add(switching, card); // slot byte without bit 7
                    }
                } else if ((TwoLabelType(type) || type == 0x50 || type == 0x53 || type == 0x55 ||
                            type == 0x57 || type == 0x58 || type == 0x5B || type == 0x5C || type == 0xA0 ||
                            type == 0xA1 || Decoder(type)) &&
                           labelB == label1) {
                    // Bit 7 marks channel B, so slot 3 becomes 0x83. Types 0x4C, 0x4D and 0x68 to
                    // 0x6D never get here and are offered with channel A only.
                    card.slotByte = uint8_t(s + 1) | 0x80;
                    if (type == 0x50 || type == 0x55 || type == 0x57) {
                        card.name = nameB;
                        add(reference, card);
                    }
                    if (!nameB.isEmpty()) {
                        const QString name936 = Text(c.area(field::kCurrentService, Channel::B), 21);
                        card.name = Decoder(type) && !name936.isEmpty() ? name936 : nameB;
                        add(switching, card);
                    }
                }
            }
        }
        // Only channels fed by two cards or more are switched.
        if (switching.size() == before + 1) switching.pop_back();
    }
}

// Drops the colon, pads a short text with one leading zero and reads two digits each for hours and
// minutes: "7:30" becomes "730", then "0730", then 7 * 60 + 30 = 450. Empty text gives 0, which is
// midnight.
int ParseSwitchingTime(const QString& text) {
    QString t = text.left(6);
    t.remove(u':');
    if (t.size() < 4) t.prepend(u'0');
    const int hours = t.mid(0, 2).toInt();
    const int minutes = t.mid(2, 2).toInt();
    const int total = hours * 60 + minutes;
    return total < 1440 ? total : 0;
}

ModemConfigZeitPatDlg::ModemConfigZeitPatDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog195"));
    setWindowTitle(QStringLiteral("Time-shared RF-Channels"));
    referenceCombo_ = Numbered(new QComboBox(this), 1359);
    referenceInfo_ = Numbered(new QLabel(this), 1490);
    auto* readButton = Numbered(new QPushButton(QStringLiteral("&Read time"), this), 1381);
    readButton->setAccessibleName(AccessibleText(readButton->text()));
    // Push buttons in a QDialog are auto-default, so without this the Return key in a time field
    // could start a read from the card.
    readButton->setAutoDefault(false);
    time_ = Numbered(new QLineEdit(this), 1380);
    time_->setEnabled(false);
    time_->setAccessibleName(QStringLiteral("Time"));
    date_ = Numbered(new QLineEdit(this), 1383);
    date_->setEnabled(false);
    date_->setAccessibleName(QStringLiteral("Date"));
    date_->setMinimumWidth(date_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16);
    timeTest_ = Numbered(new QPushButton(QStringLiteral("time test"), this), 1382);
    timeTest_->setAutoDefault(false);
    connect(readButton, &QPushButton::clicked, this, [this] { readTime(); });
    connect(timeTest_, &QPushButton::clicked, this, &ModemConfigZeitPatDlg::onTimeTest);
    // onTimeTest gets its path only through this function, so replacing it lets the test run
    // without a file dialog.
    chooseTestFile = [this] {
        return QFileDialog::getSaveFileName(this, QString(),
                                            QDir(programDirectory).filePath(QStringLiteral("*.tst")),
                                            QStringLiteral("Zeit-Test (*.tst)"));
    };
    entryCombo_ = Numbered(new QComboBox(this), 1366);
    group_ = Numbered(new QGroupBox(this), 1491);
    auto* grid = new QGridLayout(group_);
    for (int s = 0; s < kSwitchings; ++s) {
        times_[s] = Numbered(new QLineEdit(group_), 1478 + s);
        times_[s]->setMaxLength(6);
        // This limits the characters, not the form; the text is interpreted only when
        // ParseSwitchingTime runs on storing.
        times_[s]->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9:]*"), times_[s]));
        times_[s]->setAccessibleName(QStringLiteral("Time %1").arg(s + 1));
        cards_[s] = Numbered(new QComboBox(group_), 1360 + s);
        cards_[s]->setAccessibleName(QStringLiteral("Card %1").arg(s + 1));
        infos_[s] = Numbered(new QLabel(group_), 1484 + s);
        grid->addWidget(times_[s], s, 0);
        grid->addWidget(cards_[s], s, 1);
        grid->addWidget(infos_[s], s, 2);
        // The activated signal comes only from the user's choice, so setCurrentIndex in ShowEntry
        // and showSwitching does not call onSwitchingChanged.
        connect(cards_[s], &QComboBox::activated, this, [this, s] { onSwitchingChanged(s); });
    }
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setAccessibleName(AccessibleText(close->text()));
    connect(close, &QPushButton::clicked, this, &ModemConfigZeitPatDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelFor(QStringLiteral("Time reference:"), referenceCombo_, this));
    layout->addWidget(referenceCombo_);
    layout->addWidget(referenceInfo_);
    auto* clockRow = new QHBoxLayout;
    clockRow->addWidget(readButton);
    clockRow->addWidget(time_);
    clockRow->addWidget(date_);
    clockRow->addWidget(timeTest_);
    clockRow->addStretch();
    layout->addLayout(clockRow);
    layout->addWidget(entryCombo_);
    layout->addWidget(group_);
    layout->addWidget(close, 0, Qt::AlignRight);
    entryCombo_->setAccessibleName(QStringLiteral("Time controlled switching"));

    // OnInitDialog
    timeTest_->setVisible(traceEnabled != 0);
    // Stays hidden until readTime receives a date.
    date_->setVisible(false);
    BuildCardLists(reference_, switching_);
    const BusControllerRecord& r = BusController();
    referenceCombo_->addItem(QStringLiteral("none"));
    int selected = 0;
    for (std::size_t i = 0; i < reference_.size(); ++i) {
        referenceCombo_->addItem(reference_[i].label + QStringLiteral(" - ") + reference_[i].name);
        // Address 0 means that no reference is stored. The test of selected keeps the first match
        // if several entries carry the same address and slot byte.
        if (r.timeReferenceAddress && reference_[i].busAddress == r.timeReferenceAddress &&
            reference_[i].slotByte == r.timeReferenceSlot && !selected)
            selected = int(i) + 1;
    }
    auto showReference = [this] {
        const int i = referenceCombo_->currentIndex();
        referenceInfo_->setText(i > 0 ? slotInfo(reference_[std::size_t(i - 1)], true) : QString());
    };
    referenceCombo_->setCurrentIndex(selected);
    // Called by hand because the signal is not connected yet; index 0 would not be reported as a
    // change anyway.
    showReference();
    connect(referenceCombo_, &QComboBox::currentIndexChanged, this, showReference);
    for (QComboBox* combo : cards_) {
        combo->addItem(QStringLiteral("unassigned"));
        for (const TimeSharedCard& c : switching_)
            combo->addItem(c.label + QStringLiteral(" - ") + c.name);
    }
    for (int e = 1; e <= kTimeSharedEntries; ++e)
        entryCombo_->addItem(QStringLiteral("%1. Time controlled switching").arg(e));
    entryCombo_->setCurrentIndex(0);
    ShowEntry();
    connect(entryCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The order matters: the widgets still show the old entry, so they are stored under the
        // old entry_ before the index moves on and ShowEntry overwrites them.
        StoreEntry();
        entry_ = std::clamp(index, 0, kTimeSharedEntries - 1);
        ShowEntry();
    });
}

ModemConfigZeitPatDlg::~ModemConfigZeitPatDlg() = default;

QString ModemConfigZeitPatDlg::slotInfo(const TimeSharedCard& card, bool reference) const {
    // Address 5 with slot byte 0x83 gives "005 - 3. Card - Channel B"; the low four bits are the
    // slot, and a reference is shown without the channel.
    QString text = QString::asprintf("%.3d - %d", card.busAddress, card.slotByte & 0x0F);
    if (reference) return text + QStringLiteral(". Card");
    return text + QStringLiteral(". Card - ") +
           ((card.slotByte & 0x80) ? QStringLiteral("Channel B") : QStringLiteral("Channel A"));
}

void ModemConfigZeitPatDlg::ShowEntry() {
    group_->setTitle(QStringLiteral("Parameters of the %1. Time controlled switching").arg(entry_ + 1));
    for (int s = 0; s < kSwitchings; ++s) {
        // showSwitching sets the index only when it finds a matching card, so the choice left from
        // the previous entry has to be cleared first.
        cards_[s]->setCurrentIndex(0);
        showSwitching(s);
    }
}

void ModemConfigZeitPatDlg::showSwitching(int s) {
    // Record layout: bus address (0 = unassigned), slot byte, then the minutes of the day with the
    // low byte first.
    const uint8_t* w = BusController().timeShared[entry_][s];
    if (w[0] == 0) {
        times_[s]->setEnabled(false);
        times_[s]->clear();
        infos_[s]->clear();
        return;
    }
    const int minutes = w[2] | w[3] << 8;
    times_[s]->setEnabled(true);
    // For example, bytes 0xC2 and 0x01 are 0x01C2 = 450 minutes, shown as 7:30.
    times_[s]->setText(QString::asprintf("%d:%.2d", minutes / 60, minutes % 60));
    for (std::size_t i = 0; i < switching_.size(); ++i)
        if (switching_[i].busAddress == w[0] && switching_[i].slotByte == w[1]) {
            cards_[s]->setCurrentIndex(int(i) + 1);
            infos_[s]->setText(slotInfo(switching_[i], false));
            break;
        }
}

// Changes only the widgets; the record is written later by StoreEntry. A newly assigned card whose
// time is left empty is stored with 00:00.
void ModemConfigZeitPatDlg::onSwitchingChanged(int s) {
    const int i = cards_[s]->currentIndex();
    if (i <= 0) {
        times_[s]->setEnabled(false);
        times_[s]->clear();
        infos_[s]->clear();
    } else {
        times_[s]->setEnabled(true);
        infos_[s]->setText(slotInfo(switching_[std::size_t(i - 1)], false));
    }
}

void ModemConfigZeitPatDlg::storeSwitching(int s) {
    uint8_t* w = BusController().timeShared[entry_][s];
    const int i = cards_[s]->currentIndex();
    if (i <= 0) {
        // Clearing the address is what marks the switching as unassigned for showSwitching and for
        // the sort in StoreEntry.
        std::memset(w, 0, 4);
        return;
    }
    const TimeSharedCard& card = switching_[std::size_t(i - 1)];
    const int minutes = ParseSwitchingTime(times_[s]->text());
    w[0] = card.busAddress;
    w[1] = card.slotByte;
    // The inverse of showSwitching: 450 is split into 0xC2 and 0x01.
    w[2] = uint8_t(minutes);
    w[3] = uint8_t(minutes >> 8);
}

// Writes the reference choice and the visible entry into the controller record, then sorts that
// entry. The widgets are not refreshed after the sort, so the new order shows when the entry is
// displayed again.
void ModemConfigZeitPatDlg::StoreEntry() {
    BusControllerRecord& r = BusController();
    const int ref = referenceCombo_->currentIndex();
    if (ref > 0) {
        r.timeReferenceAddress = reference_[std::size_t(ref - 1)].busAddress;
        r.timeReferenceSlot = reference_[std::size_t(ref - 1)].slotByte;
    } else {
        r.timeReferenceAddress = 0;
        r.timeReferenceSlot = 0;
    }
    for (int s = 0; s < kSwitchings; ++s)
        storeSwitching(s);
    auto& e = r.timeShared[entry_];
    auto time = [](const uint8_t* w) { return w[2] | w[3] << 8; };
    // Puts the assigned switchings in ascending time: 20:00, 07:30 becomes 07:30, 20:00. The test
    // of e[j][0] is needed because a cleared row reads as time 0 and would otherwise move ahead of
    // the assigned ones.
    for (int i = 0; i < kSwitchings; ++i)
        for (int j = i + 1; j < kSwitchings; ++j)
            if (e[j][0] && time(e[j]) < time(e[i])) std::swap(e[i], e[j]);
    // For controller types other than 3 the reference is kept only while at least one entry has an
    // address in its first switching.
    if (r.controllerType != 3) {
        bool any = false;
        for (int n = 0; n < kTimeSharedEntries; ++n)
            any = any || r.timeShared[n][0][0];
        if (!any) r.timeReferenceAddress = r.timeReferenceSlot = 0;
    }
}

bool ModemConfigZeitPatDlg::readTime() {
    const int ref = referenceCombo_->currentIndex();
    if (ref <= 0) return false;
    const TimeSharedCard& card = reference_[std::size_t(ref - 1)];
    // Bit 7 is masked off and the slot made zero-based for the call: 0x83 asks for slot index 2.
    // Only a result of 1 counts as a completed read, and CardClock is not used before that.
    if (bus::SendCardSubCommand(0xA2, card.unit, (card.slotByte & 0x0F) - 1) != 1) return false;
    const bus::CardClockRecord& clock = bus::CardClock;
    time_->setText(CardTimeText(clock));
    if (clock.status == 0 && clock.mjd != 0) {
        const CalendarDate d = MjdToDate(clock.mjd);
        date_->setText(QString::asprintf("%2d.%02d.%4d", d.day, d.month, d.year));
        date_->setVisible(true);
    } else {
        date_->setVisible(false);
    }
    // An answer without a valid time also counts as a read, so the time test logs "? : ?" and
    // carries on.
    return true;
}

// Logs the PC's and the card's time every 20 s until a read fails or Q is held.
void ModemConfigZeitPatDlg::onTimeTest() {
    if (referenceCombo_->currentIndex() <= 0) return;
    const QString path = chooseTestFile ? chooseTestFile() : QString();
    if (path.isEmpty()) return;
    // The dialog may be taken into BC_Import, where no file goes through a link.
    if (!project::ImportWayIsClear(path)) return;
    // The log is read while the test runs: it is replaced whole with each
    // line, so that a reader sees every line written so far, and a write
    // that fails (a full disk) leaves those lines and ends the test once it
    // has been told.
    QByteArray logged;
    const QString notSaved =
        QStringLiteral("The file can not be saved!\n\nPerhaps the file is write protected!");
    // The test starts a new log: the file is made empty before the first read.
    const platform::WriteResult created = project::WriteImportFile(path, logged);
    if (!created) {
        if (!created.Reported())
            platform::MessageBox(notSaved, QStringLiteral("File Error!"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    using platform::HeldKey;
    // Q is tested first, so holding it ends the test without another request to the card.
    while (!platform::IsKeyHeld(HeldKey::Q) && readTime()) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString line =
            QString::asprintf("PC: %02d:%02d %02d.%02d.%04d -> Karte: ", now.time().hour(),
                              now.time().minute(), now.date().day(), now.date().month(), now.date().year()) +
            time_->text() + QStringLiteral("\r\n");
        // The new line is added to a copy, and logged takes it over only after the write
        // succeeded. On failure logged is therefore empty exactly when no line was saved, which
        // selects the message below.
        const QByteArray next = logged + line.toLatin1();
        const platform::WriteResult written = project::WriteImportFile(path, next);
        if (!written) {
            // A failure that has already been reported must not bring up a second message.
            if (!written.Reported())
                platform::MessageBox(
                    logged.isEmpty()
                        ? notSaved
                        : QStringLiteral("The time test log could not be written further:\n\n%1\n\nThe "
                                         "test was stopped; the file keeps the lines written before.")
                              .arg(QDir::toNativeSeparators(path)),
                    QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
            break;
        }
        logged = next;
        // A or Q held satisfies the wait's condition, but the loop ends only on Q; after A it goes
        // on to the next reading.
        platform::PumpEvents(
            20000, [] { return platform::IsKeyHeld(HeldKey::A) || platform::IsKeyHeld(HeldKey::Q); });
    }
}

// The visible entry is stored only here or on a change of entry, so this must come before the
// dialog closes.
void ModemConfigZeitPatDlg::accept() {
    StoreEntry();
    QDialog::accept();
}
