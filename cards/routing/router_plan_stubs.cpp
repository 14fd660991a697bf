// Placeholder bodies while the pages are built.
#include "cards/routing/router_plan_pages.h"

// No tab host or timer is created here, so Outputs() returns null.
Karte_Router_Offline_Sheet::Karte_Router_Offline_Sheet(QWidget* parent) : CardPage(241, parent) {}
Karte_Router_Offline_Sheet::~Karte_Router_Offline_Sheet() = default;
void Karte_Router_Offline_Sheet::OnInitPage() {}
void Karte_Router_Offline_Sheet::OnSetActive() {}
// 1 lets the user leave the page.
int Karte_Router_Offline_Sheet::OnKillActive() {
    return 1;
}

int OpenCatDialog(QWidget*, int) {
    // Returns at once without showing a dialog.
    return 0;
}
