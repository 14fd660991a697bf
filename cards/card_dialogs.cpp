#include "cards/card_dialogs.h"

#include "cards/card_dialog_base.h"
#include "cards/digital/karte_av_qam_dlg.h"
#include "cards/digital/karte_d_dlg.h"
#include "cards/digital/karte_d_twin_sheet.h"
#include "project/card_type_set.h"
#include "project/project_state.h"

namespace {

template <typename Dialog> std::unique_ptr<CardDialogBase> Make() {
    return std::make_unique<Dialog>();
}

struct Row {
    project::TypeSet types;
    CardDialogClass dialog;
};

// clang-format off
const Row kTable[] = {
    {{0x00, {0x40, 0x45}, {0x4A, 0x4D}}, {"Karte_A_Dlg", 131, false, false, nullptr}},
    {{0x50, 0x53, {0x55, 0x58}}, {"Karte_A_TWIN_Sheet", 168, true, false, nullptr}},
    {{0x51, 0x52, 0x54}, {"Karte_ADR_Twin_Sheet", 173, true, false, nullptr}},
    {{0x5B, 0x5C, 0x81, {0xD1, 0xDB}, {0xDE, 0xE7}}, {"Karte_DVB_PAL_Twin_Sheet", 212, false, false, nullptr}},
    {{0x60, 0x61, 0x67}, {"Karte_D_Dlg", 144, false, false, &Make<Karte_D_Dlg>}},
    {{0x62, {0x70, 0x74}, {0x78, 0x7C}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6}, {"Karte_D_TWIN_Sheet", 163, true, false, &Make<Karte_D_TWIN_Sheet>}},
    {{0x66, 0x68}, {"Karte_QPSK_PAL", 172, false, false, nullptr}},
    {{{0x69, 0x6C}}, {"Karte_DVBT_PAL", 196, false, false, nullptr}},
    {{0x6D, 0xA0, 0xA1}, {"Karte_Terr_Twin_Sheet", 242, true, false, nullptr}},
    {{0x6E, 0x6F}, {"Karte_AV_QAM_Dlg", 279, false, false, &Make<Karte_AV_QAM_Dlg>}},
    {{0x75, 0x76, 0xF4, 0xF7}, {"Karte_D_Twin4_Sheet", 189, true, false, nullptr}},
    {{0x80, {0x82, 0x84}, 0xDC, 0xDD}, {"Karte_Septra_Sheet", 219, false, false, nullptr}},
    {{{0x95, 0x9C}, 0xC0, 0xC3}, {"Karte_Quad_SF_Sheet", 230, true, false, nullptr}},
    {{0xA2}, {"Karte_Quad_FMQ_Sheet", 273, false, false, nullptr}},
    {{0xC1, 0xC2}, {"Karte_Quad_R_Sheet", 230, true, false, nullptr}},
    {{0xC4, {0xF9, 0xFC}}, {"Karte_ServFilter_Sheet", 230, true, true, nullptr}},
    {{{0xC6, 0xCE}}, {"Karte_Quad_TC_Sheet", 230, true, false, nullptr}},
    {{0xF8}, {"Karte_Router_Sheet", 230, true, true, nullptr}},
};
// clang-format on

} // namespace

const CardDialogClass* FindCardDialogClass(uint8_t cardType) {
    if (cardType > 0xFC) return nullptr;
    for (const Row& row : kTable)
        if (row.types.Has(cardType)) return &row.dialog;
    return nullptr;
}

void RunCardDialog(const CardDialogClass& dialogClass, int unit, int slot) {
    if (dialogClass.slotBefore) project::currentSlot = slot;
    std::unique_ptr<CardDialogBase> dialog = dialogClass.create();
    if (!dialogClass.slotBefore) dialog->SetCurrentCard(unit, slot);
    dialog->DoModal();
}
