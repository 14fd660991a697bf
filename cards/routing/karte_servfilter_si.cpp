#include "cards/routing/karte_servfilter_si.h"

Karte_ServFilter_Config_Page::Karte_ServFilter_Config_Page(int o, QWidget* parent)
    : CardPage(254, parent), output(o) {}
void Karte_ServFilter_Config_Page::OnDropFilter() {}
void Karte_ServFilter_Config_Page::OnPassFilter() {}
void Karte_ServFilter_Config_Page::OnAddServiceId() {}
void Karte_ServFilter_Config_Page::OnAddPidRemap() {}
void Karte_ServFilter_Config_Page::build() {}
void Karte_ServFilter_Config_Page::onModeRadio(int) {}

Karte_ServFilter_Config_Sheet::Karte_ServFilter_Config_Sheet(QWidget* parent) : CardPage(253, parent) {}
void Karte_ServFilter_Config_Sheet::OnInitPage() {}
void Karte_ServFilter_Config_Sheet::OnSetActive() {}
int Karte_ServFilter_Config_Sheet::OnKillActive() {
    return 1;
}
void Karte_ServFilter_Config_Sheet::LoadSiPage(Karte_ServFilter_Config_Page*, int) {}
void Karte_ServFilter_Config_Sheet::StoreSiPage(Karte_ServFilter_Config_Page*, int) {}
void Karte_ServFilter_Config_Sheet::serve(cards::CardPage*) {}
