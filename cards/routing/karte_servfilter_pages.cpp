#include "cards/routing/karte_servfilter_pages.h"

Karte_ServFilter_Hardware::Karte_ServFilter_Hardware(QWidget* parent) : CardPage(265, parent) {}
void Karte_ServFilter_Hardware::OnInitPage() {}
void Karte_ServFilter_Hardware::OnSetActive() {}
int Karte_ServFilter_Hardware::OnKillActive() {
    return 1;
}
void Karte_ServFilter_Hardware::FillTunerTypeCombo(QComboBox*, uint8_t) {}
void Karte_ServFilter_Hardware::onOption(int) {}
void Karte_ServFilter_Hardware::onTunerType() {}

Karte_ServFilter_Input::Karte_ServFilter_Input(QWidget* parent) : CardPage(272, parent) {}
void Karte_ServFilter_Input::OnInitPage() {}
void Karte_ServFilter_Input::OnSetActive() {}
int Karte_ServFilter_Input::OnKillActive() {
    return 1;
}
void Karte_ServFilter_Input::ShowStreamIds() {}
void Karte_ServFilter_Input::StoreStreamIds() {}
void Karte_ServFilter_Input::build() {}
void Karte_ServFilter_Input::onToggleIdFormat() {}
void Karte_ServFilter_Input::onFrontendActive(int) {}
void Karte_ServFilter_Input::onSignalQuality(int) {}

Karte_ServFilter_Output::Karte_ServFilter_Output(QWidget* parent) : CardPage(232, parent) {}
void Karte_ServFilter_Output::OnInitPage() {}
void Karte_ServFilter_Output::OnSetActive() {}
int Karte_ServFilter_Output::OnKillActive() {
    return 1;
}
void Karte_ServFilter_Output::build() {}
void Karte_ServFilter_Output::onChannel(int) {}
int Karte_ServFilter_Output::storeOutput(int) {
    return 1;
}

Karte_ServFilter_ASI_Output::Karte_ServFilter_ASI_Output(QWidget* parent) : CardPage(269, parent) {}
void Karte_ServFilter_ASI_Output::OnSetActive() {}
int Karte_ServFilter_ASI_Output::OnKillActive() {
    return 1;
}
void Karte_ServFilter_ASI_Output::build() {}
