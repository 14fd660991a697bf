#include "widgets/output_symbol_rate_combo.h"

#include "project/bcd_conversions.h"

#include <QComboBox>

namespace project {

int StoreOutputSymbolRate(QWidget* owner, QComboBox* combo, int selector) {
    // An editable box shows the typed text; otherwise the chosen entry.
    return StoreOutputSymbolRate(combo->currentText(), selector);
}

} // namespace project
