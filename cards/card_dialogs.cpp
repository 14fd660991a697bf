/*
 * Looks up the dialog class for a card type in one table and runs that dialog with a rollback copy
 * of the card's two records. RunCardDialog makes the copy before it constructs the dialog, unless
 * the caller passes one. While the copy is the exchange listener, Exchanged refreshes it with the
 * bytes that travelled to or from the card, and Derived collects the functions that recompute
 * dependent values. After a rejected dialog is destroyed, Restore writes the copy back and reruns
 * those functions whose sources were exchanged.
 */
#include "cards/card_dialogs.h"

#include "cards/analog/karte_a_dlg.h"
#include "cards/analog/karte_a_twin_sheet.h"
#include "cards/analog/karte_adr_twin_sheet.h"
#include "cards/analog/karte_qpsk_pal.h"
#include "cards/analog/karte_quad_fmq_sheet.h"
#include "cards/analog/karte_septra_sheet.h"
#include "cards/card_dialog_base.h"
#include "cards/digital/karte_av_qam_dlg.h"
#include "cards/digital/karte_d_dlg.h"
#include "cards/digital/karte_d_twin4_sheet.h"
#include "cards/digital/karte_d_twin_sheet.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "cards/digital/karte_dvbt_pal.h"
#include "cards/digital/karte_terr_twin_sheet.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "cards/quad/karte_quad_tc_sheet.h"
#include "cards/routing/karte_quad_r_sheet.h"
#include "cards/routing/karte_router_sheet.h"
#include "cards/routing/karte_servfilter_sheet.h"
#include "project/card_families.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Each instantiation has the plain function signature of CardDialogClass::create, so the table can
// hold its address and no dialog exists until RunCardDialog calls it.
template <typename Dialog> std::unique_ptr<CardDialogBase> Make() {
    return std::make_unique<Dialog>();
}

// FindCardDialogClass hands out pointers to the `dialog` member, which stay valid because the
// table is static and constant.
struct Row {
    project::TypeSet types;
    CardDialogClass dialog;
};

// clang-format off
const Row kTable[] = {
    {project::kAnalogCardTypes, {"Karte_A_Dlg", 131, false, false, &Make<Karte_A_Dlg>}},
    {project::kTwinAnalogSheetTypes, {"Karte_A_TWIN_Sheet", 168, true, false, &Make<Karte_A_TWIN_Sheet>}},
    {project::kAdrTwinSheetTypes, {"Karte_ADR_Twin_Sheet", 173, true, false, &Make<Karte_ADR_Twin_Sheet>}},
    {project::kDvbPalTwinSheetTypes, {"Karte_DVB_PAL_Twin_Sheet", 212, false, false, &Make<Karte_DVB_PAL_Twin_Sheet>}},
    {project::kSingleQamTypes, {"Karte_D_Dlg", 144, false, false, &Make<Karte_D_Dlg>}},
    {project::kTwinQamSheetTypes, {"Karte_D_TWIN_Sheet", 163, true, false, &Make<Karte_D_TWIN_Sheet>}},
    {project::kDvbtPalTypes, {"Karte_DVBT_PAL", 196, false, false, &Make<Karte_DVBT_PAL>}},
    {project::kTerrTwinSheetTypes, {"Karte_Terr_Twin_Sheet", 242, true, false, &Make<Karte_Terr_Twin_Sheet>}},
    {project::kQpskPalTypes, {"Karte_QPSK_PAL", 172, false, false, &Make<Karte_QPSK_PAL>}},
    {project::kAvQamTypes, {"Karte_AV_QAM_Dlg", 279, false, false, &Make<Karte_AV_QAM_Dlg>}},
    {project::kTwin4SheetTypes, {"Karte_D_Twin4_Sheet", 189, true, false, &Make<Karte_D_Twin4_Sheet>}},
    {project::kSeptraSheetTypes, {"Karte_Septra_Sheet", 219, false, false, &Make<Karte_Septra_Sheet>}},
    {project::kQuadSfSheetTypes, {"Karte_Quad_SF_Sheet", 230, true, false, &Make<Karte_Quad_SF_Sheet>}},
    {project::kQuadFmqSheetTypes, {"Karte_Quad_FMQ_Sheet", 273, false, false, &Make<Karte_Quad_FMQ_Sheet>}},
    {project::kQuadRSheetTypes, {"Karte_Quad_R_Sheet", 230, true, false, &Make<Karte_Quad_R_Sheet>}},
    {project::kServFilterSheetTypes, {"Karte_ServFilter_Sheet", 230, true, true, &Make<Karte_ServFilter_Sheet>}},
    {project::kQuadTcSheetTypes, {"Karte_Quad_TC_Sheet", 230, true, false, &Make<Karte_Quad_TC_Sheet>}},
    {project::kRouterSheetTypes, {"Karte_Router_Sheet", 230, true, true, &Make<Karte_Router_Sheet>}},
};
// clang-format on

} // namespace

namespace cards {

// Both records are copied here, so the object can restore from the moment it exists. They are held
// by pointer because the header only declares their types.
KeptCardRecords::KeptCardRecords(int unit, int slot)
    : unit_(unit), slot_(slot), card_(std::make_unique<project::CardRecord>()),
      extended_(std::make_unique<project::ExtendedCardRecord>()) {
    Take();
}

// Defined here, where the record types are complete, because the unique_ptr members must be able
// to delete them.
KeptCardRecords::~KeptCardRecords() = default;

// Replaces both copies entirely but leaves noted_ and derived_ alone, so earlier exchanges still
// count in Restore.
void KeptCardRecords::Take() {
    *card_ = project::Card(unit_, slot_);
    // Read without marking the record used: most cards never touch theirs.
    *extended_ = project::g_project.extendedFor(unit_, slot_);
}

void KeptCardRecords::Take(const RecordBytes& run) {
    const int whole =
        run.extended ? int(sizeof(project::ExtendedCardRecord)) : int(sizeof(project::CardRecord));
    // A run must lie wholly inside its record. The last byte, at whole - 1 with size 1, still
    // passes; an empty run or one that reaches further changes nothing.
    if (run.at < 0 || run.size <= 0 || run.at + run.size > whole) return;
    uint8_t* kept = run.extended ? extended_->bytes() : card_->bytes();
    const uint8_t* now = run.extended ? project::g_project.extendedFor(unit_, slot_).bytes()
                                      : project::Card(unit_, slot_).bytes();
    // A partial run merges single bits: kept 0xA5, now 0x5A and bits 0x0F give 0xA0 | 0x0A = 0xAA.
    // A partial run of several bytes is not copied.
    if (run.Whole())
        std::memcpy(kept + run.at, now + run.at, size_t(run.size));
    else if (run.size == 1)
        kept[run.at] = uint8_t((kept[run.at] & ~run.bits) | (now[run.at] & run.bits));
}

void KeptCardRecords::Restore() const {
    project::Card(unit_, slot_) = *card_;
    // The comparison goes through extendedFor, which reads without marking the record used, so an
    // unchanged extended record is not written at all.
    if (std::memcmp(&project::g_project.extendedFor(unit_, slot_), extended_.get(),
                    sizeof(project::ExtendedCardRecord)) != 0)
        project::Extended(unit_, slot_) = *extended_;
    // In the order they were derived, for one may feed another; deriving
    // afresh notes nothing.
    project::ExchangeListener* const listening = project::SetExchangeListener(nullptr);
    // A derivation with no exchanged source needs no rerun, because its old result came back with
    // the records above. The listener is off also because a rederive that reported itself would
    // change derived_ during this loop.
    for (const Derivation& d : derived_)
        if (std::any_of(d.sources.begin(), d.sources.end(), [this](const RecordBytes& s) { return Kept(s); }))
            d.rederive();
    project::SetExchangeListener(listening);
}

// Tests two half-open ranges for overlap. A noted run at 4 of size 2 covers bytes 4 and 5: a
// source at 5 overlaps it, a source at 6 does not. Bits are ignored, so a partly exchanged byte
// counts as kept.
bool KeptCardRecords::Kept(const RecordBytes& source) const {
    return std::any_of(noted_.begin(), noted_.end(), [&](const RecordBytes& run) {
        return run.extended == source.extended && run.at < source.at + source.size &&
               source.at < run.at + run.size;
    });
}

// Exchanges with other cards are ignored, since this copy belongs to one unit and slot.
void KeptCardRecords::Exchanged(int unit, int slot, const std::vector<RecordBytes>& runs) {
    if (unit != unit_ || slot != slot_) return;
    for (const RecordBytes& run : runs) {
        // The value is copied at the time of the call, so a later edit of the same byte in the
        // dialog is still undone, back to what was exchanged.
        Take(run);
        noted_.push_back(run);
    }
}

void KeptCardRecords::Derived(int unit, int slot, const std::vector<RecordBytes>& sources,
                              const std::function<void()>& rederive) {
    if (unit != unit_ || slot != slot_) return;
    // Derived again from the same bytes: the later derivation is the one the
    // dialog now makes.
    const auto same = [&](const RecordBytes& a, const RecordBytes& b) {
        // The bit mask is left out: two sources that differ only in bits count as the same.
        return a.at == b.at && a.size == b.size && a.extended == b.extended;
    };
    // The lists must match in length and order, so the same sources listed in another order make a
    // separate derivation.
    std::erase_if(derived_, [&](const Derivation& d) {
        return std::equal(d.sources.begin(), d.sources.end(), sources.begin(), sources.end(), same);
    });
    // A repeated derivation moves to the end, which keeps the list in the order of the latest
    // derivations, as Restore needs.
    derived_.push_back({sources, rederive});
}

namespace {
// Not owned: whoever registers the records must keep them alive until others, or null, take their
// place.
KeptCardRecords* openDialogRecords = nullptr;
} // namespace

// Switches the listener and the pointer together. A nested run can hand the returned value back at
// its end to reinstate the outer dialog's records.
KeptCardRecords* SetOpenDialogRecords(KeptCardRecords* kept) {
    project::SetExchangeListener(kept);
    return std::exchange(openDialogRecords, kept);
}

} // namespace cards

const CardDialogClass* FindCardDialogClass(uint8_t cardType) {
    // Codes 0xFD to 0xFF are turned away before the type sets are asked.
    if (cardType > 0xFC) return nullptr;
    // The first matching row wins, so row order would matter if two type sets shared a code.
    for (const Row& row : kTable)
        if (row.types.Has(cardType)) return &row.dialog;
    return nullptr;
}

// The class must have its `create` set, as each row of the table does. A copy passed in `kept`
// lets a chain of reopened dialogs roll back to the state before the first one.
int RunCardDialog(const CardDialogClass& dialogClass, int unit, int slot, cards::KeptCardRecords* kept) {
    // Constructing a dialog may already store defaults into the records.
    std::unique_ptr<cards::KeptCardRecords> own;
    if (!kept) {
        own = std::make_unique<cards::KeptCardRecords>(unit, slot);
        kept = own.get();
    }
    // These classes find the slot in project::currentSlot while they are constructed. The others
    // are told unit and slot right after construction, before they run.
    if (dialogClass.slotBefore) project::currentSlot = slot;
    std::unique_ptr<CardDialogBase> dialog = dialogClass.create();
    if (!dialogClass.slotBefore) dialog->SetCurrentCard(unit, slot);
    const int result = dialog->DoModal(kept);
    // Once the dialog and its pages' timers are gone.
    dialog.reset();
    // Only Rejected rolls back; with another result the records stay as the dialog left them.
    // Coming after the destruction, this also undoes what the destructor stored.
    if (result == QDialog::Rejected) kept->Restore();
    return result;
}
