/*
 * Shows the state and temperature of up to 20 base units or splitters and refreshes them on
 * request or by timer. OnRefresh and OnTimer both lead to RefreshAll, which walks through the
 * positions, reads the status and then the temperature, and asks the user about going on after a
 * failure. The timer also runs while automatic refresh is off; each tick reads the check box and
 * decides then. busy_ and the stopping of the timer keep two cycles from overlapping. The view
 * field selects which devices the row numbers refer to.
 */
#include "services/kopfstellenstatus_dlg.h"

#include "platform/messagebox.h"
#include "project/project_record.h"
#include "services/head_end_status.h"
#include "services/kopfstellenstatusdetail_dlg.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace head_end_status;

constexpr int kStatusIds[20] = {1409, 1411, 1412, 1413, 1415, 1416, 1417, 1418, 1419, 1420,
                                1429, 1430, 1431, 1432, 1433, 1434, 1435, 1436, 1437, 1438};
constexpr int kTemperatureIds[20] = {1404, 1407, 1421, 1422, 1423, 1424, 1425, 1426, 1427, 1428,
                                     1405, 1406, 1439, 1440, 1444, 1445, 1446, 1447, 1448, 1449};

const QColor kGrey(192, 192, 192);
const QColor kGreen(0, 224, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(224, 240, 0);

// The numbers jump after the third row because 1444 to 1449 belong to temperature fields: row 3
// gives 1443, row 4 gives 1450, and row 20 gives 1466.
int DetailsId(int row) {
    return row <= 3 ? 1440 + row : 1446 + row;
}

// Sets every attribute on each call, so nothing remains of an earlier state such as the bold white
// text of an error.
void Show(CLabel* label, const QString& text, const QColor& background, const QColor& textColor, bool bold) {
    label->SetBackgroundColor(background);
    label->SetTextColor(textColor);
    label->SetBold(bold);
    label->SetText(text);
}

} // namespace

KopfstellenstatusDlg::KopfstellenstatusDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog188"));
    setWindowTitle(QStringLiteral("Status of Head-End"));
    // No system menu: the window closes only with "&Close".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    baseUnits_ = new QRadioButton(QStringLiteral("Base units (Q-5 Serie / Q-8 / W16 / P1)"));
    baseUnits_->setObjectName(QStringLiteral("1554"));
    splitters_ = new QRadioButton(QStringLiteral("SAT-ZF-Splitter (P9xx Serie)"));
    splitters_->setObjectName(QStringLiteral("1555"));
    for (QRadioButton* r : {baseUnits_, splitters_})
        r->setAccessibleName(AccessibleText(r->text()));
    connect(baseUnits_, &QRadioButton::clicked, this, &KopfstellenstatusDlg::OnBaseUnitsView);
    connect(splitters_, &QRadioButton::clicked, this, &KopfstellenstatusDlg::OnSplittersView);

    group_ = new QGroupBox(QStringLiteral("Base units"));
    group_->setObjectName(QStringLiteral("1551"));
    auto* grid = new QGridLayout(group_);
    heads_[0] = new QLabel(QStringLiteral("Temperature ( Q-8 / W16 / P1)"));
    heads_[1] = new QLabel(QStringLiteral("Temperature (Q-8 / W16 / P1)"));
    heads_[0]->setObjectName(QStringLiteral("1552"));
    heads_[1]->setObjectName(QStringLiteral("1553"));
    grid->addWidget(heads_[0], 0, 2);
    grid->addWidget(heads_[1], 0, 6);
    // Column 4 holds the row numbers of the right-hand block; its minimum width keeps the two
    // blocks apart.
    grid->setColumnMinimumWidth(4, 24);
    for (int row = 1; row <= 20; ++row) {
        // Rows 1 to 10 fill the left block from column 0, rows 11 to 20 the right one from column
        // 4. Row 13 therefore lands in grid row 3, with its button in column 7. Grid row 0 is
        // taken by the headings.
        const int r = (row - 1) % 10 + 1, c = row <= 10 ? 0 : 4;
        auto* number = new QLabel(QStringLiteral("%1.").arg(row));
        auto* status = new CLabel;
        status->setObjectName(QString::number(kStatusIds[row - 1]));
        status->setAccessibleName(QStringLiteral("Status %1").arg(row));
        auto* temperature = new CLabel;
        temperature->setObjectName(QString::number(kTemperatureIds[row - 1]));
        temperature->setAccessibleName(QStringLiteral("Temperature %1").arg(row));
        for (CLabel* l : {status, temperature}) {
            l->setAlignment(Qt::AlignCenter);
            l->setMinimumWidth(70);
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
        }
        auto* details = new QPushButton(QStringLiteral("Details"));
        details->setObjectName(QString::number(DetailsId(row)));
        details->setAccessibleName(QStringLiteral("Details %1").arg(row));
        // A push button in a dialog would otherwise become the default button on gaining focus,
        // and Enter would open the details instead of refreshing.
        details->setAutoDefault(false);
        details->setEnabled(false);
        // The row is captured by value, since the loop variable is gone by the time the button is
        // pressed.
        connect(details, &QPushButton::clicked, this, [this, row] { OnDetails(row); });
        grid->addWidget(number, r, c);
        grid->addWidget(status, r, c + 1);
        grid->addWidget(temperature, r, c + 2);
        grid->addWidget(details, r, c + 3);
        status_[row - 1] = status;
        temperature_[row - 1] = temperature;
        details_[row - 1] = details;
    }

    auto* refresh = new QPushButton(QStringLiteral("&Refresh status of Head-End"));
    refresh->setObjectName(QStringLiteral("2"));
    refresh->setDefault(true);
    connect(refresh, &QPushButton::clicked, this, &KopfstellenstatusDlg::OnRefresh);
    autoRefreshBox_ = new QCheckBox(QStringLiteral("Refresh status every 10 seconds"));
    autoRefreshBox_->setObjectName(QStringLiteral("1467"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("1"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &KopfstellenstatusDlg::OnOK);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{refresh, autoRefreshBox_, close})
        b->setAccessibleName(AccessibleText(b->text()));
    progressText_ = new QLabel;
    progressText_->setObjectName(QStringLiteral("1103"));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("1104"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Progress"));

    auto* views = new QHBoxLayout;
    views->addWidget(baseUnits_);
    views->addWidget(splitters_);
    views->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(autoRefreshBox_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addWidget(group_);
    layout->addWidget(progressText_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer114"));
    connect(timer_, &QTimer::timeout, this, &KopfstellenstatusDlg::OnTimer);
}

void KopfstellenstatusDlg::showEvent(QShowEvent* event) {
    // The dialog is set up on its first show only; later show events must not reset the view and
    // clear the rows.
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

int KopfstellenstatusDlg::OnInitDialog() {
    // Set here as well, so that a direct call before the first show is not repeated by showEvent.
    initialised_ = true;
    view = kBaseUnits;
    // Started regardless of the check box, so that ticking it later takes effect at the next tick
    // without a handler of its own.
    startTimer(kRefreshMs);
    ClearRows();
    DoDataExchange(false);
    return 1;
}

// With save set, the controls are copied into the fields, otherwise the fields into the controls.
void KopfstellenstatusDlg::DoDataExchange(bool save) {
    if (save) {
        autoRefresh = autoRefreshBox_->isChecked() ? 1 : 0;
        view = splitters_->isChecked() ? kSplitters : kBaseUnits;
    } else {
        // Setting a check state from code does not send clicked(), so the view handlers are not
        // run by this.
        autoRefreshBox_->setChecked(autoRefresh != 0);
        (view == kSplitters ? splitters_ : baseUnits_)->setChecked(true);
    }
}

void KopfstellenstatusDlg::startTimer(int ms) {
    timer_->start(ms);
}

void KopfstellenstatusDlg::OnBaseUnitsView() {
    view = kBaseUnits;
    group_->setTitle(QStringLiteral("Grundeinheiten"));
    heads_[0]->setText(QStringLiteral("Temperature (Q-8 / W16 / P1)"));
    heads_[1]->setText(QStringLiteral("Temperature (Q-8 / W16 / P1)"));
    // The rows now stand for other devices, so the old results must go. New ones appear with the
    // next refresh.
    ClearRows();
}

void KopfstellenstatusDlg::OnSplittersView() {
    view = kSplitters;
    group_->setTitle(QStringLiteral("SAT-ZF-Vorverteiler"));
    heads_[0]->setText(QStringLiteral("Temperature"));
    heads_[1]->setText(QStringLiteral("Temperature"));
    ClearRows();
}

void KopfstellenstatusDlg::ClearRow(CLabel* status, CLabel* temperature, QPushButton* button) {
    for (CLabel* l : {status, temperature}) {
        // The empty text also serves as a mark: ReadUnitStatus takes it to mean that no result is
        // on show for this row.
        l->SetText(QString());
        l->SetBackgroundColor(kGrey);
    }
    button->setEnabled(false);
}

void KopfstellenstatusDlg::ClearRows() {
    for (int k = 0; k < 20; ++k)
        ClearRow(status_[k], temperature_[k], details_[k]);
    update();
}

// Escape would normally close a dialog through this function; here it refreshes, and closing is
// left to OnOK.
void KopfstellenstatusDlg::reject() {
    OnRefresh();
}

void KopfstellenstatusDlg::OnRefresh() {
    // Covers a second press while a cycle is still waiting for a device or for the user's answer.
    if (busy_) return;
    // The timer waits while a cycle runs, so that no tick starts a second one.
    const bool ticking = timer_->isActive();
    timer_->stop();
    RefreshAll();
    // The timer resumes only if it was running before, and it does so even when the user has
    // broken off the cycle.
    if (ticking) startTimer(kRefreshMs);
}

void KopfstellenstatusDlg::OnOK() {
    timer_->stop();
    accept();
}

void KopfstellenstatusDlg::OnTimer() {
    timer_->stop();
    // A cycle is under way, so this tick is put off by a full interval instead of being lost.
    if (busy_) return startTimer(kRefreshMs);
    DoDataExchange(true);
    // Stays 1 when automatic refresh is off, so the timer goes on running and keeps looking at the
    // check box.
    int result = 1;
    if (autoRefresh) result = RefreshAll();
    // A result of 0 means that the user declined to continue or that there are no units. The timer
    // then stays off, which spares the user the same question every ten seconds.
    if (result != 0) startTimer(kRefreshMs);
}

void KopfstellenstatusDlg::OnDetails(int row) {
    // No cycle may start by timer while the modal detail window is open.
    timer_->stop();
    if (view == kSplitters) {
        KopfstellenstatusdetailP911Dlg detail(this);
        detail.SetIndex(row);
        detail.exec();
    } else {
        KopfstellenstatusdetailDlg detail(this);
        detail.SetIndex(row);
        detail.exec();
    }
    // Looks up the refresh button by its object name, so the name given in the constructor must
    // not change. The detail dialog, a child of this one, has already been destroyed when the
    // search runs.
    findChild<QPushButton*>(QStringLiteral("2"))->setFocus();
    // The first tick comes after one second, so with automatic refresh on, the rows are brought up
    // to date soon after the details were closed. The cycle that follows goes back to the normal
    // interval.
    startTimer(1000);
}

void KopfstellenstatusDlg::stepProgress() {
    progress_->setValue(std::min(progress_->value() + step_, progress_->maximum()));
}

// Returns 1 when the cycle ran to its end and 0 when it did not start or was broken off; OnTimer
// uses this to decide whether to carry on.
int KopfstellenstatusDlg::RefreshAll() {
    const int units = project::Header().unitCount;
    // Also protects the division below from a count of zero.
    if (units < 1) return 0;
    busy_ = true;
    progress_->setValue(0);
    // Two steps per unit, one for the status and one for the temperature. The division rounds
    // down: three units give steps of 16 and end at 96. The cap in stepProgress is needed when
    // more positions are read than there are units.
    step_ = 100 / (2 * units);
    for (int index = 0; index < kPositions; ++index) {
        // All 20 rows are visited. Positions beyond the configured count return 1 at once and
        // remain as they are.
        if (ReadUnitStatus(index, status_[index], details_[index])) {
            // Asked only after a successful status, so a silent device does not cost a second
            // wait.
            ReadUnitTemperature(index, temperature_[index]);
        } else {
            showUnread(index);
            if (!AskContinueAfterError(index)) {
                // This early exit has to release the flag itself, or no later refresh would start.
                busy_ = false;
                return 0;
            }
        }
    }
    update();
    progress_->setValue(0);
    progressText_->clear();
    busy_ = false;
    return 1;
}

// A position that did not answer must not keep the indicator of an earlier cycle.
void KopfstellenstatusDlg::showUnread(int index) {
    Show(status_[index], QStringLiteral("??"), kGrey, Qt::black, false);
    Show(temperature_[index], QStringLiteral("??"), kGrey, Qt::black, false);
    details_[index]->setEnabled(false);
}

// Returns 1 to go on with the next position and 0 to end the cycle. With four units, a failure at
// index 3 is the last one and raises no question.
int KopfstellenstatusDlg::AskContinueAfterError(int index) {
    // After the last position there is nothing left to skip: the cycle ends normally.
    if (index + 1 >= project::Header().unitCount) return 1;
    const int answer = platform::MessageBox(
        QStringLiteral("Reading error of the %1. Unit!\n\nDo continue?").arg(index + 1),
        QStringLiteral("Communication error!"), platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer == platform::IDYES) return 1;
    // RefreshAll returns straight away after a refusal, so the progress display is cleared here.
    progress_->setValue(0);
    progressText_->clear();
    return 0;
}

// Returns 0 only if the device as a whole failed to answer, which makes RefreshAll ask the user. A
// position that is not polled, is not present or has no answering card counts as done.
int KopfstellenstatusDlg::ReadUnitStatus(int index, CLabel* label, QPushButton* button) {
    if (!PositionPolled(view, index)) return 1;
    stepProgress();
    if (view == kBaseUnits)
        progressText_->setText(QStringLiteral("Reading the status of the %1. Base unit...").arg(index + 1));
    Indicator shown = Indicator::Unchanged;
    if (!ReadPositionStatus(view, index, &shown)) return 0;
    switch (shown) {
    case Indicator::NotAvailable:
        button->setEnabled(false);
        Show(label, QStringLiteral("n/a"), kGrey, Qt::black, false);
        break;
    case Indicator::Ok:
        button->setEnabled(false);
        Show(label, QStringLiteral("OK!"), kGreen, Qt::black, false);
        break;
    case Indicator::Error:
        // The details can be opened only for a row in error; each of the other outcomes disables
        // the button again.
        button->setEnabled(true);
        Show(label, QStringLiteral("Error!"), kRed, Qt::white, true);
        break;
    case Indicator::Unchanged:
        // No card answered: an earlier indicator no longer holds.
        if (!label->text().isEmpty()) showUnread(index);
        break;
    }
    return 1;
}

// A failed measurement is shown in the row but still returns 1, so a missing temperature does not
// interrupt the cycle.
int KopfstellenstatusDlg::ReadUnitTemperature(int index, CLabel* label) {
    if (!TemperaturePolled(view, index)) return 1;
    stepProgress();
    const int celsius = ReadPositionTemperature(view, index);
    // Negative values are the marks for skipped and failed, not degrees below zero.
    if (celsius < 0) {
        // Nothing was measured here, so no temperature colour applies.
        Show(label, QStringLiteral("??"), kGrey, Qt::black, false);
        return 1;
    }
    lastTemperature = celsius;
    label->SetText(QStringLiteral("%1 °C").arg(celsius));
    // Set back to black first, because the row may still have the white text of an earlier reading
    // above 55.
    label->SetTextColor(Qt::black);
    // The limits themselves belong to the lower band: 50 is green, 51 to 55 are yellow, and red
    // begins at 56.
    if (lastTemperature > 55) {
        label->SetTextColor(Qt::white);
        label->SetBackgroundColor(kRed);
    } else if (lastTemperature > 50) {
        label->SetBackgroundColor(kYellow);
    } else {
        label->SetBackgroundColor(kGreen);
    }
    label->update();
    return 1;
}
