#pragma once
// Common actions of the card dialogs that talk to the card: restart, take over
// an installed card type, and the checks before a card's channel A transport
// stream is programmed. They work on currentUnit / currentSlot unless a unit
// and slot are passed.

// The transaction result, or the answer of the restart question.
int RestartCards();
// 1 the installed type was taken over (the dialog closes and reopens), 0 declined.
int AcceptIdentifiedCardType();
// 1 fitted, 255 not fitted or firmware too old, 0 the question failed.
int QueryCiExpansion(int unit, int slot);
// 0 allowed, 2 refused (the reason has been shown).
int CheckChannelAStreamUse(int unit, int slot);
