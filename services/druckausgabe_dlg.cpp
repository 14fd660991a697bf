/*
 * Lets the user choose the lists and the range of base units to print, and hands the choice back
 * through public fields; it prints nothing itself. The constructor only builds the controls. The
 * first show copies the fields into them, so the caller has to set the print flags and
 * lcnAvailable before that. Accepting copies the controls back into the fields, while closing by
 * the other button leaves the fields as the caller set them.
 */
#include "services/druckausgabe_dlg.h"

#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QCheckBox* Check(int id, const char* text) {
    auto* box = Numbered(new QCheckBox(QString::fromLatin1(text)), id);
    box->setAccessibleName(AccessibleText(box->text()));
    return box;
}

} // namespace

DruckausgabeDlg::DruckausgabeDlg(int unitCount, QWidget* parent) : QDialog(parent), unitCount_(unitCount) {
    setObjectName(QStringLiteral("dialog147"));
    setWindowTitle(QStringLiteral("Selection of printing  lists"));

    digital_ = Check(1139, "Digital programs");
    analog_ = Check(1138, "Analog programs");
    radio_ = Check(1143, "Radio programs");
    auto* lists = new QGroupBox(QStringLiteral("Channel list for"));
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->addWidget(digital_);
    listsLayout->addWidget(analog_);
    listsLayout->addWidget(radio_);

    first_ = Numbered(new QComboBox, 1358);
    last_ = Numbered(new QComboBox, 1359);
    first_->setAccessibleName(QStringLiteral("System configuration of"));
    last_->setAccessibleName(QStringLiteral("up to"));
    auto* system = new QGroupBox(QStringLiteral("System configuration of"));
    auto* systemLayout = new QHBoxLayout(system);
    systemLayout->addWidget(first_, 1);
    auto* upTo = new QLabel(QStringLiteral("up to"));
    upTo->setBuddy(last_);
    systemLayout->addWidget(upTo);
    systemLayout->addWidget(last_, 1);

    lcn_ = Check(1140, "Program list settings (LCN / NIT)");
    cam_ = Check(1141, "Services overview for CAM-Descrambling");

    auto* buttons = new QDialogButtonBox;
    QPushButton* start = buttons->addButton(QStringLiteral("&Start printing"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("1"));
    start->setDefault(true);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("2"));
    for (QPushButton* b : {start, close})
        b->setAccessibleName(AccessibleText(b->text()));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lists);
    layout->addWidget(system);
    layout->addWidget(lcn_);
    layout->addWidget(cam_);
    layout->addWidget(buttons);
}

DruckausgabeDlg::~DruckausgabeDlg() = default;

void DruckausgabeDlg::showEvent(QShowEvent* event) {
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Loading the fields again at that point would throw away what the user has
    // ticked so far.
    if (!initialised_ && !event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

int DruckausgabeDlg::OnInitDialog() {
    initialised_ = true;
    first_->clear();
    last_->clear();
    first_->addItem(QStringLiteral("No Printing"));
    // The first combo has "No Printing" at index 0, so its index equals the unit number, while the
    // second starts directly with unit 1. With three units, index 2 means unit 2 in the first
    // combo and unit 3 in the second.
    for (int k = 1; k <= unitCount_; ++k) {
        const QString text = QStringLiteral("%1. Base-unit").arg(k);
        first_->addItem(text);
        last_->addItem(text);
    }
    first_->setCurrentIndex(0);
    // Without units the index becomes -1, which leaves the combo without a selection, and accept()
    // then yields 0 for lastUnit.
    last_->setCurrentIndex(unitCount_ - 1);
    analog_->setChecked(printAnalog);
    digital_->setChecked(printDigital);
    radio_->setChecked(printRadio);
    // A box that is disabled must not stay ticked, because accept() reads its state regardless of
    // whether the user could change it.
    lcn_->setChecked(printLcn && lcnAvailable);
    cam_->setChecked(printCamServices);
    lcn_->setEnabled(lcnAvailable);
    return 1;
}

void DruckausgabeDlg::accept() {
    printAnalog = analog_->isChecked();
    printDigital = digital_->isChecked();
    printRadio = radio_->isChecked();
    printLcn = lcn_->isChecked();
    printCamServices = cam_->isChecked();
    firstUnit = first_->currentIndex();
    // The index is zero-based here, so one is added to get the unit number; firstUnit needs no
    // such shift because of its extra entry.
    lastUnit = last_->currentIndex() + 1;
    QDialog::accept();
}
