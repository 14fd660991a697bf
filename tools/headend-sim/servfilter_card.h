#pragma once
// The service-filter cards (0xC4, 0xF9-0xFC) on top of the parameter-stream
// card (tlv_card.h): the items these cards treat on their own before the
// plain store-and-answer of the parameter items. The CI slots and CAMs of
// the cards with the CI option answer from servfilter_cam_card.h.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

namespace headend_sim {

class TlvCard;

bool IsServFilterCard(uint8_t type);
// The answer to one queried item, or nothing when the plain parameter store
// answers it.
std::optional<QByteArray> ServFilterQuery(const TlvCard& card, uint8_t tag, const QByteArray& params);
// A written item; true when it was taken here (and is not stored as a plain item).
bool ServFilterApply(TlvCard& card, uint8_t tag, const QByteArray& value);

} // namespace headend_sim
