/*
 * Recognises the service-filter card types and hands their item queries and writes to the CAM
 * code, whose empty or false result leaves an item to the plain store.
 */
#include "tools/headend-sim/servfilter_card.h"

#include "tools/headend-sim/servfilter_cam_card.h"
#include "tools/headend-sim/tlv_card.h"

namespace headend_sim {

bool IsServFilterCard(uint8_t type) {
    return type == 0xC4 || (type >= 0xF9 && type <= 0xFC);
}

std::optional<QByteArray> ServFilterQuery(const TlvCard& card, uint8_t tag, const QByteArray& params) {
    return ServFilterCamQuery(card, tag, params);
}

bool ServFilterApply(TlvCard& card, uint8_t tag, const QByteArray& value) {
    return ServFilterCamApply(card, tag, value);
}

} // namespace headend_sim
