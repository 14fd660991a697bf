/*
 * Builds the controls of one output page and turns user actions into requests. The handlers first
 * update the page's own state, such as selectedInput or serviceView, and then call Raise; the host
 * takes the requests on its next tick and rebuilds the trees. Expanding an item in the output tree
 * is the exception and is handled at once. The setters called from outside change state and
 * widgets but raise nothing.
 */
#include "cards/routing/karte_router_online_routing.h"

#include "cards/routing/online_routing.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

CTreeCtrlColor* MakeTree(QWidget* parent, int id, const QString& name) {
    auto* tree = Numbered(new CTreeCtrlColor(parent), id);
    tree->setHeaderHidden(true);
    tree->setAccessibleName(name);
    tree->setMinimumSize(330, 300);
    // Every row has the one font size: the view need not measure each row
    // when a tree of several hundred items is laid out.
    tree->setUniformRowHeights(true);
    return tree;
}

CLabel* MakeLabel(QWidget* parent, int id, const QString& text, bool bold) {
    auto* label = Numbered(new CLabel(text, parent), id);
    label->SetBold(bold);
    label->hide();
    return label;
}

} // namespace

Karte_Router_Online_Routing::Karte_Router_Online_Routing(int output, QWidget* parent)
    : CardPage(234, parent), output_(output) {
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* inputRow = new QHBoxLayout;
    static const char* const kLetters[4] = {"A", "B", "C", "D"};
    // The input radios and the view radios share the page as parent: each
    // set needs its own group, or ticking a view unticks the input.
    auto* inputGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        inputs_[i] = Numbered(new QRadioButton(QString::fromLatin1(kLetters[i]), this), 1766 + i);
        inputs_[i]->setAccessibleName(QStringLiteral("Input ") + QString::fromLatin1(kLetters[i]));
        inputGroup->addButton(inputs_[i]);
        inputRow->addWidget(inputs_[i]);
        // clicked comes only from the user, so the setChecked calls in OnSetActive and SelectInput
        // raise no rebuild.
        connect(inputs_[i], &QRadioButton::clicked, this, [this, i] {
            selectedInput = i;
            Raise(kRebuild);
        });
    }
    inputRow->addStretch();
    left->addLayout(inputRow);
    auto* passGroup = new QGroupBox(QStringLiteral("Pass-List of the selected input"), this);
    auto* passLayout = new QVBoxLayout(passGroup);
    passList_ = MakeTree(passGroup, 1785, QStringLiteral("Pass-List of the selected input"));
    passLayout->addWidget(passList_);
    left->addWidget(passGroup, 1);
    auto* viewRow = new QHBoxLayout;
    serviceRadio_ = Numbered(new QRadioButton(QStringLiteral("Service view"), this), 1789);
    pidRadio_ = Numbered(new QRadioButton(QStringLiteral("PID-View"), this), 1790);
    serviceRadio_->setAccessibleName(QStringLiteral("Service view"));
    pidRadio_->setAccessibleName(QStringLiteral("PID-View"));
    serviceRadio_->setChecked(true);
    auto* viewGroup = new QButtonGroup(this);
    viewGroup->addButton(serviceRadio_);
    viewGroup->addButton(pidRadio_);
    remap_ = Numbered(new QPushButton(QStringLiteral("Remapping"), this), 1783);
    remap_->setAccessibleName(QStringLiteral("Remapping"));
    // Push buttons in a QDialog are auto-default, so without this Enter pressed elsewhere in the
    // dialog could trigger the remapping.
    remap_->setAutoDefault(false);
    viewRow->addWidget(serviceRadio_);
    viewRow->addWidget(pidRadio_);
    viewRow->addStretch();
    viewRow->addWidget(remap_);
    left->addLayout(viewRow);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* outGroup = new QGroupBox(QStringLiteral("Output stream"), this);
    auto* outLayout = new QVBoxLayout(outGroup);
    outputTree_ = MakeTree(outGroup, 1786, QStringLiteral("Output stream"));
    outLayout->addWidget(outputTree_);
    right->addWidget(outGroup, 1);
    auto* labels = new QGridLayout;
    conflict_ = MakeLabel(this, 1909, QStringLiteral(">>> PID-Conflict! <<<"), true);
    conflict_->SetTextColor(QColor(255, 0, 0));
    saveConflict_ = Numbered(new QPushButton(QStringLiteral("Save ID-Conflict!"), this), 1910);
    saveConflict_->hide();
    allowed_ = MakeLabel(this, 1945, QStringLiteral("Allowed:"), true);
    reserve_ = MakeLabel(this, 1947, QStringLiteral("Reserve: < *.* MBps"), true);
    overflow_ = MakeLabel(this, 1946, QStringLiteral(">>> Overflow! <<<"), true);
    overflow_->SetTextColor(QColor(255, 0, 0));
    measurement_ = Numbered(new QCheckBox(QStringLiteral("Data rate measurement"), this), 1773);
    measurement_->setAccessibleName(QStringLiteral("Data rate measurement"));
    labels->addWidget(measurement_, 0, 0);
    labels->addWidget(conflict_, 0, 1);
    labels->addWidget(allowed_, 1, 0);
    labels->addWidget(reserve_, 1, 1);
    labels->addWidget(overflow_, 2, 1);
    right->addLayout(labels);
    layout->addLayout(right, 1);

    connect(serviceRadio_, &QRadioButton::clicked, this, [this] {
        serviceView = true;
        Raise(kRebuild);
    });
    connect(pidRadio_, &QRadioButton::clicked, this, [this] {
        // kViewChanged is raised only when the service view is left, so the test must come before
        // serviceView is cleared. Clicking PID-View a second time only rebuilds.
        if (serviceView) Raise(kViewChanged);
        serviceView = false;
        Raise(kRebuild);
    });
    // Qt toggles the tick itself; the host applies what it means.
    connect(passList_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (filling) return;
        passList_->setCurrentItem(item);
        // Set here as well, since the host's own capture waits for its next tick and needs the
        // pointer to be over a row.
        selectedItem = item;
        Raise(kApplyTicks);
    });
    connect(passList_, &QTreeWidget::itemDoubleClicked, this, [this] { Raise(kRemap); });
    // This runs directly and not through a request, so the item is filled as it opens and not a
    // tick later.
    connect(outputTree_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { routing::FillOutputServiceItem(*this, item); });
    connect(remap_, &QPushButton::clicked, this, [this] { Raise(kRemap); });
    // A change through setChecked does not emit clicked, so only the user's own click raises this
    // request.
    connect(measurement_, &QCheckBox::clicked, this, [this](bool on) {
        measurementBox = on;
        Raise(kMeasurementBoxChanged);
    });
}

// The host calls this once per page, before the page's first OnSetActive.
void Karte_Router_Online_Routing::OnInitPage() {
    serviceView = true;
    conflict_->hide();
    saveConflict_->hide();
}

void Karte_Router_Online_Routing::OnSetActive() {
    // A selection that is unset or whose input is disabled moves to the first enabled input: with
    // 1 selected and only 2 and 3 enabled it becomes 2. If none is enabled it stays 0, so the
    // index into inputs_ below remains valid.
    if (selectedInput < 0 || !routing::InputIsEnabled(selectedInput)) {
        selectedInput = 0;
        for (int i = 0; i < 4; ++i)
            if (routing::InputIsEnabled(i)) {
                selectedInput = i;
                break;
            }
    }
    for (int i = 0; i < 4; ++i)
        inputs_[i]->setEnabled(routing::InputIsEnabled(i));
    inputs_[selectedInput]->setChecked(true);
    // The radios are set from serviceView and not the other way round, so the page comes back in
    // the view it was left in.
    serviceRadio_->setChecked(serviceView);
    pidRadio_->setChecked(!serviceView);
}

// input must be 0 to 3, as it indexes inputs_ unchecked. The pass list is not rebuilt here; that
// takes a kRebuild request or a call by the host.
void Karte_Router_Online_Routing::SelectInput(int input) {
    selectedInput = input;
    inputs_[input]->setChecked(true);
}

// Raises neither kViewChanged nor kRebuild; a caller that wants the trees to follow must see to
// it.
void Karte_Router_Online_Routing::SetServiceView(bool on) {
    serviceView = on;
    serviceRadio_->setChecked(on);
    pidRadio_->setChecked(!on);
}

// setChecked emits no clicked, which lets servePage copy the box to the other pages without each
// of them asking for a change again.
void Karte_Router_Online_Routing::SetMeasurementBox(bool on) {
    measurementBox = on;
    measurement_->setChecked(on);
}
