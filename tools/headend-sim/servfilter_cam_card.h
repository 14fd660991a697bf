#pragma once
// The CI slots of the service-filter cards with the CI option: the CAMs and
// what they report. The parameter-stream card asks here first for the items
// of a service-filter card (servfilter_card.h).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace headend_sim {

class TlvCard;

// The state of a card's CI slots (TlvCard::cams).
struct ServFilterCams {};

// The answer to one queried item, or nothing to leave it to the plain store.
std::optional<QByteArray> ServFilterCamQuery(const TlvCard& card, uint8_t tag, const QByteArray& params);
// A written item; true when it was taken here.
bool ServFilterCamApply(TlvCard& card, uint8_t tag, const QByteArray& value);
// A description line "cam" after a service-filter card; empty when taken,
// else the mistake.
QString ServFilterCamLine(TlvCard& card, const QString& position, const QMap<QString, QString>& options,
                          const QStringList& flags);

} // namespace headend_sim
