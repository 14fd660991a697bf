/*
 * Shows one offline routing page per router output on tabs and decides when each is shown and
 * stored. Outputs 0 and 1 get their pages once in OnInitPage, and UpdateOutputPages brings the
 * further tabs into line. Activation shows the pages, deactivation stores them, and a 200 ms timer
 * serves the input clicks that a page has noted.
 */
#include "cards/routing/karte_router_offline_page.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"

#include <QTimer>
#include <QVBoxLayout>

using namespace routing;

Karte_Router_Offline_Sheet::Karte_Router_Offline_Sheet(QWidget* parent) : CardPage(241, parent) {
    auto* layout = new QVBoxLayout(this);
    outputs_ = new cards::OutputTabHost(this);
    layout->addWidget(outputs_);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &Karte_Router_Offline_Sheet::onTimer);
}

Karte_Router_Offline_Sheet::~Karte_Router_Offline_Sheet() = default;

Karte_Router_Offline_Page* Karte_Router_Offline_Sheet::OfflinePage(int output) const {
    return output < outputs_->Count() ? qobject_cast<Karte_Router_Offline_Page*>(outputs_->Output(output))
                                      : nullptr;
}

void Karte_Router_Offline_Sheet::UpdateOutputPages() {
    UpdateOutputTabs(outputs_, [](int o) { return new Karte_Router_Offline_Page(o); });
}

void Karte_Router_Offline_Sheet::ShowOfflinePage(int output) {
    if (Karte_Router_Offline_Page* page = OfflinePage(output)) page->ShowOffline();
}

void Karte_Router_Offline_Sheet::StoreOfflinePage(int output) {
    if (Karte_Router_Offline_Page* page = OfflinePage(output)) page->StoreOffline();
}

void Karte_Router_Offline_Sheet::OnInitPage() {
    outputs_->AddOutput(new Karte_Router_Offline_Page(0));
    outputs_->AddOutput(new Karte_Router_Offline_Page(1));
    UpdateOutputPages();
    ShowOfflinePage(1);
    ShowOfflinePage(0);
    timer_->start();
}

void Karte_Router_Offline_Sheet::OnSetActive() {
    ShowOfflinePage(0);
    ShowOfflinePage(1);
    UpdateOutputPages();
    // The count is read after UpdateOutputPages, so tabs it has just added are shown too.
    for (int o = 2; o < outputs_->Count(); ++o)
        ShowOfflinePage(o);
    outputs_->ShowRemembered();
}

int Karte_Router_Offline_Sheet::OnKillActive() {
    const uint8_t* h = CurrentExt().bytes();
    StoreOfflinePage(0);
    StoreOfflinePage(1);
    // Output 2 is stored only if its tab exists and byte kBypassInput is 0; output 3 depends in
    // the same way on the byte after it.
    if (outputs_->Count() > 2 && h[kBypassInput] == 0) StoreOfflinePage(2);
    if (outputs_->Count() > 3 && h[kBypassInput + 1] == 0) StoreOfflinePage(3);
    if (CheckOfflineConflicts() && outputs_->Active() >= 0) cards::lastOutputTab = outputs_->Active();
    return 1;
}

void Karte_Router_Offline_Sheet::onTimer() {
    const int current = outputs_->Active();
    Karte_Router_Offline_Page* page = OfflinePage(current);
    if (!page) return;
    if (isVisible()) cards::lastOutputTab = current;
    if (!page->Take(Karte_Router_Offline_Page::kInputClicked)) return;
    if (page->radioInput == page->shownInput) return;
    const int chosen = page->radioInput;
    // StoreOffline runs while shownInput still names the input being left; only then does
    // shownInput move on and ShowOffline run. The choice is held in a local, so nothing that
    // storing does to radioInput can change it.
    page->StoreOffline();
    page->shownInput = chosen;
    page->ShowOffline();
}
