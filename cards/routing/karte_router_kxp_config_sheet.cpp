/*
 * Keeps one configuration tab per router output and moves values between the tabs' controls and
 * the record. A tab only raises requests; a 100 ms timer takes them from the current tab and
 * answers by storing controls, redrawing them from the record, or opening a dialog. Storing comes
 * before redrawing, because a redraw replaces what was typed. GVL files are built from and loaded
 * into the record, not the controls, so saving stores the tabs first and loading redraws them
 * afterwards.
 */
#include "cards/routing/karte_router_kxp_config_page.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/gvl_file.h"
#include "project/import_folder.h"
#include "project/project_state.h"

#include <QFileDialog>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace routing;

namespace {

// The path chosen last in a routing-configuration file dialog, for the run.
QString lastGvlPath;

// The file dialog of the routing-configuration files; empty on Cancel.
QString AskGvlPath(QWidget* parent, bool save) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("gvlFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet; loading accepts only an existing
    // one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("GVL-Configuration (*.gvl *.GVL)"));
    // Completes a name typed without an extension, so "plan" comes back as "plan.gvl".
    dialog.setDefaultSuffix(QStringLiteral("gvl"));
    if (lastGvlPath.isEmpty()) {
        dialog.setDirectory(project::programDirectory);
    } else {
        dialog.selectFile(lastGvlPath);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Brings the tabs in line with the outputs the current slot has; outputs C and D are indexes 2 and
// 3. A two-output router counts as having neither, whatever the presence checks would say.
void UpdateOutputTabs(cards::OutputTabHost* host, const std::function<cards::CardPage*(int)>& make) {
    const int active = host->Active();
    const bool two = IsTwoOutputRouter(project::currentUnit, project::currentSlot);
    const bool c = !two && IsOutputCPresent(project::currentUnit, project::currentSlot);
    const bool d = !two && IsOutputDPresent(project::currentUnit, project::currentSlot);
    if (c && host->Count() < 3) host->AddOutput(make(2));
    if (d && host->Count() < 4) host->AddOutput(make(3));
    // D goes before C, so that each removal takes the last tab and no remaining index shifts.
    if (!d && host->Count() > 3) host->RemoveOutput(3);
    if (!c && host->Count() > 2) host->RemoveOutput(2);
    if (active >= 0 && host->Count() > 0) {
        // Clamps the earlier choice to the tabs left: with tab 3 active and both C and D gone,
        // min(3, 2 - 1) selects tab 1.
        const int keep = std::min(active, host->Count() - 1);
        if (host->Tabs()->currentIndex() != keep) host->Tabs()->setCurrentIndex(keep);
    }
}

Karte_Router_KXP_Config_Sheet::Karte_Router_KXP_Config_Sheet(QWidget* parent) : CardPage(246, parent) {
    auto* layout = new QVBoxLayout(this);
    outputs_ = new cards::OutputTabHost(this);
    layout->addWidget(outputs_);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &Karte_Router_KXP_Config_Sheet::onTimer);
}

Karte_Router_KXP_Config_Sheet::~Karte_Router_KXP_Config_Sheet() = default;

// Null for an index past the last tab or a page of another class; the callers take that as nothing
// to do.
Karte_Router_KXP_Config_Page* Karte_Router_KXP_Config_Sheet::ConfigPage(int output) const {
    return output < outputs_->Count() ? qobject_cast<Karte_Router_KXP_Config_Page*>(outputs_->Output(output))
                                      : nullptr;
}

void Karte_Router_KXP_Config_Sheet::UpdateOutputPages() {
    UpdateOutputTabs(outputs_, [](int o) { return new Karte_Router_KXP_Config_Page(o); });
}

void Karte_Router_KXP_Config_Sheet::ShowConfigPage(int output) {
    if (Karte_Router_KXP_Config_Page* page = ConfigPage(output)) page->ShowConfig();
}

// A missing tab counts as stored, so it cannot stop a caller that ends at the first 0.
int Karte_Router_KXP_Config_Sheet::StoreConfigPage(int output, bool afterProcessingClick) {
    Karte_Router_KXP_Config_Page* page = ConfigPage(output);
    return page ? page->StoreConfig(afterProcessingClick) : 1;
}

void Karte_Router_KXP_Config_Sheet::OnInitPage() {
    outputs_->AddOutput(new Karte_Router_KXP_Config_Page(0));
    outputs_->AddOutput(new Karte_Router_KXP_Config_Page(1));
    UpdateOutputPages();
    ShowConfigPage(1);
    ShowConfigPage(0);
    timer_->start();
}

// The tab set is updated before the loop, so that tabs just added for outputs 2 and 3 are filled
// too. The remembered tab is chosen last, once the number of tabs is settled.
void Karte_Router_KXP_Config_Sheet::OnSetActive() {
    ShowConfigPage(0);
    ShowConfigPage(1);
    UpdateOutputPages();
    for (int o = 2; o < outputs_->Count(); ++o)
        ShowConfigPage(o);
    outputs_->ShowRemembered();
}

int Karte_Router_KXP_Config_Sheet::OnKillActive() {
    // Stops at the first refusal: if output 1 is refused, output 0 is already stored, while 2 and
    // 3 are not tried and the remembered tab stays as it was.
    for (int o = 0; o < outputs_->Count(); ++o)
        if (!StoreConfigPage(o, false)) return 0;
    // The two-output router leaves the remembered tab to the timer.
    if (outputs_->Active() >= 0 && !IsTwoOutputRouter(project::currentUnit, project::currentSlot))
        cards::lastOutputTab = outputs_->Active();
    return 1;
}

void Karte_Router_KXP_Config_Sheet::onTimer() {
    const int current = outputs_->Active();
    Karte_Router_KXP_Config_Page* page = ConfigPage(current);
    if (!page) return;
    // The timer is not stopped when the page is left, so a hidden page must not overwrite the
    // remembered tab.
    if (isVisible()) cards::lastOutputTab = current;
    using P = Karte_Router_KXP_Config_Page;
    // Take stands first in the condition, so the request is also taken on outputs other than 0,
    // where nothing follows. For output 0 the other tabs are redrawn from the record without being
    // stored.
    if (page->Take(P::kNitChanged) && current == 0) {
        StoreConfigPage(0, false);
        for (int o = 1; o < outputs_->Count(); ++o)
            ShowConfigPage(o);
    }
    if (page->Take(P::kToggleBase)) {
        // The controls are stored while idFormatHex still has its old value and redrawn after the
        // flip; swapping the steps would mix the two formats.
        OnKillActive();
        project::idFormatHex = !project::idFormatHex;
        OnSetActive();
    }
    if (page->Take(P::kRefresh)) {
        OnKillActive();
        OnSetActive();
    }
    if (page->Take(P::kStoreRefresh)) {
        // Unlike kRefresh, this stores only the current tab and tells StoreConfig that a click on
        // a processing box caused it.
        StoreConfigPage(current, true);
        OnSetActive();
    }
    if (page->Take(P::kOpenCat)) OpenCatDialog(this, current);
    if (page->Take(P::kLoadFile)) LoadGvlFile(current);
    if (page->Take(P::kSaveFile)) SaveGvlFile(current);
}

void Karte_Router_KXP_Config_Sheet::SaveGvlFile(int output) {
    // The file is built from the record, so pending edits must get there first; a refused value
    // ends the save before the dialog opens.
    if (!OnKillActive()) return;
    const QString path = AskGvlPath(this, true);
    if (path.isEmpty()) return;
    // Remembered before the write, so the next dialog offers the same path even after a failure.
    lastGvlPath = path;
    // Written as every file of the program is: a failed write leaves the old
    // file as it was and says so; a link is written through, and a name that
    // leads to no regular file (a FIFO, a device) is refused, with the
    // writer's own message; below BC_Import nothing goes through a link.
    const platform::WriteResult written =
        project::WriteImportFile(path, project::BuildGvlFile(CurrentExt(), output));
    if (!written) {
        // The writer may have shown its own message already; this avoids a second box for the same
        // failure.
        if (!written.Reported())
            platform::MessageBox(QStringLiteral("The GVL-Configuration could not be saved!"),
                                 QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    platform::MessageBox(QStringLiteral("GVL-Configuration saved successful!"));
}

void Karte_Router_KXP_Config_Sheet::LoadGvlFile(int output) {
    const QString path = AskGvlPath(this, false);
    if (path.isEmpty()) return;
    lastGvlPath = path;
    // A file that cannot be read as one (a FIFO, a device, anything larger
    // than the file) is refused like a damaged one.
    if (project::LoadGvlFile(path, CurrentExt(), output) != project::GvlLoad::Loaded) {
        platform::MessageBox(QStringLiteral("No valid GVL-Configuration file!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // Without this redraw the controls would keep their old values, and the next store would write
    // them over the loaded configuration.
    OnSetActive();
    platform::MessageBox(QStringLiteral("GVL-Configuration loaded successful!"));
}
