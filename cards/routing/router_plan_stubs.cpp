// Placeholder bodies while the pages are built.
#include "cards/routing/router_plan_pages.h"

Karte_Router_Hardware_Page::Karte_Router_Hardware_Page(QWidget* parent) : CardPage(248, parent) {}
void Karte_Router_Hardware_Page::OnInitPage() {}
void Karte_Router_Hardware_Page::OnSetActive() {}
int Karte_Router_Hardware_Page::OnKillActive() {
    return 1;
}

Karte_Router_Page::Karte_Router_Page(QWidget* parent) : CardPage(272, parent) {}
void Karte_Router_Page::OnInitPage() {}
void Karte_Router_Page::OnSetActive() {}
int Karte_Router_Page::OnKillActive() {
    return 1;
}

Karte_Router_Output::Karte_Router_Output(QWidget* parent) : CardPage(232, parent) {}
void Karte_Router_Output::OnInitPage() {}
void Karte_Router_Output::OnSetActive() {}
int Karte_Router_Output::OnKillActive() {
    return 1;
}

Karte_Router_KXP_Config_Sheet::Karte_Router_KXP_Config_Sheet(QWidget* parent) : CardPage(246, parent) {}
Karte_Router_KXP_Config_Sheet::~Karte_Router_KXP_Config_Sheet() = default;
void Karte_Router_KXP_Config_Sheet::OnInitPage() {}
void Karte_Router_KXP_Config_Sheet::OnSetActive() {}
int Karte_Router_KXP_Config_Sheet::OnKillActive() {
    return 1;
}

Karte_Router_Offline_Sheet::Karte_Router_Offline_Sheet(QWidget* parent) : CardPage(241, parent) {}
Karte_Router_Offline_Sheet::~Karte_Router_Offline_Sheet() = default;
void Karte_Router_Offline_Sheet::OnInitPage() {}
void Karte_Router_Offline_Sheet::OnSetActive() {}
int Karte_Router_Offline_Sheet::OnKillActive() {
    return 1;
}

void UpdateOutputTabs(cards::OutputTabHost*, const std::function<cards::CardPage*(int)>&) {}

int OpenCatDialog(QWidget*, int) {
    return 0;
}
