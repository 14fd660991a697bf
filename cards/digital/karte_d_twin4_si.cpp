/*
 * Lets the user tick which services and PIDs of channel A to drop and which channel B PIDs to pass
 * or remap, and measures the data rates. Stream lists come page by page from the card into
 * services_, pidsA_ and pidsB_; the trees are drawn from these lists, with their ticks taken from
 * the card record. Clicks in the trees set flags, which timer ticks turn into list state;
 * storeSelections() puts that state into the record, and OnSetFilter() sends it. Ticks not stored
 * before a rebuild are lost. running_ and busy_ keep user actions and polling apart.
 */
#include "cards/digital/karte_d_twin4_si.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "link/card_chains_twin4.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/signal_quality.h"
#include "project/stream_texts.h"
#include "widgets/ask_project_password.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace project;
namespace field = project::card_field;
using bus::CardSubFrame;

namespace {

// What an item of the trees stands for: kind, then the indices.
enum ItemKind { kServiceItem = 1, kServicePidItem, kFlatPidItem, kBarkerItem };
constexpr int kItemRole = Qt::UserRole + 1;

// Packs an item's identity into one int: the kind from bit 24 up, a in bits 12 to 23, b in bits 0
// to 11. Both indices must stay below 4096, or they spill into the next field. Kind 2 with a = 3
// and b = 5 gives 0x02003005.
int Encode(int kind, int a, int b = 0) {
    return kind << 24 | a << 12 | b;
}
// A null item gives 0, which is no ItemKind because the enum starts at 1. Callers can therefore
// test a caret that may be null without a check of their own.
int KindOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kItemRole).toInt() >> 24 : 0;
}
// Unlike KindOf() this needs a real item, so the kind is tested first.
int FirstOf(const QTreeWidgetItem* item) {
    return (item->data(0, kItemRole).toInt() >> 12) & 0xFFF;
}
int SecondOf(const QTreeWidgetItem* item) {
    return item->data(0, kItemRole).toInt() & 0xFFF;
}

// A null item or a partly checked box counts as not ticked.
bool Checked(const QTreeWidgetItem* item) {
    return item && item->data(0, Qt::CheckStateRole).toInt() == Qt::Checked;
}
void SetChecked(QTreeWidgetItem* item, bool on) {
    item->setData(0, Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
}

// Looked up anew at each call, so the result follows currentUnit and currentSlot.
CardRecord& TheCard() {
    return Card(currentUnit, currentSlot);
}

// The stored count is cut to the capacity, so a damaged record cannot lead a loop past the list.
// It counts entries, not words: one entry of the remap list is a pair.
int Count(const field::ListArea& area) {
    return std::min<int>(field::Word(TheCard(), area.count), area.capacity);
}
// The index counts 16-bit words and is not checked here. Pair k of the remap list lies at 2 * k
// (old PID) and 2 * k + 1 (new PID).
uint16_t Value(const field::ListArea& area, int i) {
    return field::Word(TheCard(), area.values + 2 * i);
}
// A PID has 13 bits, so the upper three bits of a stored word are ignored: an entry 0xE100 matches
// PID 0x0100.
bool ListHoldsPid(const field::ListArea& area, uint16_t pid) {
    for (int i = 0; i < Count(area); ++i)
        if ((Value(area, i) & 0x1FFF) == pid) return true;
    return false;
}
// Service IDs use all 16 bits and are compared unmasked.
bool ListHoldsValue(const field::ListArea& area, uint16_t v) {
    for (int i = 0; i < Count(area); ++i)
        if (Value(area, i) == v) return true;
    return false;
}

// Four BCD digits, high byte first, as a number.
int BcdDigits(const uint8_t* lowHigh) {
    const auto two = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
    // The second byte in memory carries the upper two digits: 0x75 followed by 0x68 gives 68 * 100
    // + 75 = 6875.
    return two(lowHigh[1]) * 100 + two(lowHigh[0]);
}

QString PidText(uint16_t pid) {
    return QString::asprintf("PID (0x%.4X)", unsigned(pid));
}

QString Percent(double v) {
    return QString::asprintf("%.1f%%", v);
}

// The fixed result false lets a reading method report and fail in one statement, as in "return
// Quiet(...)".
bool Quiet(const char* text, const char* title = "", unsigned icon = platform::MB_ICONWARNING) {
    platform::MessageBox(QString::fromUtf8(text), QString::fromUtf8(title), platform::MB_OK | icon);
    return false;
}

// Seconds of the card's time windows pass at the speed of the scaled waits.
qint64 ScaledElapsed(const QElapsedTimer& clock) {
    // With a scale of 0.5, 10000 ms on the clock count as 20000, so a time limit still allows the
    // same number of scaled waits. A scale of 0 would divide by zero and falls back to real time.
    const double scale = platform::WaitScale();
    return scale > 0 ? qint64(double(clock.elapsed()) / scale) : clock.elapsed();
}

} // namespace

// Net bits per symbol, worked out from the entry's name: "8PSK 3/4" gives 3 * 0.75 = 2.25. A name
// without a blank or a slash gives 0, and with it a data rate of 0; an unknown modulation counts
// as one bit.
double ModcodEfficiency(int modcod) {
    const QString name = QString::fromLatin1(project::signal::ModcodEntry(modcod).name);
    const int blank = name.indexOf(u' ');
    const int slash = name.indexOf(u'/');
    if (blank < 0 || slash < 0) return 0;
    const QString kind = name.left(blank);
    const int bits = kind == QLatin1String("QPSK")     ? 2
                     : kind == QLatin1String("8PSK")   ? 3
                     : kind == QLatin1String("16APSK") ? 4
                     : kind == QLatin1String("32APSK") ? 5
                                                       : 1;
    const double rate = name.mid(blank + 1, slash - blank - 1).toDouble() / name.mid(slash + 1).toDouble();
    // Rounded to three decimals, so QPSK 2/3 counts as 1.333.
    return std::round(bits * rate * 1000.0) / 1000.0;
}

// build() has to come first, as it creates the timer started here. The 50 ms timer runs for the
// whole life of the dialog; the lock poll starts after the first successful stream read, the rate
// timer with a measurement.
Karte_D_Twin4_SI::Karte_D_Twin4_SI(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog207"));
    setWindowTitle(QStringLiteral("KXP-Function"));
    build();
    timer118_->start(50);
}

Karte_D_Twin4_SI::~Karte_D_Twin4_SI() = default;

void Karte_D_Twin4_SI::build() {
    auto* layout = new QVBoxLayout(this);
    auto* trees = new QHBoxLayout;
    auto* dropGroup = new QGroupBox(QStringLiteral("Drop-List Channel A"), this);
    auto* dg = new QVBoxLayout(dropGroup);
    dropTree = Numbered(new CTreeCtrlColor(dropGroup), 1583);
    auto* views = new QHBoxLayout;
    serviceViewButton = Numbered(new QRadioButton(QStringLiteral("Service view"), dropGroup), 1592);
    pidViewButton = Numbered(new QRadioButton(QStringLiteral("PID view"), dropGroup), 1593);
    views->addWidget(serviceViewButton);
    views->addWidget(pidViewButton);
    dg->addLayout(views);
    dg->addWidget(dropTree);
    trees->addWidget(dropGroup, 3);
    auto* passGroup = new QGroupBox(QStringLiteral("Pass-List Channel B"), this);
    auto* pg = new QVBoxLayout(passGroup);
    passTree = Numbered(new CTreeCtrlColor(passGroup), 1591);
    siProcessing = Numbered(new QCheckBox(QStringLiteral("SI-Processing"), passGroup), 1617);
    pg->addWidget(siProcessing);
    pg->addWidget(passTree);
    trees->addWidget(passGroup, 2);
    layout->addLayout(trees, 1);
    for (CTreeCtrlColor* t : {dropTree, passTree}) {
        t->setHeaderHidden(true);
        t->setMinimumHeight(220);
        t->SetTogglesOnBoxClick(true);
        // Mouse events arrive at the viewport and key events at the tree itself, so eventFilter()
        // has to be installed on both.
        t->viewport()->installEventFilter(this);
        t->installEventFilter(this);
    }
    dropTree->setMinimumWidth(360);
    passTree->setMinimumWidth(
        passTree->fontMetrics().horizontalAdvance(QStringLiteral("PID (0x0000) ==> PID (0x0000)")) + 80);

    newInfoLabel =
        Numbered(new CLabel(QStringLiteral("Es liegen neue Serviceinformationen vor!"), this), 1104);
    newInfoLabel->SetBold(true);
    newInfoLabel->SetTextColor(QColor(255, 0, 0));
    newInfoLabel->hide();
    layout->addWidget(newInfoLabel);

    auto* rateGroup = new QGroupBox(QStringLiteral("Data rate measurement"), this);
    auto* rg = new QGridLayout(rateGroup);
    const char* rows[4] = {"Channel A:", "Channel B:", "Output:", "Selected PID:"};
    // Control numbers in the order of rates[]: for row i, rates[2 * i] is the percentage and
    // rates[2 * i + 1] the value in MBit/s. showDataRates() relies on this layout.
    const int numbers[8] = {1603, 1602, 1605, 1604, 1607, 1606, 1609, 1608};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromLatin1(rows[i]), rateGroup);
        // Only this caption is kept, because it later names the PID being measured.
        if (i == 3) selectedPidLabel = Numbered(label, 1599);
        rg->addWidget(label, i, 0);
        for (int k = 0; k < 2; ++k) {
            CLabel*& value = rates[2 * i + k];
            value = Numbered(new CLabel(rateGroup), numbers[2 * i + k]);
            value->setAlignment(k == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000.000 MBit/s")));
            rg->addWidget(value, i, 1 + k);
        }
    }
    rg->addWidget(new QLabel(QStringLiteral("MBit/s"), rateGroup), 4, 2, Qt::AlignRight);
    fifoPercent = Numbered(new CLabel(rateGroup), 1611);
    fifoPackets = Numbered(new CLabel(rateGroup), 1610);
    for (CLabel* l : {fifoPercent, fifoPackets})
        l->setAlignment(Qt::AlignCenter);
    rg->addWidget(new QLabel(QStringLiteral("FIFO fill level:"), rateGroup), 5, 0);
    rg->addWidget(fifoPercent, 5, 1);
    rg->addWidget(fifoPackets, 5, 2);
    rg->addWidget(new QLabel(QStringLiteral("Pakete"), rateGroup), 5, 3);
    layout->addWidget(rateGroup);

    progressText = Numbered(new QLabel(this), 1103);
    layout->addWidget(progressText);

    auto* buttons = new QGridLayout;
    const struct {
        int number;
        const char* text;
        void (Karte_D_Twin4_SI::*handler)();
    } kButtons[] = {
        {1595, "&Read stream information", &Karte_D_Twin4_SI::OnReadStreamInfo},
        {1596, "&Set Service/PID-Filter", &Karte_D_Twin4_SI::OnSetFilter},
        {1600, "&Read Service/P&ID-Filter", &Karte_D_Twin4_SI::OnReadFilter},
        {1598, "&PID-Remapping", &Karte_D_Twin4_SI::OnPidRemapping},
        {1594, "Start &measurement", &Karte_D_Twin4_SI::OnMeasure},
        {1597, "&Logbook", &Karte_D_Twin4_SI::OnLogbook},
        {1624, "R&eset card", &Karte_D_Twin4_SI::OnResetCard},
    };
    int at = 0;
    for (const auto& b : kButtons) {
        auto* button = Numbered(new QPushButton(QString::fromLatin1(b.text), this), b.number);
        button->setAccessibleName(AccessibleText(button->text()));
        // Without this, Enter in the dialog could press one of the buttons, for instance the one
        // that restarts the cards.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
        // Four buttons to a row: the seven of the table fill row 0 and three places of row 1,
        // which leaves at = 7, row 1, column 3, for Close.
        buttons->addWidget(button, at / 4, at % 4);
        if (b.number == 1594) measureButton = button;
        ++at;
    }
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &Karte_D_Twin4_SI::accept);
    buttons->addWidget(close, at / 4, at % 4);
    layout->addLayout(buttons);

    // Opening: every label of the measurement grey and bold, the service view,
    // "SI-Processing" ticked while the card processes the barker's SI.
    for (CLabel* l : rates) {
        l->SetBackgroundColor(QColor(192, 192, 192));
        l->SetBold(true);
    }
    for (CLabel* l : {fifoPercent, fifoPackets}) {
        l->SetBackgroundColor(QColor(192, 192, 192));
        l->SetBold(true);
    }
    serviceViewButton->setChecked(true);
    // Bit 0 is inverted: set means that the SI is not processed. The same reading is used in
    // OnSiProcessing(), storeSelections() and OnReadFilter().
    siProcessing->setChecked(!(TheCard().bytes()[field::kBarkerSiFlags] & 0x01));

    // clicked() is not emitted by setChecked(), so presetting the controls above, or in
    // OnReadFilter(), starts no reading and no write to the record.
    connect(serviceViewButton, &QRadioButton::clicked, this, &Karte_D_Twin4_SI::OnServiceView);
    connect(pidViewButton, &QRadioButton::clicked, this, &Karte_D_Twin4_SI::OnPidView);
    connect(siProcessing, &QCheckBox::clicked, this, &Karte_D_Twin4_SI::OnSiProcessing);
    // The expansion is just noted here; servePending() fills in the rows on a timer tick when no
    // other action is running.
    connect(dropTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { expandPending_ = item; });
    connect(passTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // OnPidRemapping() refuses to work unless the pass tree was the one used last.
        lastTree = 0;
        OnPidRemapping();
    });

    // The three timers are created stopped, and each is started where its work begins.
    timer118_ = new QTimer(this);
    timer118_->setObjectName(QStringLiteral("timer118"));
    connect(timer118_, &QTimer::timeout, this, &Karte_D_Twin4_SI::OnTimer118);
    timer119_ = new QTimer(this);
    timer119_->setObjectName(QStringLiteral("timer119"));
    connect(timer119_, &QTimer::timeout, this, &Karte_D_Twin4_SI::OnTimer119);
    timer114_ = new QTimer(this);
    timer114_->setObjectName(QStringLiteral("timer114"));
    connect(timer114_, &QTimer::timeout, this, &Karte_D_Twin4_SI::OnTimer114);
}

// Emptying a tree also forgets every handle to its items.
void Karte_D_Twin4_SI::clearDropTree() {
    dropTree->clear();
    // QTreeWidget::clear() deletes the items, so each pointer kept in services_, in its PIDs and
    // in pidsA_ would dangle. The lists themselves stay and can be shown again.
    for (Service& s : services_) {
        s.item = nullptr;
        for (Pid& p : s.pids)
            p.item = nullptr;
    }
    for (Pid& p : pidsA_)
        p.item = nullptr;
    // caret_ is indexed like lastTree: 1 is the drop tree, 0 the pass tree.
    caret_[1] = nullptr;
    expandPending_ = nullptr;
}

// The counterpart for channel B: pidsB_ keeps its entries and their passed and remapped state, but
// loses the item pointers.
void Karte_D_Twin4_SI::clearPassTree() {
    passTree->clear();
    for (BarkerPid& b : pidsB_)
        b.item = nullptr;
    caret_[0] = nullptr;
}

// Looks at the reply left in the shared buffer by the latest exchange, so it has to be asked right
// after a successful ExchangeCardSubFrame(), before another one overwrites the bytes.
bool Karte_D_Twin4_SI::notReady() const {
    return CardSubFrame[1] == 0xFF;
}

// Every click in a tree makes it the tree clicked last; the trees toggle a
// check box clicked on themselves, once, as the button is released
// (SetTogglesOnBoxClick), so the release asks for the ticks again.
bool Karte_D_Twin4_SI::eventFilter(QObject* watched, QEvent* event) {
    for (CTreeCtrlColor* tree : {dropTree, passTree}) {
        const bool drop = tree == dropTree;
        if (watched == tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
            selectionChanged_ = true;
            return false;
        }
        if (watched == tree->viewport() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            lastTree = drop ? 1 : 0;
            selectionChanged_ = true;
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            QTreeWidgetItem* item = tree->itemAt(pos);
            // A press on the empty area keeps the earlier caret, so the remembered PID can still
            // be measured or remapped.
            if (item) caret_[lastTree] = item;
            // Below the items the tree reports no double click; the
            // remapping still acts on the remembered PID.
            if (!drop && !item && event->type() == QEvent::MouseButtonDblClick) {
                OnPidRemapping();
                return true;
            }
            return false;
        }
        if (watched == tree && event->type() == QEvent::KeyPress) {
            selectionChanged_ = true;
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && tree->currentItem()) {
                // The space bar is handled here and the event swallowed; if the tree saw the key
                // as well, it could toggle the box a second time.
                SetChecked(tree->currentItem(), !Checked(tree->currentItem()));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Ticked items are bold, red in the drop tree and green in the pass tree; unticked ones are black.
// Underlining is left to the caller, which uses it for services and PIDs that are new since the
// previous read.
void Karte_D_Twin4_SI::styleItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool ticked, bool underlined) {
    QFont f = font();
    f.setUnderline(underlined);
    tree->SetItemFont(item, f);
    tree->SetItemBold(item, ticked);
    tree->SetItemColor(item, !ticked            ? QColor(0, 0, 0)
                             : tree == dropTree ? QColor(255, 0, 0)
                                                : QColor(0, 176, 80));
}

// Polls the lock flags up to eight times with a 5 second wait after each try, about 40 seconds at
// normal speed. With checkAll set, channel A's information alone is enough and channel B's flags
// are ignored. A failed query ends the loop and gives false.
bool Karte_D_Twin4_SI::waitForStreamInfo(bool checkAll) {
    bool ok = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        bus::Twin4LockIds ids;
        if (bus::QueryTwin4LockIds(currentUnit, currentSlot, ids) != bus::kResultOk) break;
        if ((ids.flagsA & 0x01) && ((ids.flagsB & 0x01) || checkAll)) {
            ok = true;
            break;
        }
        // A missing signal on channel A ends the waiting at once, while one on channel B is
        // reported and the polling goes on.
        if (ids.flagsA & 0x02) {
            Quiet("Please check the SAT-Signal of the channel A!", "No SAT-Signal!");
            progressText->clear();
            return false;
        }
        if ((ids.flagsB & 0x02) && !checkAll)
            Quiet("Please check the SAT-Signal of the channel B source!", "No SAT-Signal!");
        progressText->setText(QStringLiteral("Waiting for stream information.."));
        bus::WaitInterruptible(5000);
        // On the last try this comes after the final wait, just before the loop ends with ok still
        // false.
        if (attempt == 7) Quiet("The Card could not receive transport stream information!", "Error!");
    }
    progressText->clear();
    return ok;
}

// Clearing the three flags forces a fresh read, but not before the card has stream information: if
// the wait fails, the lists and trees stay as they were. Just the list for the view in use is read
// now; the other follows when the user changes the view.
void Karte_D_Twin4_SI::OnReadStreamInfo() {
    if (running_) return;
    running_ = true;
    if (bus::SetCardConfigMode(currentUnit, currentSlot, true, false) &&
        waitForStreamInfo(newInfoAvailable)) {
        servicesRead_ = pidListRead_ = barkerRead_ = false;
        if (readNeededStreamInfo()) {
            showStreamTrees();
            // From here on the lock identifiers are polled every 10 seconds.
            timer119_->start(10000);
        }
    }
    running_ = false;
}

// Reads what the current view lacks: the services or the flat PID list of channel A, and the
// barker's PIDs. Each flag is set after a complete read, so a list that failed is asked for again
// next time.
bool Karte_D_Twin4_SI::readNeededStreamInfo() {
    newInfoLabel->hide();
    // Has to come before the reads: they empty the lists that hold the user's ticks, and
    // showStreamTrees() takes the ticks back from the record.
    storeSelections();
    if (pidView && !pidListRead_) {
        if (!readPidList(0)) return false;
        pidListRead_ = true;
    }
    if (!pidView && !servicesRead_) {
        if (!readServices()) return false;
        servicesRead_ = true;
    }
    if (!barkerRead_) {
        if (!readPidList(1)) return false;
        barkerRead_ = true;
    }
    return true;
}

void Karte_D_Twin4_SI::OnServiceView() {
    pidView = 0;
    showView();
}

void Karte_D_Twin4_SI::OnPidView() {
    pidView = 1;
    // The notice about new services belongs to the service view; pollLockIdentifiers() does not
    // show it in the PID view either.
    newInfoLabel->hide();
    showView();
}

// Returns to the lists already in memory when they have been read once, so changing views back and
// forth does not query the card again. The repaint makes the emptied tree visible before a read
// that may take a while.
void Karte_D_Twin4_SI::showView() {
    clearDropTree();
    repaint();
    if (running_) return;
    running_ = true;
    if (readNeededStreamInfo()) showStreamTrees();
    running_ = false;
}

// Works in three passes: the service IDs (0x60), a name for each (0x62), then the PIDs of each
// (0x64). A card that is not ready is asked again after 4 seconds, and the pass starts from its
// beginning, so that no list mixes answers from before and after the wait. Each pass gives up 25
// seconds after its own start.
bool Karte_D_Twin4_SI::readServices() {
    // Fixed for the whole read, so all requests go to one card even if the current selection
    // changes during a wait.
    const int unit = currentUnit, slot = currentSlot;
    progressText->setText(QStringLiteral("Service IDs werden gelesen.."));
    clearDropTree();
    // The former list is kept for the comparison at the end, which finds what is new.
    compare_ = services_;
    services_.clear();

    QElapsedTimer clock;
    clock.start();
    for (int page = 0;;) {
        const uint8_t p = uint8_t(page);
        if (bus::ExchangeCardSubFrame(unit, slot, 0x60, &p, 1) != bus::kResultOk) return false;
        if (notReady()) {
            if (ScaledElapsed(clock) >= 25000)
                return Quiet("The card could not receive transport stream information!");
            bus::WaitInterruptible(4000);
            services_.clear();
            page = 0;
            continue;
        }
        const int total = std::min<int>(CardSubFrame[3], kMaxServices);
        // Takes the smallest of a full page, the entries still due and the IDs the reply has room
        // for. With 20 services the pages bring 8, 8 and 4; a length byte of 18 allows (18 - 2) /
        // 2 = 8 IDs.
        const int here = std::min({8, total - int(services_.size()), std::max(0, (CardSubFrame[0] - 2) / 2)});
        for (int i = 0; i < here; ++i) {
            Service s;
            s.id = bus::SubFrameWord(4 + 2 * i);
            services_.push_back(s);
        }
        // A page without entries also ends the loop; otherwise a card that announces more than it
        // delivers would be asked for ever.
        if (int(services_.size()) >= total || here <= 0) break;
        ++page;
    }

    progressText->setText(QStringLiteral("Reading Service names.."));
    clock.restart();
    for (size_t i = 0; i < services_.size(); ++i) {
        Service& s = services_[i];
        const uint8_t request[3] = {uint8_t(s.id >> 8), uint8_t(s.id), 0};
        if (bus::ExchangeCardSubFrame(unit, slot, 0x62, request, 3) != bus::kResultOk) return false;
        if (notReady()) {
            if (ScaledElapsed(clock) >= 25000)
                return Quiet("The card could not receive transport stream information!");
            bus::WaitInterruptible(4000);
            // The loop's ++i wraps this to 0, so the names are read again from the first service.
            i = size_t(-1);
            continue;
        }
        // Only the bytes the answer holds: data from byte 2 to byte n + 1.
        char name[36] = {};
        int length = 0;
        const int last = std::min<int>(CardSubFrame[0] + 1, bus::kSubFrameSize - 1);
        // The text starts at byte 5. A length byte of 12 puts the last data byte at 13, so nine
        // characters are looked at. Stopping at 35 keeps the final zero of the array.
        for (int k = 5; k <= last && length < 35; ++k) {
            const uint8_t c = CardSubFrame[k];
            // Control codes are left out, both those below 32 and the range 128 to 159.
            if (c >= 32 && (c < 128 || c >= 160)) name[length++] = char(c);
        }
        ConvertCyrillicText(name, length);
        s.name = QByteArray(name, length);
    }

    progressText->setText(QStringLiteral("Reading Service-PIDs.."));
    clock.restart();
    for (size_t i = 0; i < services_.size(); ++i) {
        Service& s = services_[i];
        s.pids.clear();
        bool restart = false;
        for (int page = 0;; ++page) {
            // Here the page leads and the service ID follows, unlike the name request, which
            // begins with the ID.
            const uint8_t request[3] = {uint8_t(page), uint8_t(s.id >> 8), uint8_t(s.id)};
            if (bus::ExchangeCardSubFrame(unit, slot, 0x64, request, 3) != bus::kResultOk) return false;
            if (notReady()) {
                if (ScaledElapsed(clock) >= 25000)
                    return Quiet("Die Karte konnte noch keine Transportstrominformationen empfangen!");
                bus::WaitInterruptible(4000);
                restart = true;
                break;
            }
            const int total = std::min<int>(CardSubFrame[5], kMaxServicePids);
            // Each entry takes three bytes from byte 6 on: the stream type, then the PID with its
            // high byte first. A length byte of 19 allows (19 - 4) / 3 = 5 entries, a full page.
            const int here =
                std::min({5, total - int(s.pids.size()), std::max(0, (CardSubFrame[0] - 4) / 3)});
            for (int k = 0; k < here; ++k) {
                Pid pid;
                pid.streamType = CardSubFrame[6 + 3 * k];
                pid.pid = bus::SubFrameWord(7 + 3 * k);
                // The first two entries of a service are its PMT and PCR PIDs by position, so the
                // type byte received for them is replaced.
                if (page == 0 && k == 0) pid.streamType = kStreamTypePmt;
                if (page == 0 && k == 1) pid.streamType = kStreamTypePcr;
                s.pids.push_back(pid);
            }
            if (int(s.pids.size()) >= total || here <= 0) break;
        }
        // The inner break leaves just the page loop; here the PIDs of all services are thrown away
        // and the pass begins with the first service again. The clock runs on, so the 25 seconds
        // cover all restarts.
        if (restart) {
            for (Service& all : services_)
                all.pids.clear();
            i = size_t(-1);
        }
    }

    // New entries, compared with what the card reported before.
    if (!compare_.empty()) {
        for (Service& s : services_) {
            const auto known = std::find_if(compare_.begin(), compare_.end(),
                                            [&](const Service& c) { return c.id == s.id; });
            // In an unknown service all PIDs are new too. In a known one a PID is new when no
            // former entry has the same type and number, so a PID that changed its stream type is
            // marked as well; newPids then underlines the service.
            if (known == compare_.end()) {
                s.isNew = true;
                for (Pid& p : s.pids)
                    p.isNew = true;
                continue;
            }
            for (Pid& p : s.pids) {
                p.isNew = std::none_of(known->pids.begin(), known->pids.end(), [&](const Pid& k) {
                    return k.streamType == p.streamType && k.pid == p.pid;
                });
                if (p.isNew) s.newPids = true;
            }
        }
    }
    compare_.clear();
    // Cleared after a complete read of the services and not before, so an aborted read leaves the
    // announcement standing.
    newInfoAvailable = 0;
    progressText->clear();
    return true;
}

// Reads the flat PID list of channel A (0) or of the barker (1). The list and its tree are emptied
// together, so no item is left pointing at an entry that is gone. A return of true can also mean
// an empty list, as after an invalid count.
bool Karte_D_Twin4_SI::readPidList(int channel) {
    const int unit = currentUnit, slot = currentSlot;
    progressText->setText(channel ? QStringLiteral("PIDs vom Barker werden gelesen..")
                                  : QStringLiteral("PIDs vom Nutzkanal werden gelesen.."));
    if (channel) {
        pidsB_.clear();
        clearPassTree();
    } else {
        pidsA_.clear();
        clearDropTree();
    }
    QElapsedTimer clock;
    clock.start();
    int stored = 0;
    for (int page = 0;;) {
        // Bit 7 of the page byte selects the barker: its page 2 is asked for as 0x82.
        const uint8_t p = uint8_t(page | (channel ? 0x80 : 0));
        if (bus::ExchangeCardSubFrame(unit, slot, 0x66, &p, 1) != bus::kResultOk) return false;
        if (notReady()) {
            if (ScaledElapsed(clock) >= 25000) {
                Quiet("Please check the SAT-Signal of channel A source!", "Bad SAT-Signal!");
                progressText->clear();
                return false;
            }
            bus::WaitInterruptible(4000);
            // After a wait the list starts afresh from page 0; keeping the entries already stored
            // would double them.
            channel ? pidsB_.clear() : pidsA_.clear();
            stored = 0;
            page = 0;
            continue;
        }
        const uint16_t announced = bus::SubFrameWord(3);
        // 0xFFFF is no usable count. The list ends up empty but counts as read, so changing the
        // view does not ask again; "Read stream information" does.
        if (announced == 0xFFFF) {
            Quiet("The amount of the TS-PIDs to be read is invalid!", "", platform::MB_ICONWARNING);
            channel ? pidsB_.clear() : pidsA_.clear();
            break;
        }
        const int total = std::min<int>(announced, kMaxPids);
        // PIDs take two bytes each from byte 5 on, so a length byte of 19 allows (19 - 3) / 2 = 8
        // of them.
        const int here = std::min({8, total - stored, std::max(0, (CardSubFrame[0] - 3) / 2)});
        for (int k = 0; k < here; ++k) {
            const uint16_t pid = bus::SubFrameWord(5 + 2 * k);
            if (channel) {
                BarkerPid b;
                b.pid = pid;
                pidsB_.push_back(b);
            } else {
                Pid a;
                a.pid = pid;
                pidsA_.push_back(a);
            }
        }
        stored += std::max(here, 0);
        // The table is full or the card has no more: no further pages.
        if (stored >= total || here <= 0) break;
        ++page;
    }
    progressText->clear();
    return true;
}

// Rebuilds both trees from the lists in memory and takes the ticks of services, flat PIDs and
// barker PIDs from the record, not from the former items. Whoever wants to keep the user's ticks
// calls storeSelections() first; OnReadFilter() leaves it out so that the lists read from the card
// win.
void Karte_D_Twin4_SI::showStreamTrees() {
    if (pidView) {
        clearDropTree();
        for (size_t i = 0; i < pidsA_.size(); ++i) {
            Pid& p = pidsA_[i];
            p.dropped = ListHoldsPid(field::kPidDropList, p.pid);
            p.item = new QTreeWidgetItem(dropTree, {PidText(p.pid)});
            p.item->setData(0, kItemRole, Encode(kFlatPidItem, int(i)));
            SetChecked(p.item, p.dropped);
            styleItem(dropTree, p.item, p.dropped, false);
        }
    } else {
        clearDropTree();
        for (size_t i = 0; i < services_.size(); ++i) {
            Service& s = services_[i];
            s.dropped = ListHoldsValue(field::kServiceFilterA, s.id);
            s.item = new QTreeWidgetItem(
                dropTree, {QString::asprintf("0x%.4X - ", unsigned(s.id)) + platform::FromCp1252(s.name)});
            s.item->setData(0, kItemRole, Encode(kServiceItem, int(i)));
            SetChecked(s.item, s.dropped);
            // The service is underlined for its new PIDs too, so that they are noticed while it is
            // still collapsed.
            styleItem(dropTree, s.item, s.dropped, s.isNew || s.newPids);
            for (size_t k = 0; k < s.pids.size(); ++k) {
                Pid& p = s.pids[k];
                p.item = new QTreeWidgetItem(
                    s.item, {FormatStreamEntry(p.streamType, p.pid, 0, 0, 0, 0, 0, nullptr)});
                p.item->setData(0, kItemRole, Encode(kServicePidItem, int(i), int(k)));
                SetChecked(p.item, p.dropped);
                styleItem(dropTree, p.item, p.dropped, p.isNew);
            }
        }
    }
    clearPassTree();
    const auto& remap = field::kPidRemapBarker;
    for (size_t i = 0; i < pidsB_.size(); ++i) {
        BarkerPid& b = pidsB_[i];
        b.passed = ListHoldsPid(field::kPidPassList, b.pid);
        b.remapped = false;
        // A remapped PID is shown as passed even if the pass list lacks it. The pair 0x0100,
        // 0x0200 gives a ticked "PID (0x0100) ==> PID (0x0200)".
        for (int k = 0; k < Count(remap); ++k)
            if ((Value(remap, 2 * k) & 0x1FFF) == b.pid) {
                b.passed = b.remapped = true;
                b.newPid = Value(remap, 2 * k + 1) & 0x1FFF;
            }
        QString text = PidText(b.pid);
        if (b.remapped) text += QStringLiteral(" ==> ") + PidText(b.newPid);
        b.item = new QTreeWidgetItem(passTree, {text});
        b.item->setData(0, kItemRole, Encode(kBarkerItem, int(i)));
        SetChecked(b.item, b.passed);
        styleItem(passTree, b.item, b.passed, false);
    }
}

// Serves an expanded service: rows that exist get their text and tick refreshed, and a row without
// an item is created. The request is cleared first, so an item of another kind, or any item in the
// PID view, is not looked at again.
void Karte_D_Twin4_SI::showServicePids(QTreeWidgetItem* item) {
    expandPending_ = nullptr;
    if (pidView || KindOf(item) != kServiceItem) return;
    const int i = FirstOf(item);
    if (i >= int(services_.size())) return;
    Service& s = services_[size_t(i)];
    for (size_t k = 0; k < s.pids.size(); ++k) {
        Pid& p = s.pids[k];
        const QString text = FormatStreamEntry(p.streamType, p.pid, 0, 0, 0, 0, 0, nullptr);
        if (!p.item) {
            p.item = new QTreeWidgetItem(s.item, {text});
            p.item->setData(0, kItemRole, Encode(kServicePidItem, i, int(k)));
        } else {
            p.item->setText(0, text);
        }
        SetChecked(p.item, p.dropped);
    }
}

// Carries the ticks of the trees into the lists and restyles the items. The request flag is
// cleared at the start because a broken limit sets it again: the box unticked by force is then
// picked up by the next run.
void Karte_D_Twin4_SI::applyTreeChecks() {
    selectionChanged_ = false;
    if (!pidView) {
        int ticked = 0;
        for (Service& s : services_) {
            if (!s.item) continue;
            const bool on = Checked(s.item);
            if (on != s.dropped) changed = 1;
            s.dropped = on;
            styleItem(dropTree, s.item, on, s.isNew || s.newPids);
            // The 65th ticked service in list order loses its tick, whichever was clicked last.
            // The early return leaves the remaining services and the pass tree to the next run.
            if (on && ++ticked > 64) {
                platform::MessageBox(QStringLiteral("Max. 64 Service-Filters are possible!"),
                                     QStringLiteral("Information"),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
                SetChecked(s.item, false);
                selectionChanged_ = true;
                return;
            }
            // PIDs follow their service: a box ticked on a PID row alone is set back to the state
            // of the service above it.
            for (Pid& p : s.pids) {
                p.dropped = on;
                if (p.item) SetChecked(p.item, on);
            }
        }
    } else {
        int ticked = 0;
        for (Pid& p : pidsA_)
            if (p.item) {
                p.dropped = Checked(p.item);
                styleItem(dropTree, p.item, p.dropped, false);
                ticked += p.dropped;
            }
        if (ticked > 32) {
            platform::MessageBox(QStringLiteral("Max. 32 PID-Filters are possible!"),
                                 QStringLiteral("Information"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
            // Here the item under the caret gives way, normally the one just ticked.
            if (caret_[1]) SetChecked(caret_[1], false);
            selectionChanged_ = true;
        }
    }
    int passed = 0;
    for (BarkerPid& b : pidsB_) {
        if (!b.item) continue;
        const bool on = Checked(b.item);
        if (on != b.passed) changed = 1;
        b.passed = on;
        // Taking the tick away also ends the remapping, as a remapped PID counts as passed; the
        // row then shows its own PID alone.
        if (!on && b.remapped) {
            b.remapped = false;
            b.item->setText(0, PidText(b.pid));
        }
        styleItem(passTree, b.item, on, false);
        passed += on;
    }
    if (passed > 32) {
        platform::MessageBox(QStringLiteral("Max. 32 PID-Filters are possible!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        if (caret_[0]) SetChecked(caret_[0], false);
        selectionChanged_ = true;
    }
}

// Works on the remembered caret of the pass tree, so a barker PID must have been chosen and that
// tree used last. An empty entry removes the remapping and leaves the tick alone; text that is not
// a hex number gives the new PID 0.
void Karte_D_Twin4_SI::OnPidRemapping() {
    QTreeWidgetItem* item = caret_[0];
    if (lastTree != 0 || KindOf(item) != kBarkerItem) {
        platform::MessageBox(QStringLiteral("Please select a PASS-PID!"), QString(), platform::MB_OK);
        return;
    }
    BarkerPid& b = pidsB_[size_t(FirstOf(item))];
    TexteingabeDlg entry(4, this);
    entry.title = QString::asprintf("PID-Remapping for PID (0x%.4X)", unsigned(b.pid));
    entry.promptText = QStringLiteral("New PID (hex):");
    if (entry.exec() != QDialog::Accepted) return;
    // Text and tick are set below, but colour and bold type come from applyTreeChecks(), which
    // this flag brings about on a later timer tick.
    selectionChanged_ = true;
    const bool remove = entry.enteredText.isEmpty();
    uint16_t value = 0;
    if (!remove && !cards::FieldBinder::ParseHex16(entry.enteredText, value)) value = 0;
    const int remapped =
        int(std::count_if(pidsB_.begin(), pidsB_.end(), [](const BarkerPid& p) { return p.remapped; }));
    if (remapped >= 8) {
        platform::MessageBox(QStringLiteral("Max. 8 PIDS can become geremapped!"), QString(),
                             platform::MB_OK);
        return;
    }
    if (remove) {
        b.remapped = false;
    } else {
        b.newPid = value;
        b.remapped = true;
        // Remapping implies passing, so the item is ticked along with it.
        b.passed = true;
    }
    QString text = PidText(b.pid);
    if (b.remapped) text += QStringLiteral(" ==> ") + PidText(b.newPid);
    item->setText(0, text);
    SetChecked(item, b.passed);
}

// Writes the state of the lists into the card record; nothing is sent to the card. It uses the
// dropped, passed and remapped fields, not the boxes, so a tick counts once applyTreeChecks() has
// taken it over. Both channel A lists are rebuilt whichever view is shown.
void Karte_D_Twin4_SI::storeSelections() {
    CardRecord& card = TheCard();
    uint8_t& si = card.bytes()[field::kBarkerSiFlags];
    si = uint8_t(siProcessing->isChecked() ? si & ~0x01 : si | 0x01);

    // New list from the ticks, then the old entries the card does not report.
    const auto rebuild = [&](const field::ListArea& area, int stride, auto fromTicks, auto reported) {
        std::vector<uint16_t> values;
        fromTicks(values);
        // An old entry survives if the card did not report it. With services 1, 2 and 3 read, 2
        // ticked and an old list of 1 and 9, the result is 2, 9: 1 was reported and is unticked, 9
        // is unknown. If nothing was read, nothing is reported and the old list stays as it is.
        const int old = Count(area);
        std::vector<uint16_t> before;
        for (int i = 0; i < old * stride; ++i)
            before.push_back(Value(area, i));
        // For the remap list the stride is 2: the old PID, the first word of a pair, decides, and
        // both words are kept or dropped together.
        for (int i = 0; i < old; ++i)
            if (!reported(before[size_t(stride * i)]))
                for (int k = 0; k < stride; ++k)
                    values.push_back(before[size_t(stride * i + k)]);
        // Ticked entries come first in the list, so when the capacity is exceeded the old
        // unreported ones are cut off before them.
        const int n = std::min<int>(int(values.size()) / stride, area.capacity);
        field::SetWord(card, area.count, uint16_t(n));
        for (int i = 0; i < n * stride; ++i)
            field::SetWord(card, area.values + 2 * i, values[size_t(i)]);
    };
    rebuild(
        field::kServiceFilterA, 1,
        [&](std::vector<uint16_t>& v) {
            for (const Service& s : services_)
                if (s.dropped) v.push_back(s.id);
        },
        [&](uint16_t id) {
            return std::any_of(services_.begin(), services_.end(),
                               [&](const Service& s) { return s.id == id; });
        });
    rebuild(
        field::kPidDropList, 1,
        [&](std::vector<uint16_t>& v) {
            for (const Pid& p : pidsA_)
                if (p.dropped) v.push_back(p.pid);
        },
        [&](uint16_t pid) {
            return std::any_of(pidsA_.begin(), pidsA_.end(),
                               [&](const Pid& p) { return p.pid == (pid & 0x1FFF); });
        });
    const auto inBarker = [&](uint16_t pid) {
        return std::any_of(pidsB_.begin(), pidsB_.end(),
                           [&](const BarkerPid& b) { return b.pid == (pid & 0x1FFF); });
    };
    rebuild(
        field::kPidPassList, 1,
        [&](std::vector<uint16_t>& v) {
            for (const BarkerPid& b : pidsB_)
                if (b.passed) v.push_back(b.pid);
        },
        inBarker);
    rebuild(
        field::kPidRemapBarker, 2,
        [&](std::vector<uint16_t>& v) {
            for (const BarkerPid& b : pidsB_)
                if (b.remapped) {
                    v.push_back(b.pid);
                    v.push_back(b.newPid);
                }
        },
        inBarker);
}

// The password is asked before running_ is set, so a refusal has nothing to undo. The ticks go
// into the record before the configuration is checked and the lists are written.
void Karte_D_Twin4_SI::OnSetFilter() {
    if (running_) return;
    // The same write lock as the card's other filter programming.
    if (!AskProjectPassword(this)) return;
    running_ = true;
    const int unit = currentUnit, slot = currentSlot;
    newInfoLabel->hide();
    if (bus::SetCardConfigMode(unit, slot, true, false)) {
        storeSelections();
        // The check gets the services as they were read, each with its drop flag and PIDs. If the
        // service view was never read, the table is empty.
        std::vector<bus::CardService> table;
        for (const Service& s : services_) {
            bus::CardService c;
            c.flags = s.dropped ? 1 : 0;
            for (const Pid& p : s.pids)
                c.pids.push_back(p.pid);
            table.push_back(c);
        }
        if (bus::CheckPidFilterConfiguration(unit, slot, &table)) {
            progressText->setText(QStringLiteral("Service-/PID-Filter wird gesetzt.."));
            // The first write that fails stops the chain: lists written before it have already
            // gone to the card, the rest are not sent, and the success message does not appear.
            if (bus::WriteServiceFilterList(unit, slot, 0) && bus::WriteCollectedServiceFilters(unit, slot) &&
                bus::WritePidFilterList(unit, slot, 0) && bus::WritePidFilterList(unit, slot, 1) &&
                bus::WritePidRemapList(unit, slot, 1) && bus::WriteCaSystemIdList(unit, slot, 0) &&
                bus::WriteBarkerSiSettings(unit, slot)) {
                platform::MessageBox(QStringLiteral("Service-/PID-Filters successfully programmed!"),
                                     QStringLiteral("Information"),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
            }
            progressText->clear();
        }
    }
    running_ = false;
}

// Brings the card's filters into the dialog. The trees are rebuilt without storing the ticks
// first, so changes not yet stored give way to what was read. If one read fails, the trees are
// left alone.
void Karte_D_Twin4_SI::OnReadFilter() {
    if (running_) return;
    running_ = true;
    const int unit = currentUnit, slot = currentSlot;
    if (bus::SetCardConfigMode(unit, slot, true, false)) {
        progressText->setText(QStringLiteral("Service-/PID-Filter wird gelesen.."));
        if (bus::ReadServiceFilterList(unit, slot, 0) && bus::ReadPidFilterList(unit, slot, 0) &&
            bus::ReadPidFilterList(unit, slot, 1) && bus::ReadPidRemapList(unit, slot, 1) &&
            bus::ReadCaSystemIdList(unit, slot, 0) && bus::ReadBarkerSiFlags(unit, slot)) {
            siProcessing->setChecked(!(TheCard().bytes()[field::kBarkerSiFlags] & 0x01));
            showStreamTrees();
        }
        progressText->clear();
    }
    running_ = false;
}

// The record is changed at once, ahead of storeSelections(), and the other bits of the byte are
// kept.
void Karte_D_Twin4_SI::OnSiProcessing() {
    uint8_t& si = TheCard().bytes()[field::kBarkerSiFlags];
    si = uint8_t(siProcessing->isChecked() ? si & ~0x01 : si | 0x01);
}

void Karte_D_Twin4_SI::OnResetCard() {
    if (running_) return;
    if (platform::MessageBox(
            QStringLiteral("All Plug-In cards of the actual Unit will be restarted!\n\nDo Restart?"),
            QStringLiteral("Do card restart?"),
            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    running_ = true;
    const int unit = currentUnit, slot = currentSlot;
    if (bus::SetCardConfigMode(unit, slot, true, true)) {
        bus::WaitInterruptible(500);
        if (bus::SendTelegram(0xEA, unit, slot, nullptr, bus::UnitAddress(unit)) == bus::kResultOk) {
            // Gives the cards time to start: the next two ticks of the 10 second timer are used up
            // counting down, and the third polls again. The measurement pauses as long as the
            // count is above 0.
            skipTicks = 2;
            platform::MessageBox(QStringLiteral("Die cards were restarted!"), QStringLiteral("Information"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
            // Makes pollLockIdentifiers() take the first news after the restart as expected and
            // not announce it.
            afterRestart = 1;
        }
    }
    running_ = false;
}

void Karte_D_Twin4_SI::OnLogbook() {
    if (running_) return;
    if (!bus::SetCardConfigMode(currentUnit, currentSlot, true, false)) return;
    // OnMeasure() is a toggle, so it may be called only while a measurement runs; here it stops
    // the rate polling before the logbook is read.
    if (measuring) OnMeasure();
    progressText->setText(QStringLiteral("Reading logbook.."));
    cards::OpenLogBook(this);
    progressText->clear();
}

void Karte_D_Twin4_SI::clearMeasurement() {
    for (CLabel* l : rates) {
        l->SetBackgroundColor(QColor(192, 192, 192));
        l->SetText(QString());
    }
    for (CLabel* l : {fifoPercent, fifoPackets}) {
        l->SetBackgroundColor(QColor(192, 192, 192));
        l->SetText(QString());
    }
}

void Karte_D_Twin4_SI::OnMeasure() {
    measuring = !measuring;
    if (!bus::SetCardConfigMode(currentUnit, currentSlot, true, false)) return;
    if (measuring) {
        // 0xFFFF stands for "no PID chosen yet", so the first tick with a PID selected sends the
        // request for it.
        measuredPid = 0xFFFF;
        measureButton->setText(QStringLiteral("&Messung stoppen"));
        timer114_->start(2000);
        return;
    }
    clearMeasurement();
    measureButton->setText(QStringLiteral("&Messung starten"));
    selectedPidLabel->setText(QStringLiteral("Selektierte PID:"));
    timer114_->stop();
}

// Net rate of an input in kbit/s: symbol rate times bits per symbol times code rate, times
// 188/204. On card 0x76 with 27500 kS/s and code byte 0x34 this is 27500 * 3/4 * 2 * 188/204,
// about 38015. Channel B's bytes lie 802 after those of channel A.
double Karte_D_Twin4_SI::netRate(int channel) {
    const CardRecord& card = TheCard();
    const uint8_t* r = card.bytes();
    const double s = BcdDigits(r + (channel ? 842 : 40)) * 10.0; // kS/s
    const uint8_t t = card.cardType;
    if (t == 0xF4 || t == 0xF7) {
        const uint8_t mode = channel ? bus::SignalReadings.status2 : bus::SignalReadings.status1;
        // Bits 2 to 6 are an index and bit 0 chooses its table: set, it is a modcod entry; clear,
        // a plain code rate with two bits per symbol. A status of 0x0C has bit 0 clear and index
        // 3, so the rate is 0.75. Indices outside 1 to 9 count as rate 1.
        const int index = (mode >> 2) & 0x1F;
        if (mode & 0x01) return s * ModcodEfficiency(index) * 188.0 / 204.0;
        static const double kRates[10] = {1.0, 0.5, 0.667, 0.75, 0.833, 0.875, 0.889, 0.6, 0.8, 0.9};
        const double rate = index >= 1 && index <= 9 ? kRates[index] : 1.0;
        return s * rate * 2.0 * 188.0 / 204.0;
    }
    // 0x76: the code rate byte is numerator * 16 + denominator; "auto" (0)
    // gives no rate.
    const uint8_t code = r[channel ? 844 : 42];
    if ((code & 0x0F) == 0) return 0;
    return s * (double(code >> 4) / double(code & 0x0F)) * 2.0 * 188.0 / 204.0;
}

// All replies are collected before a label is touched, so if one exchange fails the display keeps
// its former values until a later tick succeeds.
void Karte_D_Twin4_SI::showDataRates() {
    const int unit = currentUnit, slot = currentSlot;
    for (int c = 0; c < 2; ++c) {
        const uint8_t page = c ? 0x80 : 0x00;
        if (bus::ExchangeCardSubFrame(unit, slot, 0x6E, &page, 1) != bus::kResultOk || notReady()) return;
        // Both words are fractions of the channel's net rate in 1/1024: shares_ for the whole
        // channel, firstValue_ for the selected PID.
        shares_[c] = bus::SubFrameWord(4);
        firstValue_[c] = bus::SubFrameWord(8);
    }
    const uint8_t output = 0x80;
    if (bus::ExchangeCardSubFrame(unit, slot, 0x7A, &output, 1) != bus::kResultOk || notReady()) return;
    fifo_ = uint32_t(CardSubFrame[3]) << 16 | uint32_t(CardSubFrame[4]) << 8 | CardSubFrame[5];
    outputY_ = bus::SubFrameWord(6);
    outputX_ = bus::SubFrameWord(8);
    const uint8_t t = TheCard().cardType;
    // Has to come before netRate(), which on these two cards reads its status from SignalReadings.
    if ((t == 0xF4 || t == 0xF7) && !bus::SendCardSubCommand(0x46, unit, slot)) return;

    const uint8_t* r = TheCard().bytes();
    const int modulation = r[43] >> 4;
    // Output capacity in kbit/s. Code 0 means 2 bits per symbol, code 1 means 4, code 3 means 6.
    // The digits are taken as kS/s directly, without the factor 10 of the inputs: 6900 with code 3
    // gives 6900 * 6 * 188/204, about 38153.
    const double capacity = BcdDigits(r + 44) * (modulation == 0 ? 2 : modulation + 3) * 188.0 / 204.0;
    double net[2], percent[2];
    for (int c = 0; c < 2; ++c) {
        net[c] = netRate(c);
        const double rate = net[c] * shares_[c] / 1024.0;
        // The percentage refers to the output's capacity, not to the channel's own net rate.
        percent[c] = capacity > 0 ? rate / capacity * 100.0 : 0;
        rates[2 * c]->SetText(Percent(percent[c]));
        rates[2 * c + 1]->SetText(QString::asprintf("%.3f", rate / 1000.0));
    }
    // A zero divisor is replaced by 65535. The quotient scales what channel A leaves free: with A
    // at 60 %, X = 1000 and Y = 4000 the output is 100 - 0.25 * 40 = 90 %.
    const double y = outputY_ == 0 ? 65535.0 : outputY_;
    const double p = 100.0 - (outputX_ / y) * (100.0 - percent[0]);
    rates[4]->SetText(Percent(p));
    rates[5]->SetText(QString::asprintf("%.3f", p * capacity / 100000.0));
    // 5400 packets of 188 bytes are 1015200, so 10152 is one percent. A level of 188000 shows as
    // 18.5% and 188000 / 188 - 1 = 999 packets; the packet count never goes below 0.
    const double fifoPercentValue = fifo_ / 10152.0;
    fifoPercent->SetText(fifo_ <= 10152 ? QStringLiteral("< 1.0%") : Percent(fifoPercentValue));
    fifoPackets->SetText(fifoPercentValue > 99.9 ? QStringLiteral("> 5400!")
                                                 : QString::number(std::max<long>(long(fifo_) / 188 - 1, 0)));

    // The selected PID: the caret item of the tree clicked last.
    QTreeWidgetItem* item = caret_[lastTree];
    // Stays -1 for a service row or without a caret, since neither stands for one PID.
    int pid = -1;
    switch (KindOf(item)) {
    case kServicePidItem:
        pid = services_[size_t(FirstOf(item))].pids[size_t(SecondOf(item))].pid;
        break;
    case kFlatPidItem:
        pid = pidsA_[size_t(FirstOf(item))].pid;
        break;
    case kBarkerItem:
        pid = pidsB_[size_t(FirstOf(item))].pid;
        break;
    default:
        break;
    }
    // The numbering turns round here: tree 1, the drop list, belongs to channel 0 (A), and tree 0
    // to channel 1 (B).
    const int channel = lastTree == 1 ? 0 : 1;
    const auto showPid = [&] {
        const double rate = firstValue_[channel] * net[channel] / 1024.0;
        rates[6]->SetText(Percent(capacity > 0 ? rate / capacity * 100.0 : 0));
        rates[7]->SetText(QString::asprintf("%.3f", rate / 1000.0));
    };
    // firstValue_ was fetched earlier in this tick, before the card was told about the new PID, so
    // the fields are blanked now and filled from the next tick on.
    if (pid >= 0 && pid != measuredPid) {
        measuredPid = uint16_t(pid);
        const uint8_t request[4] = {uint8_t(channel ? 0x80 : 0x00), 0x01, uint8_t(pid >> 8), uint8_t(pid)};
        if (bus::ExchangeCardSubFrame(unit, slot, 0x6F, request, 4) != bus::kResultOk) return;
        if (notReady()) {
            platform::MessageBox(QStringLiteral("Karte nicht bereit!"), QString(), platform::MB_OK);
            return;
        }
        selectedPidLabel->setText(QString::asprintf("PID (0x%.4X):", unsigned(pid)));
        rates[6]->SetText(QString());
        rates[7]->SetText(QString());
    } else if (pid >= 0 || measuredPid != 0xFFFF) {
        showPid();
    } else {
        selectedPidLabel->setText(QStringLiteral("Selektierte PID:"));
        rates[6]->SetText(QString());
        rates[7]->SetText(QString());
    }
}

// Reads channel A's flags: 0x02 ends the poll with nothing stored, 0x01 allows both IDs into the
// record, and 0x04 reports new stream information.
bool Karte_D_Twin4_SI::pollLockIdentifiers() {
    bus::Twin4LockIds ids;
    if (bus::QueryTwin4LockIds(currentUnit, currentSlot, ids) != bus::kResultOk) return false;
    if (ids.flagsA & 0x02) return false;
    if (ids.flagsA & 0x01) {
        field::SetWord(TheCard(), field::kLockTsIdA, ids.tsId);
        field::SetWord(TheCard(), field::kLockOnIdA, ids.onId);
    }
    if (ids.flagsA & 0x04) {
        // After a restart the first report is answered by fetching page 0 of the service list,
        // whose contents are not used, and no notice is shown. Later reports set newInfoAvailable
        // in both views.
        if (afterRestart) {
            const uint8_t page = 0;
            bus::ExchangeCardSubFrame(currentUnit, currentSlot, 0x60, &page, 1);
            afterRestart = 0;
        } else {
            newInfoAvailable = 1;
            if (!pidView) newInfoLabel->show();
        }
    }
    return true;
}

// The caret item of each tree: the tree's selected item while the pointer
// is over one of its items; elsewhere the selection goes and the caret stays.
void Karte_D_Twin4_SI::trackCarets() {
    for (int k = 0; k < 2; ++k) {
        CTreeCtrlColor* tree = k == 1 ? dropTree : passTree;
        // Uses the pointer's present position and not an event, so the caret follows the selection
        // on timer ticks even without a click.
        const QPoint pos = tree->viewport()->mapFromGlobal(QCursor::pos());
        if (tree->viewport()->rect().contains(pos) && tree->itemAt(pos)) {
            const QList<QTreeWidgetItem*> selected = tree->selectedItems();
            caret_[k] = selected.isEmpty() ? nullptr : selected.first();
        } else {
            tree->clearSelection();
        }
    }
}

// The expansion is served first, so that its rows exist when the ticks are gone through.
void Karte_D_Twin4_SI::servePending() {
    if (expandPending_) showServicePids(expandPending_);
    if (selectionChanged_) applyTreeChecks();
}

// Carets are followed even during an action, but pending work waits: the reads empty and refill
// the lists it would use. The flags stay set, so nothing is lost and a later tick catches up.
void Karte_D_Twin4_SI::OnTimer118() {
    trackCarets();
    if (busyOrRunning()) return;
    servePending();
}

void Karte_D_Twin4_SI::OnTimer119() {
    // This is the one place that counts skipTicks down.
    if (skipTicks > 0) {
        --skipTicks;
        return;
    }
    trackCarets();
    if (busyOrRunning()) return;
    busy_ = true;
    {
        // The next tick asks again: a refusal is no news to tell each time.
        const bus::RefusalIsAnswer polled;
        pollLockIdentifiers();
    }
    // Released before servePending(), which can open a message box about a limit.
    busy_ = false;
    servePending();
}

void Karte_D_Twin4_SI::OnTimer114() {
    trackCarets();
    // Waits out a restart without counting skipTicks itself; OnTimer119() does that.
    if (busyOrRunning() || skipTicks > 0) return;
    busy_ = true;
    {
        const bus::RefusalIsAnswer polled; // as the lock identifiers' poll
        showDataRates();
    }
    busy_ = false;
}

void Karte_D_Twin4_SI::accept() {
    // Closing keeps the choices in the record without programming the card; OnSetFilter() does the
    // sending.
    storeSelections();
    QDialog::accept();
}
