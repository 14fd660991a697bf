/*
 * Creates the labels of two detail dialogs in their constructors and fills them on the first show
 * event, so the index must be set before the dialog is shown. For a base unit, ShowUnitStatus
 * colours the power or fan fields and then calls ShowCardRow for the slots its unit type has; that
 * method merges stored status bytes into codes and writes a green or red result per channel. The
 * splitter dialog instead tests single bits of one status byte. Labels carry their numeric id as
 * object name, which is how field() finds them.
 */
#include "services/kopfstellenstatusdetail_dlg.h"

#include "project/card_families.h"
#include "project/card_texts.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "services/head_end_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace project;
namespace st = project::status;
namespace us = project::unit_status;
using head_end_status::InputActive;
using head_end_status::OutputActive;

const QColor kGrey(192, 192, 192);
const QColor kGreen(0, 224, 0);
const QColor kRed(255, 0, 0);

// The label is created without a parent; it gets one when the layout it is added to is installed
// on a group box. The id must be unique within a dialog, because field() searches by that name
// alone.
CLabel* NewField(int id, const QString& name) {
    auto* l = new CLabel;
    l->setObjectName(QString::number(id));
    l->setAccessibleName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(200);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

QPushButton* CloseButton(QDialog* dialog) {
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("1"));
    close->setAccessibleName(AccessibleText(close->text()));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return close;
}

// The unit rows: "Error!" keeps the text colour, "OK!" too.
void ShowUnitBit(CLabel* field, bool fault) {
    field->SetBackgroundColor(fault ? kRed : kGreen);
    field->SetBold(fault);
    field->SetText(fault ? QStringLiteral("Error!") : QStringLiteral("OK!"));
}

// Sets the text colour back to black as well, because ShowSlotError leaves it white and a field
// that is filled again would keep it.
void ShowSlotOk(CLabel* field) {
    field->SetBackgroundColor(kGreen);
    field->SetTextColor(Qt::black);
    field->SetBold(false);
    field->SetText(QStringLiteral("OK!"));
}

void ShowSlotError(CLabel* field, const QString& text) {
    field->SetBackgroundColor(kRed);
    field->SetTextColor(Qt::white);
    field->SetBold(true);
    field->SetText(text);
}

// DescribeCardStatus fills three strings, of which the advice is dropped here. A code string of 84
// ends the text with "(E84)".
QString StatusText(uint8_t status, uint8_t cardType) {
    QString code, advice, state;
    DescribeCardStatus(status, cardType, 0, code, advice, state);
    return state + QStringLiteral(" - (E") + code + QStringLiteral(")");
}

// The status code of channel c of a parameter-stream card: the stored code
// with bit 0 from the output's filter flag and bit 7 for a hardware fault.
uint8_t CombinedCode(int unit, int slot, int c) {
    // Channel c has its input byte at offset c of the slot's group and its output byte four
    // further on. The stored bit 0 is discarded and rebuilt: a stored 0x05 with an output byte of
    // 0x01 becomes 0x04, since flag 0x10 is clear, and then 0x84, since bit 0 of the output byte
    // reports a fault.
    const uint8_t* s = st::StatusBytes(unit);
    const uint8_t in = s[st::FurtherGroups(slot) + c], out = s[st::FurtherGroups(slot) + 4 + c];
    uint8_t code = uint8_t((us::StatusByte(unit, slot, c) & ~0x01) | ((out & 0x10) ? 0x01 : 0));
    if ((in & 0x01) || (out & 0x01)) code |= 0x80;
    return code;
}

// The third or fourth input of a router has a fault of its own.
bool RouterInputFault(int unit, int slot, int c) {
    // A channel that was not read counts as having no fault. Input errors matter only while the
    // input is active, whereas a non-zero output byte counts in either case. InputActive numbers
    // inputs from 1, hence c + 1.
    if (!st::IsRead(unit, slot, c)) return false;
    const uint8_t* s = st::StatusBytes(unit);
    const uint8_t state = s[st::ModuleStatus(slot, c)], in = s[st::FurtherGroups(slot) + c],
                  out = s[st::FurtherGroups(slot) + 4 + c];
    return (InputActive(unit, slot, c + 1) && ((in & 0x03) || (state & 0x80))) || out != 0;
}

} // namespace

KopfstellenstatusdetailDlg::KopfstellenstatusdetailDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog192"));
    auto* unitBox = new QGroupBox(QStringLiteral("Base unit"));
    auto* unitGrid = new QGridLayout(unitBox);
    const QString captions[2] = {QStringLiteral("Power A: "), QStringLiteral("Power B: ")};
    for (int k = 0; k < 2; ++k) {
        unitCaptions_[k] = new QLabel(captions[k]);
        unitCaptions_[k]->setObjectName(QString::number(2284 + k));
        unitFields_[k] = NewField(1458 + k, captions[k].trimmed());
        unitCaptions_[k]->setBuddy(unitFields_[k]);
        unitGrid->addWidget(unitCaptions_[k], k, 0);
        unitGrid->addWidget(unitFields_[k], k, 1);
    }
    auto* cardBox = new QGroupBox(QStringLiteral("Plug-in cards"));
    auto* cardGrid = new QGridLayout(cardBox);
    cardGrid->addWidget(new QLabel(QStringLiteral("Channel  A")), 0, 1, Qt::AlignCenter);
    cardGrid->addWidget(new QLabel(QStringLiteral("Channel  B")), 0, 2, Qt::AlignCenter);
    // Grid row 0 holds the headings, so card s sits in row s + 1. The ids run from 1442 to 1449
    // for channel A and from 1450 to 1457 for channel B, directly below the unit fields at 1458
    // and 1459.
    for (int s = 0; s < 8; ++s) {
        slotCaptions_[s] = new QLabel(QStringLiteral("%1.").arg(s + 1));
        channelA_[s] = NewField(1442 + s, QStringLiteral("Card %1 channel A").arg(s + 1));
        channelB_[s] = NewField(1450 + s, QStringLiteral("Card %1 channel B").arg(s + 1));
        cardGrid->addWidget(slotCaptions_[s], s + 1, 0);
        cardGrid->addWidget(channelA_[s], s + 1, 1);
        cardGrid->addWidget(channelB_[s], s + 1, 2);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(unitBox);
    layout->addWidget(cardBox);
    layout->addLayout(buttons);
}

// Returns null when no label has this id.
CLabel* KopfstellenstatusdetailDlg::field(int id) const {
    return findChild<CLabel*>(QString::number(id));
}

// Fills the fields before the window appears, and only the first time. Showing the same dialog
// again keeps the old contents unless ShowUnitStatus is called.
void KopfstellenstatusdetailDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

int KopfstellenstatusdetailDlg::OnInitDialog() {
    initialised_ = true;
    ShowUnitStatus();
    return 1;
}

void KopfstellenstatusdetailDlg::ShowUnitStatus() {
    // The index counts from 0 and the title from 1: SetIndex(3) stores 2 and the title names unit
    // 3.
    setWindowTitle(QStringLiteral("Status of the %1. Base unit!").arg(index + 1));
    const BaseUnitRecord& u = Unit(index);
    const uint8_t faults = us::UnitFaults(index);
    switch (u.unitType) {
    case kUnitTypeP1:
        // This unit type reports a fan instead of two supplies, so the first field is relabelled,
        // for screen readers too, and the second row is hidden.
        unitCaptions_[0]->setText(QStringLiteral("Fan:"));
        unitFields_[0]->setAccessibleName(QStringLiteral("Fan"));
        unitCaptions_[1]->hide();
        unitFields_[1]->hide();
        ShowUnitBit(unitFields_[0], faults & 0x08);
        break;
    case kUnitTypeW16:
        ShowUnitBit(unitFields_[0], faults & 0x01);
        // Without option bit 0x80 the Power B field stays visible but blank.
        if (u.unitOptionFlags & 0x80) ShowUnitBit(unitFields_[1], faults & 0x02);
        break;
    default:
        for (CLabel* f : unitFields_) {
            f->SetBackgroundColor(kGrey);
            f->SetBold(false);
            f->SetText(QStringLiteral("no info"));
        }
        break;
    }
    const int type = u.unitType;
    for (int s = 0; s < 8; ++s) {
        // The tests open more rows as the slot number grows: kUnitTypeP1 shows one card row,
        // kUnitTypeQ2Twin two, kUnitTypeQ5 five and other types all eight. Hidden rows are not
        // evaluated.
        const bool shown = s == 0 || (s == 1 && type != kUnitTypeP1) ||
                           (s <= 4 && type != kUnitTypeP1 && type != kUnitTypeQ2Twin) ||
                           (type != kUnitTypeQ5 && type != kUnitTypeP1 && type != kUnitTypeQ2Twin);
        slotCaptions_[s]->setVisible(shown);
        channelA_[s]->setVisible(shown);
        channelB_[s]->setVisible(shown);
        if (shown) ShowCardRow(s, channelA_[s], channelB_[s]);
    }
}

void KopfstellenstatusdetailDlg::ShowCardRow(int slot, CLabel* channelA, CLabel* channelB) {
    const int unit = index;
    // Set before the check for an empty slot, so after ShowUnitStatus these two hold the last
    // visible row even if no card is there.
    currentUnit = unit;
    currentSlot = slot;
    const CardRecord& card = Card(unit, slot);
    const uint8_t t = card.cardType;
    // Type 0 means no card: both fields stay blank instead of showing OK.
    if (t == 0) return;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&card);
    // Reads the raw bytes of the record, one flag byte per channel, 806 bytes apart. A change to
    // the layout of CardRecord moves them without a compile error.
    const bool offA = r[29] & 0x10, offB = r[835] & 0x10;
    const bool fourInput = kFourInputFilterTypes.Has(t);
    const bool serviceFilter = t >= 0x98 && t <= 0x9C;

    // Channel A.
    int a = 0, b = 0;
    bool f = false;
    bool ok = false;
    // Up to two codes and one flag are collected per field. Router type 0xF8 adds the fault of its
    // third input to the channel A field, and four-input cards put two codes there. A part that is
    // switched off leaves its code at 0 and so counts as OK.
    if (t == 0xF8) {
        if (!offA) a = CombinedCode(unit, slot, 0);
        f = RouterInputFault(unit, slot, 2);
    } else if (fourInput) {
        if (!offA) a = CombinedCode(unit, slot, 0);
        if (!offB) b = CombinedCode(unit, slot, 1);
    } else if (offA) {
        ok = true;
    } else {
        a = serviceFilter ? CombinedCode(unit, slot, 0) : us::StatusByte(unit, slot, 0);
    }
    // The order decides which text wins. The listed types print both codes, so 0x84 and 0 give "A1
    // = (E84)  -  A2 = (E00)". Otherwise a code in a hides a router fault f, which gets its own
    // text only when a is 0.
    if (ok || (a == 0 && b == 0 && !f))
        ShowSlotOk(channelA);
    else if (t == 0xC0 || t == 0xC3 || t == 0x95 || t == 0x96 || t == 0x97)
        ShowSlotError(channelA, QString::asprintf("A1 = (E%02X)  -  A2 = (E%02X)", a, b));
    else if (a != 0)
        ShowSlotError(channelA, StatusText(uint8_t(a), t));
    else
        ShowSlotError(channelA, QStringLiteral("Channel C: ASI-Error!"));

    // Channel B, on cards that have one.
    if (!head_end_status::HasSecondChannel(t)) return;
    // Must be cleared, or a fault of channel A would show up again under channel B.
    a = b = 0;
    f = ok = false;
    if (t == 0xF8) {
        if (!offA) a = CombinedCode(unit, slot, 1);
        f = RouterInputFault(unit, slot, 3);
    } else if (fourInput) {
        // OutputActive counts outputs from 1 and CombinedCode channels from 0, so output 3 goes
        // with channel 2 and output 4 with channel 3.
        if (OutputActive(unit, slot, 3)) a = CombinedCode(unit, slot, 2);
        if (OutputActive(unit, slot, 4)) b = CombinedCode(unit, slot, 3);
    } else if (offB) {
        ok = true;
    } else {
        a = serviceFilter ? CombinedCode(unit, slot, 1) : us::StatusByte(unit, slot, 1);
    }
    // Same order as for channel A, but type 0x97 names its second pair A3 and A4: codes 0x80 and 0
    // print "A3 = (E80)  -  A4 = (E00)".
    if (ok || (a == 0 && b == 0 && !f))
        ShowSlotOk(channelB);
    else if (t == 0xC0 || t == 0xC3 || t == 0x95 || t == 0x96)
        ShowSlotError(channelB, QString::asprintf("B1 = (E%02X)  -  B2 = (E%02X)", a, b));
    else if (t == 0x97)
        ShowSlotError(channelB, QString::asprintf("A3 = (E%02X)  -  A4 = (E%02X)", a, b));
    else if (a != 0)
        ShowSlotError(channelB, StatusText(uint8_t(a), t));
    else
        ShowSlotError(channelB, QStringLiteral("Channel D: ASI-Error!"));
}

KopfstellenstatusdetailP911Dlg::KopfstellenstatusdetailP911Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog204"));
    auto* box = new QGroupBox(QStringLiteral("SAT-ZF-Splitter"));
    auto* grid = new QGridLayout(box);
    const struct {
        int id;
        const char* caption;
    } rows[4] = {{1458, "Module 1:"}, {1459, "Module 2:"}, {1556, "Power supply:"}, {1557, "Temperature 2:"}};
    for (int k = 0; k < 4; ++k) {
        auto* caption = new QLabel(QString::fromLatin1(rows[k].caption));
        // Drops the final colon for the accessible name, so "Module 1:" becomes "Module 1".
        CLabel* f = NewField(rows[k].id, caption->text().chopped(1));
        caption->setBuddy(f);
        grid->addWidget(caption, k, 0);
        grid->addWidget(f, k, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
}

CLabel* KopfstellenstatusdetailP911Dlg::field(int id) const {
    return findChild<CLabel*>(QString::number(id));
}

void KopfstellenstatusdetailP911Dlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

int KopfstellenstatusdetailP911Dlg::OnInitDialog() {
    initialised_ = true;
    setWindowTitle(QStringLiteral("Status of the %1. SAT-ZF-Splitters").arg(index + 1));
    // The configuration byte says which parts are fitted, the status byte which of them have a
    // fault.
    const uint8_t modules = g_project.splitters[index].configuration[0];
    const uint8_t status = head_end_status::splitterStatus[index];
    const auto show = [&](int id, bool shown, int bit) {
        // A part that is not fitted keeps its blank field, so its status bit is ignored.
        if (!shown) return;
        CLabel* f = field(id);
        const bool fault = status & (1 << bit);
        f->SetBackgroundColor(fault ? kRed : kGreen);
        f->SetBold(fault);
        f->SetText(fault ? QStringLiteral("Fehler!") : QStringLiteral("OK!"));
    };
    // Either of bits 0x10 and 0x20 shows module 1, but only 0x20 shows module 2. With
    // configuration 0x10 and status 0x04, module 1 reads OK, module 2 and the temperature stay
    // blank and the power supply shows the error.
    show(1458, modules & 0x30, 0);
    show(1459, modules & 0x20, 1);
    show(1556, true, 2);
    show(1557, modules & 0x04, 3);
    return 1;
}
