#include "project/exchange_journal.h"

#include "project/project_record.h"
#include "project/project_state.h"

#include <utility>

namespace project {

namespace {
ExchangeListener* listener = nullptr;
CardExchange* running = nullptr;
} // namespace

ExchangeListener* SetExchangeListener(ExchangeListener* l) {
    return std::exchange(listener, l);
}

bool ExchangesListened() {
    return listener != nullptr;
}

void NoteExchanged(int unit, int slot, const std::vector<RecordBytes>& runs) {
    if (listener && !runs.empty()) listener->Exchanged(unit, slot, runs);
}

void NoteTelegram() {
    if (running) running->TelegramGoes();
}

CardExchange::CardExchange(int unit, int slot) : unit_(unit), slot_(slot) {
    if (running) return;
    outer_ = true;
    running = this;
}

void CardExchange::TelegramGoes() {
    if (card_ || !listener) return;
    card_ = std::make_unique<CardRecord>(Card(unit_, slot_));
    extended_ = std::make_unique<ExtendedCardRecord>(g_project.extendedFor(unit_, slot_));
}

CardExchange::~CardExchange() {
    if (!outer_) return;
    running = nullptr;
    if (card_ && listener) listener->Changed(unit_, slot_, *card_, *extended_);
}

} // namespace project
