/*
 * Edits the four inputs of a card. A type byte decides whether input A or B shows its tuner rows
 * or an editable program packet, while C and D have only the packet. The stream identities and the
 * packets and flags of C and D go through two field tables; the rest of A and B is moved by hand
 * in OnSetActive and OnKillActive. The identity format is a global, so the fields must be stored
 * before it flips, and a confirmed click on "Frontend active" stores the page and shows it anew.
 */
#include "cards/card_helpers.h"
#include "cards/filter_list_helpers.h"
#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

using namespace routing;
using cards::Codec;
using cards::ControlKind;
using cards::Record;
using project::idFormatHex;

namespace {

// The stream identities of the inputs: A and B in the card record, C and D in
// the router plan.
const cards::FieldTable& IdRows() {
    static const cards::FieldTable rows = [] {
        cards::FieldTable t;
        for (int i = 0; i < 4; ++i) {
            const bool plan = i >= 2;
            // This is a byte offset into the record picked below, and the ON-ID follows its TS-ID
            // two bytes later. Offset and record have to be chosen by the same test, or the
            // identity lands in the wrong record.
            const int ts =
                plan ? int(InputBlockTsId(i))
                     : project::card_field::kLockTsId.At(i == 0 ? project::Channel::A : project::Channel::B);
            const Record record = plan ? Record::Extended : Record::Card;
            t.push_back(cards::FieldBinding{kInputNumbers[i].tsId, ControlKind::Edit, "TS-ID:", ts, -1,
                                            Codec::StreamId}
                            .In(record));
            t.push_back(cards::FieldBinding{kInputNumbers[i].onId, ControlKind::Edit, "ON-ID:", ts + 2, -1,
                                            Codec::StreamId}
                            .In(record));
        }
        return t;
    }();
    return rows;
}

// The program packets of inputs C and D and their words, rebuilt whole from
// "Frontend active" and "Lock on TS-/ ON-ID".
const cards::FieldTable& NameRows() {
    static const cards::FieldTable rows = [] {
        cards::FieldTable t;
        for (int i = 2; i < 4; ++i) {
            const InputNumbers& n = kInputNumbers[i];
            t.push_back(cards::FieldBinding{n.edit, ControlKind::Edit,
                                            "Program packet:", int(InputBlockName(i)), -1, Codec::Text, 0, 21}
                            .In(Record::Extended));
            // This row clears the whole word before it sets bit 0, so the lock row with bit 1 has
            // to follow it. Both boxes ticked give 3.
            t.push_back(cards::ExtendedBit(n.active, 0, InputEnabled(i), 0, 2, 0xFFFF));
            t.push_back(cards::ExtendedBit(n.lock, 0, InputEnabled(i), 1, 2));
        }
        return t;
    }();
    return rows;
}

cards::Records PageRecords() {
    return cards::Records(CurrentCard(), CurrentExt());
}

} // namespace

Karte_Router_Page::Karte_Router_Page(QWidget* parent)
    : CardPage(272, parent), ids_(IdRows(), 0), names_(NameRows(), 0) {
    build();
    ids_.Adopt(this);
    names_.Adopt(this);
}

void Karte_Router_Page::build() {
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 4; ++i) {
        const InputNumbers& n = kInputNumbers[i];
        Input& in = inputs[std::size_t(i)];
        in.group = new QGroupBox(QString::asprintf("Input %X", unsigned(10 + i)), this);
        auto* grid = new QGridLayout(in.group);
        int row = 0;
        // Files each row for showing and hiding by input type: tuner rows with their unit go to
        // in.tuner, the packet edit of A and B to in.packet. The packet row of C and D goes to
        // neither, as those inputs have no other kind of row to swap it with.
        auto addRow = [&](QWidget* control, const char* label, int labelNumber, bool tuner,
                          const char* unit = nullptr) {
            const auto [l, u] = AddInputRow(grid, row, in.group, control, QString::fromLatin1(label), unit);
            if (labelNumber) Numbered(l, labelNumber);
            if (tuner) in.tuner.insert(in.tuner.end(), {l, control});
            if (control == in.packetEdit && i < 2) in.packet = {l, control};
            if (u && tuner) in.tuner.push_back(u);
        };
        if (i < 2) {
            // A and B get two rows with the same caption, and OnSetActive shows the one that fits:
            // this label for a tuner input, the edit below for a packet input.
            in.packetName = Numbered(new QLabel(in.group), n.name);
            addRow(in.packetName, "Program packet:", i == 0 ? 1106 : 0, true);
        }
        in.packetEdit = Numbered(new QLineEdit(in.group), n.edit);
        in.packetEdit->setMaxLength(20);
        addRow(in.packetEdit, "Program packet:", 0, false);
        in.packetEdit->setMinimumWidth(in.packetEdit->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 12);
        if (i < 2)
            AddInputTunerRows(in, in.group, n, i == 0, 5,
                              [&](QWidget* control, const char* label, int labelNumber, const char* unit) {
                                  addRow(control, label, labelNumber, true, unit);
                              });
        status_[std::size_t(i)] = AddInputIdRows(in, grid, row, in.group, n, i, true);
        layout->addWidget(in.group, i / 2, i % 2);

        connect(in.idFormat, &QPushButton::clicked, this, [this] { onToggleIdFormat(); });
        connect(in.active, &QCheckBox::clicked, this, [this, i] { onFrontendActive(i); });
        connect(in.signal, &QPushButton::clicked, this, [this, i] {
            bool refresh = false;
            // The dialog reports through refresh; the reload is only requested here, and
            // OnSetActive drops the request when it runs.
            cards::OpenSignalQualityDialog(this, i, &refresh);
            if (refresh) Raise(kRefresh);
        });
    }
    errorInfo_ = AddErrorInfoButton(this, layout, 2, 1, false);
}

void Karte_Router_Page::OnInitPage() {
    for (int i = 0; i < 2; ++i) {
        FillInputTunerLists(inputs[std::size_t(i)]);
    }
}

// The controls of an input follow its "Frontend active" box.
void Karte_Router_Page::enableInput(int i) {
    Input& in = inputs[std::size_t(i)];
    // The state is read from the box, not from the record, so callers set the box first.
    EnableInputControls(in, {in.packetEdit, in.frequency, in.symbolRate, in.input, in.searchMode},
                        in.active->isChecked());
}

void Karte_Router_Page::OnSetActive() {
    Take(kRefresh);
    project::ExtendedCardRecord& e = CurrentExt();
    project::CardRecord& card = CurrentCard();
    using namespace project::card_field;
    ids_.Show(PageRecords());
    UpdateIdFormatButtons(this);

    for (int i = 0; i < 2; ++i) {
        Input& in = inputs[std::size_t(i)];
        const project::Channel ch = i == 0 ? project::Channel::A : project::Channel::B;
        // Type 0 is a tuner input; otherwise the low four bits count, so 0x04 and 0x14 are both
        // packet inputs. Another type leaves the rows as they were.
        const uint8_t type = e.bytes()[kInputType + std::size_t(i)];
        const uint16_t enabled = HeaderWord(e, InputEnabled(i));
        const QString name = platform::FieldText(card.text(kProgramName, ch), 21);
        if (type == 0) {
            for (QWidget* w : in.packet)
                w->hide();
            in.packetName->setText(name);
            ShowInputTunerRows(in, i, enabled);
            for (QWidget* w : in.tuner)
                w->show();
        } else if ((type & 0x0F) == 4) {
            for (QWidget* w : in.packet)
                w->show();
            in.packetEdit->setText(name);
            for (QWidget* w : in.tuner)
                w->hide();
        }
        in.active->setChecked(enabled & 1);
        in.lock->setChecked(enabled & 2);
        enableInput(i);
    }
    // Runs before the loop, since it ticks the boxes of C and D that enableInput reads and that
    // the loop may clear again for D.
    names_.Show(PageRecords());
    for (int i = 2; i < 4; ++i) {
        Input& in = inputs[std::size_t(i)];
        const uint8_t* h = e.bytes();
        // Input D does not exist under global processing with one ASI
        // output: shown off, stored off when the page stores.
        if (i == 3 && (h[kGlobalOtherProcessing] & 1) && !(h[kAsiMode] & 1)) {
            in.group->hide();
            // Setting the box from code does not emit clicked, so no question about deleting
            // filters comes up.
            in.active->setChecked(false);
            continue;
        }
        in.group->show();
        enableInput(i);
    }
}

int Karte_Router_Page::OnKillActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    project::CardRecord& card = CurrentCard();
    using namespace project::card_field;
    ids_.Store(PageRecords());
    for (int i = 0; i < 2; ++i) {
        Input& in = inputs[std::size_t(i)];
        const project::Channel ch = i == 0 ? project::Channel::A : project::Channel::B;
        const uint8_t type = e.bytes()[kInputType + std::size_t(i)];
        uint16_t enabled = HeaderWord(e, InputEnabled(i));
        if (type == 0) {
            enabled = StoreInputTunerRows(in, i);
        } else if ((type & 0x0F) == 4) {
            platform::SetFieldText(card.text(kProgramName, ch), 21,
                                   platform::ToCp1252(in.packetEdit->text().left(20)));
            enabled = 0;
        }
        // Bit 0 is the active box and bit 1 the lock box, the same bits OnSetActive tests; both
        // ticked add 3.
        enabled |= uint16_t((in.active->isChecked() ? 1 : 0) | (in.lock->isChecked() ? 2 : 0));
        SetHeaderWord(e, InputEnabled(i), enabled);
    }
    names_.Store(PageRecords());
    return 1;
}

void Karte_Router_Page::onToggleIdFormat() {
    // The typed digits are still in the old format and have to be read with it. If the flag
    // flipped first, a hexadecimal 100, which is 256, would be stored as decimal 100.
    ids_.Store(PageRecords());
    idFormatHex = !idFormatHex;
    ids_.Show(PageRecords());
    UpdateIdFormatButtons(this);
}

void Karte_Router_Page::onFrontendActive(int i) {
    // The click arrives after the box has changed, so unchecked means just switched off. Only then
    // does the question appear; a refusal ticks the box again and returns before anything is
    // stored.
    if (!inputs[std::size_t(i)].active->isChecked() &&
        !cards::ConfirmDeleteInputFilters(i, 4, platform::MB_ICONINFORMATION)) {
        inputs[std::size_t(i)].active->setChecked(true);
        return;
    }
    // Storing has to come first, because OnSetActive fills the boxes from the record and would
    // undo the click.
    OnKillActive();
    OnSetActive();
}
