/*
 * Edits the card-wide hardware bytes of a router card: tuner type, global table processing, ASI
 * mode and the inputs passed through to outputs C and D. The extended card record holds the state;
 * OnSetActive copies it into the controls and OnKillActive writes the controls back. The global
 * box and the ASI mode decide which port rows and list entries exist, so their handler stores
 * first and then shows the page again from the record. A pick of the tuner type does the same and
 * also raises a rebuild request.
 */
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "platform/messagebox.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

using namespace routing;

namespace {

// The card's front edge with its two ASI sockets, the upper one input C and
// the lower one input D (or the global input), as the labels beside it say.
QPixmap PortPicture() {
    constexpr int kWidth = 34, kHeight = 64, kSocketStep = 26;
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 3, 3);
    for (int k = 0; k < 2; ++k) {
        // The centres fall at y = 19 and y = 45, so two sockets of radius 10 keep 6 pixels between
        // them and stay inside the 64 pixel edge.
        const QPointF centre(kWidth / 2.0, 19.0 + k * kSocketStep);
        p.setBrush(QColor(150, 150, 150));
        p.drawEllipse(centre, 10, 10);
        p.setBrush(QColor(60, 60, 60));
        p.drawEllipse(centre, 6, 6);
        p.setBrush(QColor(212, 175, 55));
        p.drawEllipse(centre, 2, 2);
    }
    return picture;
}

} // namespace

Karte_Router_Hardware_Page::Karte_Router_Hardware_Page(QWidget* parent) : CardPage(248, parent) {
    build();
}

void Karte_Router_Hardware_Page::build() {
    auto* layout = new QVBoxLayout(this);

    auto* tuner = new QGroupBox(QStringLiteral("Tuner type"), this);
    auto* tunerGrid = new QGridLayout(tuner);
    tunerA = Numbered(new QComboBox(tuner), 1911);
    tunerB = Numbered(new QComboBox(tuner), 1912);
    tunerGrid->addWidget(LabelFor(QStringLiteral("Input A:"), tunerA, tuner), 0, 0);
    tunerGrid->addWidget(tunerA, 0, 1);
    tunerGrid->addWidget(LabelFor(QStringLiteral("Input B:"), tunerB, tuner), 1, 0);
    tunerGrid->addWidget(tunerB, 1, 1);
    tunerGrid->setColumnStretch(2, 1);
    layout->addWidget(tuner);

    globalOther = Numbered(new QCheckBox(QStringLiteral("Global SDTother/EITother-Processing"), this), 1773);
    layout->addWidget(globalOther);

    auto* asi = new QGroupBox(QStringLiteral("ASI-Configuration"), this);
    auto* asiGrid = new QGridLayout(asi);
    mode = Numbered(new QComboBox(asi), 1913);
    modeLabel_ = Numbered(LabelFor(QStringLiteral("Mode:"), mode, asi), 1921);
    asiGrid->addWidget(modeLabel_, 0, 0);
    asiGrid->addWidget(mode, 0, 1);
    asiGrid->setColumnStretch(2, 1);
    layout->addWidget(asi);

    auto* ports = new QGroupBox(QStringLiteral("Port-Assignment"), this);
    auto* portGrid = new QGridLayout(ports);
    inputC_ = Numbered(new QLabel(QStringLiteral("Input C"), ports), 1916);
    inputD_ = Numbered(new QLabel(QStringLiteral("Input D"), ports), 1917);
    bypassLabel_ = Numbered(new QLabel(QStringLiteral("Bypass"), ports), 1920);
    portD = Numbered(new QComboBox(ports), 1918);
    portC = Numbered(new QComboBox(ports), 1919);
    rowD_ = Numbered(LabelFor(QStringLiteral("Output D"), portD, ports), 1914);
    rowC_ = Numbered(LabelFor(QStringLiteral("Output C"), portC, ports), 1915);
    auto* picture = Numbered(new QLabel(ports), 245);
    picture->setPixmap(PortPicture());
    picture->setAccessibleName(QStringLiteral("Ports of the card"));
    portGrid->addWidget(picture, 0, 0, 2, 1);
    portGrid->addWidget(inputC_, 0, 1);
    portGrid->addWidget(inputD_, 1, 1);
    portGrid->addWidget(bypassLabel_, 0, 3);
    portGrid->addWidget(rowD_, 1, 2);
    portGrid->addWidget(portD, 1, 3);
    portGrid->addWidget(rowC_, 2, 2);
    portGrid->addWidget(portC, 2, 3);
    portGrid->setColumnStretch(4, 1);
    layout->addWidget(ports);
    layout->addStretch(1);

    // User choices only: the shows set the same controls.
    connect(mode, &QComboBox::activated, this, [this] { onRefresh(); });
    connect(globalOther, &QCheckBox::clicked, this, [this] { onRefresh(); });
    connect(tunerA, &QComboBox::activated, this, [this] { onTunerType(); });
    connect(portC, &QComboBox::activated, this, [this] { onPort(2); });
    connect(portD, &QComboBox::activated, this, [this] { onPort(3); });
}

// Fills the lists that do not depend on the record; fillPorts handles the port lists at each show.
// The tuner entries must keep their order, because OnKillActive turns index 1 into nibble 4 and
// index 0 into nibble 0. Tuner B is disabled as it mirrors tuner A.
void Karte_Router_Hardware_Page::OnInitPage() {
    Take(kRebuild);
    for (QComboBox* c : {tunerA, tunerB}) {
        c->clear();
        c->addItems({QStringLiteral("DVB-S2"), QStringLiteral("ASI")});
    }
    tunerB->setEnabled(false);
    mode->clear();
    mode->addItems(
        {QStringLiteral("1 ASI-Input  / 1 ASI-Output"), QStringLiteral("2 ASI-Inputs / No ASI-Output")});
}

// Builds both port lists so that the index equals the stored byte: 0 is None, and 1 to 4 are
// inputs A to D, whose letters come from printing 10 to 13 in hex.
void Karte_Router_Hardware_Page::fillPorts() {
    const uint8_t* h = CurrentExt().bytes();
    for (QComboBox* c : {portC, portD}) {
        c->clear();
        c->addItem(QStringLiteral("None"));
        for (int i = 0; i < 4; ++i)
            c->addItem(QString::asprintf("Input %X", unsigned(10 + i)));
        // Global processing with one ASI input uses input D for itself, so the last entry, index
        // 4, goes and 0 to 3 remain valid.
        if ((h[kGlobalOtherProcessing] & 1) && !(h[kAsiMode] & 1)) c->removeItem(c->count() - 1);
    }
}

void Karte_Router_Hardware_Page::OnSetActive() {
    const uint8_t* h = CurrentExt().bytes();
    fillPorts();
    // A multi-standard nibble of 5 lands on index 0 as well. shownTuner_ keeps the displayed index
    // so that OnKillActive can tell a display from a choice.
    const int tuner = (h[kInputType] & 0x0F) == 4 ? 1 : 0;
    tunerA->setCurrentIndex(tuner);
    tunerB->setCurrentIndex(tuner);
    shownTuner_ = tuner;

    const bool global = h[kGlobalOtherProcessing] & 1;
    const bool twoInputs = h[kAsiMode] & 1;
    globalOther->setChecked(global);
    mode->setVisible(global);
    modeLabel_->setVisible(global);
    mode->setCurrentIndex(twoInputs ? 1 : 0);
    bypassLabel_->setVisible(true);

    // The masks let values up to 7 through, and the list may have lost input D. A stored 4 with
    // four entries left therefore selects None instead of an index that does not exist.
    auto select = [](QComboBox* c, int value) { c->setCurrentIndex(value < c->count() ? value : 0); };
    select(portC, h[kBypassInput] & 7);
    select(portD, h[kBypassInput + 1] & 7);

    if (global) {
        rowD_->setText(QStringLiteral("Output Global"));
        portD->setVisible(false);
        // The hidden combo is set to None so that the next OnKillActive writes 0 for output D;
        // otherwise an old bypass would stay in the record behind a control the user cannot see.
        portD->setCurrentIndex(0);
        inputD_->setText(QStringLiteral("Input Global"));
        if (twoInputs) {
            rowC_->setText(QStringLiteral("Input D"));
            portC->setVisible(false);
            portC->setCurrentIndex(0);
            bypassLabel_->setVisible(false);
        } else {
            rowC_->setText(QStringLiteral("Output C"));
            portC->setVisible(true);
        }
    } else {
        rowD_->setText(QStringLiteral("Output D"));
        rowC_->setText(QStringLiteral("Output C"));
        inputD_->setText(QStringLiteral("Input D"));
        portC->setVisible(true);
        portD->setVisible(true);
    }
}

int Karte_Router_Hardware_Page::OnKillActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    uint8_t* h = e.bytes();
    // The list offers no multi-standard tuner: a card read with one keeps it
    // until the user picks a tuner type, or every Program card would turn
    // its input into a DVB-S2 tuner.
    const bool multiStandard = (h[kInputType] & 0x0F) == 5;
    // The activated signal also fires when the shown entry is picked again. Picking DVB-S2 on a
    // card with nibble 5 leaves the index equal to shownTuner_, so tunerPicked_ is what lets the 0
    // be stored.
    if (!multiStandard || tunerPicked_ || tunerA->currentIndex() != shownTuner_) {
        const uint8_t nibble = tunerA->currentIndex() == 1 ? 4 : 0;
        h[kInputType] = uint8_t((h[kInputType] & 0xF0) | nibble);
        h[kInputType + 1] = uint8_t((h[kInputType + 1] & 0xF0) | nibble);
    }
    h[kGlobalOtherProcessing] = globalOther->isChecked() ? 1 : 0;
    h[kAsiMode] = uint8_t(std::max(mode->currentIndex(), 0));
    // Input D serves the global tables in this mode, so its enable bit is cleared. Leaving the
    // mode does not set the bit again here.
    if (h[kGlobalOtherProcessing] && h[kAsiMode] == 0)
        SetHeaderWord(e, InputEnabled(3), uint16_t(HeaderWord(e, InputEnabled(3)) & ~1u));
    h[kBypassInput] = uint8_t(std::max(portC->currentIndex(), 0));
    h[kBypassInput + 1] = uint8_t(std::max(portD->currentIndex(), 0));
    return 1;
}

// The store has to come first: OnSetActive empties the port lists and reads the record, so showing
// first would lose the user's change.
void Karte_Router_Hardware_Page::onRefresh() {
    OnKillActive();
    OnSetActive();
}

void Karte_Router_Hardware_Page::onTunerType() {
    Raise(kRebuild);
    tunerPicked_ = true;
    OnKillActive();
    tunerPicked_ = false;
    OnSetActive();
}

// The output is 2 for C and 3 for D. Picking an input returns at once, and None brings the
// reminder. Nothing is stored here; the value is taken at the next OnKillActive.
void Karte_Router_Hardware_Page::onPort(int output) {
    QComboBox* c = output == 2 ? portC : portD;
    if (c->currentIndex() != 0) return;
    platform::MessageBox(
        QString::asprintf("Please check the SID/PID-Parameter of output %c!", output == 2 ? 'C' : 'D'),
        QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
