#pragma once
// What an exchange with a card carried. The device link notes the record
// bytes of every write a card took and of every read it stored; a card
// dialog that is open on that card listens, so that its Cancel keeps what the
// card now holds or has told and drops what the card never got.
#include "project/record_bytes.h"

#include <memory>
#include <vector>

namespace project {

struct CardRecord;
struct ExtendedCardRecord;

class ExchangeListener {
public:
    virtual ~ExchangeListener() = default;
    // The bytes `runs` of the card of `unit` / `slot` now hold what the card
    // took or told.
    virtual void Exchanged(int unit, int slot, const std::vector<RecordBytes>& runs) = 0;
    // A read of that card ended: every bit that differs from `card` and
    // `extended` is what the card told.
    virtual void Changed(int unit, int slot, const CardRecord& card, const ExtendedCardRecord& extended) = 0;
};

// The listener in force (none: nothing is noted); the previous one.
ExchangeListener* SetExchangeListener(ExchangeListener* listener);

// Whether a listener is in force: runs that take work to find are worked out
// only then.
bool ExchangesListened();
void NoteExchanged(int unit, int slot, const std::vector<RecordBytes>& runs);

// Called by the transaction as each telegram is about to go.
void NoteTelegram();

// One action's exchange with a card (a read, a search, a set, a program
// run): what it stores into the card's records from the moment its first
// telegram goes until it ends is what the card told, and is noted then,
// bit by bit, also when it stopped part-way. Changes made before that
// telegram (the controls stored, defaults set) are the dialog's own. An
// exchange inside another is part of it.
class CardExchange {
public:
    CardExchange(int unit, int slot);
    ~CardExchange();
    CardExchange(const CardExchange&) = delete;
    CardExchange& operator=(const CardExchange&) = delete;

private:
    friend void NoteTelegram();
    void TelegramGoes();

    int unit_;
    int slot_;
    bool outer_ = false;
    std::unique_ptr<CardRecord> card_;
    std::unique_ptr<ExtendedCardRecord> extended_;
};

} // namespace project
