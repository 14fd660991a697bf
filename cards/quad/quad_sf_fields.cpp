#include "cards/quad/quad_sf_fields.h"

#include "cards/filter_list_helpers.h"
#include "platform/messagebox.h"

#include <QString>

namespace quad_sf {

using namespace project;

bool InputHasFilters(int input, int outputs) {
    return cards::InputHasFilters(input, outputs);
}

void ClearInputFilters(int input, int outputs) {
    cards::ClearInputFilters(input, outputs);
}

bool ConfirmFrontendOff(int input, int outputs) {
    return cards::ConfirmDeleteInputFilters(input, outputs, 0);
}

} // namespace quad_sf
