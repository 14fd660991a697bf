#include "tools/headend-sim/servfilter_cam_card.h"

#include "tools/headend-sim/tlv_card.h"

namespace headend_sim {

std::optional<QByteArray> ServFilterCamQuery(const TlvCard&, uint8_t, const QByteArray&) {
    return std::nullopt;
}

bool ServFilterCamApply(TlvCard&, uint8_t, const QByteArray&) {
    return false;
}

QString ServFilterCamLine(TlvCard&, const QString&, const QMap<QString, QString>&, const QStringList&) {
    return QStringLiteral("no CAMs on this card");
}

} // namespace headend_sim
