#pragma once
// Which dialog class edits which card type. The unit overview is the only
// caller: it constructs the dialog, hands over the card, runs it modally and
// destroys it.
#include "project/exchange_journal.h"
#include "project/record_bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CardDialogBase;
class QWidget;

namespace project {
struct CardRecord;
struct ExtendedCardRecord;
} // namespace project

namespace cards {
using project::RecordBytes;

// The card record and the extended record of one card as they stood when its
// dialog opened, so that Cancel leaves the project as the user found it:
// whatever a dialog stores while it opens, ticks or closes is undone. The
// project file's sections of a card are built from these two records. While
// its dialog is open it listens to the exchange journal: the device link and
// each dialog that exchanges with the card itself note, where the bytes go
// into a telegram or come out of an answer, the record bytes of each write
// the card took and of each read, whatever their values (only the bits told,
// where the card tells some bits of a byte). Cancel keeps exactly those bytes
// and bits as they stood then. A value derived from record bytes (an identity
// copy, a label) is a function of them: where its sources were kept it is
// derived afresh from them, so that it names what the card took; otherwise it
// goes back with them.
class KeptCardRecords : public project::ExchangeListener {
public:
    KeptCardRecords(int unit, int slot);
    ~KeptCardRecords() override;
    KeptCardRecords(const KeptCardRecords&) = delete;
    KeptCardRecords& operator=(const KeptCardRecords&) = delete;

    // Takes the records as they stand now.
    void Take();
    // Takes the bytes (or the bits of one byte) `run` names as they stand now.
    void Take(const RecordBytes& run);
    // Puts them back (the extended record only where it differs) and derives
    // afresh what was derived from kept bytes.
    void Restore() const;

    void Exchanged(int unit, int slot, const std::vector<RecordBytes>& runs) override;
    void Derived(int unit, int slot, const std::vector<RecordBytes>& sources,
                 const std::function<void()>& rederive) override;

private:
    struct Derivation {
        std::vector<RecordBytes> sources;
        std::function<void()> rederive;
    };
    bool Kept(const RecordBytes& source) const;

    int unit_;
    int slot_;
    std::unique_ptr<project::CardRecord> card_;
    std::unique_ptr<project::ExtendedCardRecord> extended_;
    std::vector<RecordBytes> noted_;
    std::vector<Derivation> derived_;
};

// The records Cancel returns the open card dialog to (CardDialogBase::DoModal
// sets them for its run); the previous ones.
KeptCardRecords* SetOpenDialogRecords(KeptCardRecords* kept);
} // namespace cards

struct CardDialogClass {
    const char* name;     // the dialog class
    int templateId;       // its dialog number
    bool slotBefore;      // the current slot is set before construction
    bool reopenOnRebuild; // router and service-filter sheets also reopen to rebuild
    // Null while the class is not built yet.
    std::unique_ptr<CardDialogBase> (*create)();
};

// The class for a card type; null for codes that have no dialog (and above 0xFC).
const CardDialogClass* FindCardDialogClass(uint8_t cardType);

// Constructs the class's dialog for the card of `unit` / `slot` (setting the
// current slot first for the classes that take it before construction), runs
// it modally and destroys it; its result. After Cancel (Escape, the window's
// close button) the card's records are those in `kept` (taken before the
// first of the dialogs that a take-over or a rebuild reopens), or as they
// were before this dialog was constructed, renewed by the record bytes that
// every exchange with the card since noted.
int RunCardDialog(const CardDialogClass& dialogClass, int unit, int slot,
                  cards::KeptCardRecords* kept = nullptr);

class QWidget;
namespace cards {
// The program installs the log-book window of the services layer here; card
// dialogs open it through OpenLogBook (card_helpers.h).
using LogBookOpener = void (*)(QWidget* parent);
void SetLogBookOpener(LogBookOpener opener);
// The program installs the spare-card switching's offer to pass a spare's
// record on to the card it stands in for (current unit and slot); the card
// dialogs that keep the replaced card in step call it on Close.
using ReplacedCardTransmitter = void (*)();
void SetReplacedCardTransmitter(ReplacedCardTransmitter transmitter);
void TransmitToReplacedCard();
} // namespace cards
