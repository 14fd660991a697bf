#pragma once
// What the sheets of the two-channel analog modulator cards and of the
// two-channel FM radio cards share: their Read card and Program card.
#include "cards/card_sheet.h"

#include <functional>

class AnalogTwinSheet : public cards::CardSheet {
    Q_OBJECT
public:
    using cards::CardSheet::CardSheet;

protected:
    // Read card: the unit's and the card's identification, the offer to take
    // over another card type (declined, `showAfterRead_` stays false),
    // `beforeRecord` (when given), the whole record, `afterRecord` at 30 and
    // a status read at 100.
    cards::CardSteps TwinReadSteps(const std::function<bool()>& beforeRecord,
                                   const std::function<bool()>& afterRecord);

    // Program card: the pages into the record, the unit's identification and
    // remote supply, the card's identification and type, `hardwareCheck`
    // (when given), the analog chain (the bar at `chainPosition`, -1 leaves
    // it), the whole record, then the restart: `restartWait` ms, the restart
    // text, 2000 ms and a status read.
    cards::CardSteps TwinProgramSteps(const std::function<bool()>& hardwareCheck, int chainPosition,
                                      int restartWait);

    // Whether the record read last is shown when the Read card sequence ends.
    bool showAfterRead_ = true;
};
