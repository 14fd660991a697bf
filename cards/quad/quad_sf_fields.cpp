/*
 * Helpers for the pages of a four-input service-filter card: they move expected TS-IDs and ON-IDs
 * between line edits and the project records, check a frequency, read output labels and build a
 * button row. The values live in the current card and extended records, which are looked up
 * through the current unit and slot on each call, so nothing is cached here. The filter functions
 * pass straight through to the cards helpers.
 */
#include "cards/quad/quad_sf_fields.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "cards/filter_list_helpers.h"
#include "cards/quad/satellite_input_lists.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/output_streams.h"
#include "widgets/control_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace quad_sf {

using namespace project;

bool InputHasFilters(int input, int outputs) {
    return cards::InputHasFilters(input, outputs);
}

void ClearInputFilters(int input, int outputs) {
    cards::ClearInputFilters(input, outputs);
}

bool ConfirmFrontendOff(int input, int outputs, unsigned icon) {
    return cards::ConfirmDeleteInputFilters(input, outputs, icon);
}

void ShowChannelIds(int c, QLineEdit* ts, QLineEdit* on) {
    const uint8_t* ids = quad_inputs::ExpectedIdsField(c);
    cards::ShowIdField(ts, Word(ids));
    cards::ShowIdField(on, Word(ids + 2));
}

void StoreChannelIds(int c, const QLineEdit* tsEdit, const QLineEdit* onEdit, bool copies) {
    uint8_t* ids = quad_inputs::ExpectedIdsField(c);
    uint16_t ts = Word(ids);
    uint16_t on = Word(ids + 2);
    cards::ParseIdText(tsEdit, ts);
    cards::ParseIdText(onEdit, on);
    SetWord(ids, ts);
    SetWord(ids + 2, on);
    if (!copies) return;
    // For channels C and D, ExpectedIdsField already points at ChannelBlock(c) + 24 (c = 2: 86 +
    // 56 + 24 = 166), so just A and B, whose identities are kept in the card record, need this
    // second copy.
    if (c < 2) {
        SetEWord(ChannelBlock(c) + 24, ts);
        SetEWord(ChannelBlock(c) + 26, on);
    }
    FillOutputIdsFrom(c, ts, on);
}

bool FrequencyInRange(double megahertz, bool output, int index) {
    // Both limits count as valid, so 47 and 870 pass without a message.
    if (megahertz >= 47 && megahertz <= 870) return true;
    platform::MessageBox(
        QStringLiteral("The entered %1 frequency is invalid!\n\nValid inputs: 47,0 to 870,0 MHz")
            .arg(output ? QStringLiteral("output") : QStringLiteral("input")),
        QString::asprintf(output ? "Ouput %X" : "Input %X", unsigned(10 + index)),
        platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

QString OutputLabel(int k) {
    const char* text = k == 0   ? Rec().outputChannel
                       : k == 1 ? Rec().outputChannelB
                                : reinterpret_cast<const char*>(E() + ExtOutputLabelOffset(k));
    return platform::FieldText(text, 5);
}

QPushButton* AddErrorInfoRow(QWidget* page, QVBoxLayout* layout, bool outputs) {
    auto* bottom = new QHBoxLayout;
    auto* errorInfo = Numbered(new QPushButton(QStringLiteral("Error info"), page), 1886);
    errorInfo->setVisible(false);
    // The unit and slot are globals read at the click, not captured, so the button follows the
    // card that is current then.
    QObject::connect(errorInfo, &QPushButton::clicked, page,
                     [page, outputs] { cards::ShowCardErrorInfo(page, currentUnit, currentSlot, outputs); });
    bottom->addStretch(1);
    bottom->addWidget(errorInfo);
    layout->addLayout(bottom);
    layout->addStretch(1);
    return errorInfo;
}

} // namespace quad_sf
