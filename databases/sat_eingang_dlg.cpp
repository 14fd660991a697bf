/*
 * Runs the input-settings dialog whose rows each pair a satellite, a band and an LNC frequency,
 * and which also holds the LNC power and two multiswitch boxes. The constructor only builds empty
 * widgets; the first show fills the combos and then loads the record of the current unit. The row
 * work goes through the helpers of sat_input_rows, while this class decides how many rows count.
 * Band switches and the multiswitch boxes write to the unit record at once, whereas satellite, LNC
 * text and power wait for accept(). Closing is possible only through accept(), which demands that
 * the handled rows are valid.
 */
#include "databases/sat_eingang_dlg.h"

#include "platform/messagebox.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cstring>

using namespace project;

// Shared by all instances and empty until someone assigns it, so the code tests it before enabling
// a button and again before calling it.
std::function<void(QWidget*, int)> SAT_EingangDlg::multiswitchOpener;

namespace {

constexpr int kRows = 12;
// Positions inside multiswitchData of the installed flag: byte 11 for box 0, byte 23 for box 1.
constexpr int kMultiswitchByte[2] = {11, 23};

// Satellite, band and LNC combo of each row.
void RowIds(int row, int ids[3]) {
    // The first four rows have irregular numbers and need the table. From row 4 on they run in
    // threes: row 4 gets 1059, 1060 and 1061, row 11 gets 1080, 1081 and 1082.
    static const int first[4][3] = {
        {1045, 1046, 1049}, {1047, 1048, 1050}, {1053, 1055, 1057}, {1054, 1056, 1058}};
    for (int k = 0; k < 3; ++k)
        ids[k] = row < 4 ? first[row][k] : 1059 + 3 * (row - 4) + k;
}

} // namespace

SAT_EingangDlg::SAT_EingangDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog132"));
    setWindowTitle(QStringLiteral("Input settings"));
    auto* inputs = new QGroupBox(QStringLiteral("Feeding of the SAT-Inputs"), this);
    inputs->setObjectName(QStringLiteral("2458"));
    auto* grid = new QGridLayout(inputs);
    for (int r = 0; r < kRows; ++r) {
        int ids[3];
        RowIds(r, ids);
        SatInputRow row;
        row.satellite = Numbered(new QComboBox(inputs), ids[0]);
        row.band = Numbered(new QComboBox(inputs), ids[1]);
        row.lnc = Numbered(new QComboBox(inputs), ids[2]);
        // The combo is still empty here, so its width has to be reserved before the first show
        // fills it.
        KeepRoomForBands(row.band);
        row.lnc->setEditable(true);
        row.lnc->lineEdit()->setMaxLength(5);
        // Rows 0 and 1 are X and Y, so row 2 becomes "Extern 1:" and row 11 "Extern 10:".
        const QString text = r == 0   ? QStringLiteral("X:")
                             : r == 1 ? QStringLiteral("Y:")
                                      : QStringLiteral("Extern %1:").arg(r - 1);
        row.label = LabelFor(text, row.satellite, inputs);
        row.band->setAccessibleName(AccessibleText(text) + QStringLiteral(" polarisation / band"));
        row.lnc->setAccessibleName(AccessibleText(text) + QStringLiteral(" LNC frequency"));
        row.unit = new QLabel(QStringLiteral("MHz"), inputs);
        grid->addWidget(row.label, r, 0);
        grid->addWidget(row.satellite, r, 1);
        grid->addWidget(row.band, r, 2);
        grid->addWidget(row.lnc, r, 3);
        grid->addWidget(row.unit, r, 4);
        // activated comes only from a user's choice, not from setCurrentIndex, so loading a row
        // does not run the band logic.
        connect(row.band, &QComboBox::activated, this, [this, r] { OnBandChanged(r); });
        rows_.append(row);
    }

    auto* power = new QGroupBox(QStringLiteral("LNC-Power"), this);
    power->setObjectName(QStringLiteral("2459"));
    on_ = Numbered(new QRadioButton(QStringLiteral("on"), power), 1051);
    off_ = Numbered(new QRadioButton(QStringLiteral("off"), power), 1052);
    auto* powerLayout = new QHBoxLayout(power);
    powerLayout->addWidget(on_);
    powerLayout->addWidget(off_);

    externOptions_ = new QWidget(this);
    auto* externLayout = new QHBoxLayout(externOptions_);
    for (int box = 0; box < 2; ++box) {
        auto* group = new QGroupBox(box == 0 ? QStringLiteral("Options for Extern 1-5")
                                             : QStringLiteral("Options for Extern 6-10"),
                                    externOptions_);
        group->setObjectName(QString::number(1655 + box));
        installed_[box] = Numbered(new QCheckBox(QStringLiteral("Multiswitch control \ninstalled"), group),
                                   box == 0 ? 1349 : 1350);
        installed_[box]->setAccessibleName(
            QStringLiteral("Multiswitch control installed, box %1").arg(box + 1));
        program_[box] =
            Numbered(new QPushButton(QStringLiteral("Switching functions"), group), box == 0 ? 2 : 4);
        program_[box]->setAccessibleName(QStringLiteral("Switching functions of box %1").arg(box + 1));
        // Keeps Enter on "&Close": an auto-default button would take over as default while it has
        // the focus.
        program_[box]->setAutoDefault(false);
        auto* l = new QVBoxLayout(group);
        l->addWidget(installed_[box]);
        l->addWidget(program_[box]);
        externLayout->addWidget(group);
        connect(installed_[box], &QCheckBox::clicked, this, [this, box] { OnMultiswitchInstalled(box); });
        connect(program_[box], &QPushButton::clicked, this, [this, box] {
            if (multiswitchOpener) multiswitchOpener(this, box);
        });
    }

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SAT_EingangDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(inputs);
    layout->addWidget(power);
    layout->addWidget(externOptions_);
    layout->addWidget(buttons);
}

// Loading and storing both take their limit from here. They must agree, or rows that were never
// loaded would overwrite entries.
int SAT_EingangDlg::handledRows() const {
    return Unit(currentUnit).unitType == 4 ? 4 : kRows;
}

void SAT_EingangDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Filling twice would also append the band and LNC items a second time.
    if (!event->spontaneous() && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
}

void SAT_EingangDlg::OnInitDialog() {
    BaseUnitRecord& unit = Unit(currentUnit);
    FillSatelliteCombos(rows_);
    // Preselects "on"; only the letter 'A' moves the choice to "off" at the end, so any other
    // stored value shows as "on".
    on_->setChecked(true);
    for (int box = 0; box < 2; ++box) {
        const bool installed = unit.multiswitchData[kMultiswitchByte[box]] != 0;
        installed_[box]->setChecked(installed);
        program_[box]->setEnabled(installed && multiswitchOpener);
    }
    if (unit.unitType == 4) {
        const char* labels[] = {"1-A:", "2-A:", "1-B:", "2-B:"};
        for (int r = 0; r < 4; ++r)
            rows_[r].label->setText(QString::fromLatin1(labels[r]));
        // Looked up by the object names given in the constructor. The result is used without a
        // null test, so the names must stay the same in both places.
        findChild<QGroupBox*>(QStringLiteral("2458"))
            ->setTitle(QStringLiteral("Feeding of the SAT-Inputs 1-A / 2-A"));
        findChild<QGroupBox*>(QStringLiteral("2459"))->setTitle(QStringLiteral("LNC-Power for 1-A"));
        externOptions_->hide();
        // Rows 4 to 11 are hidden and also lie outside handledRows(), so their entries in the
        // record stay as they are.
        for (int r = 4; r < kRows; ++r)
            rows_[r].setVisible(false);
    }
    for (int r = 0; r < handledRows(); ++r)
        LoadInputRow(rows_[r], unit.satInputs[r], false);
    // Inputs 13 to 16 have no row here.
    std::memset(&unit.satInputs[12], 0, 4 * sizeof(SatInputEntry));
    if (unit.lnbPower == 'A') off_->setChecked(true);
}

void SAT_EingangDlg::OnBandChanged(int row) {
    ApplyBandChange(rows_[row], Unit(currentUnit).satInputs[row]);
}

// Writes the flag straight into the record, without waiting for "&Close".
void SAT_EingangDlg::OnMultiswitchInstalled(int box) {
    const bool installed = installed_[box]->isChecked();
    program_[box]->setEnabled(installed && multiswitchOpener);
    Unit(currentUnit).multiswitchData[kMultiswitchByte[box]] = installed ? 1 : 0;
}

void SAT_EingangDlg::accept() {
    BaseUnitRecord& unit = Unit(currentUnit);
    for (int r = 0; r < handledRows(); ++r) {
        // StoreInputRow has already put the focus on the bad LNC field when it returns false. The
        // dialog stays open, rows before this one are stored by then, and the power letter is not
        // yet written.
        if (!StoreInputRow(rows_[r], unit.satInputs[r])) {
            platform::MessageBox(
                QStringLiteral("On entered LNC-Frequency is invalid!\n\nValid inputs: 1000 bis 13000 MHz"),
                QStringLiteral("Invalid input!"));
            return;
        }
    }
    unit.lnbPower = on_->isChecked() ? 'E' : 'A';
    QDialog::accept();
}

// Overridden as empty because QDialog would otherwise close on Escape. The title bar's close
// button also ends up here, so it has no effect either.
void SAT_EingangDlg::reject() {}
