/*
 * Runs a print request from the first dialog to the finished document. The selection dialog
 * supplies flags for five lists and a unit range, and those fields steer everything after it. When
 * no unit is chosen, the collectors run once beforehand to see whether there is anything to print.
 * After the print dialog, each chosen list and each unit becomes one callable page group in a
 * vector, and PrintPageGroups receives them in that order.
 */
#include "services/print_job.h"

#include "platform/messagebox.h"
#include "project/project_record.h"
#include "services/druckausgabe_dlg.h"
#include "services/printouts.h"
#include "widgets/page_canvas.h"

#include <QStringList>

namespace printout {

int RunPrintJob(QWidget* parent) {
    const int units = std::clamp(project::Header().unitCount, 0, project::kMaxUnits);
    DruckausgabeDlg dialog(units, parent);
    // Preset before exec() so that the dialog opens with these three lists chosen.
    dialog.printAnalog = dialog.printDigital = dialog.printRadio = 1;
    const uint8_t controller = project::BusController().controllerType;
    dialog.lcnAvailable = project::Header().busControllerPresent && (controller == 2 || controller == 3);
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (!dialog.printAnalog && !dialog.printDigital && !dialog.printRadio && !dialog.printLcn &&
        !dialog.printCamServices && dialog.firstUnit == 0)
        return 0;
    // Lists that would all come out empty, and no unit: one box, no document.
    if (dialog.firstUnit == 0) {
        // Each chosen list that is empty adds exactly one line, so the number of lines can be
        // compared with the number of lists chosen.
        QStringList empty;
        if (dialog.printAnalog && CollectAnalog().empty())
            empty << QStringLiteral("No analog programs were assigned!");
        if (dialog.printDigital && CollectDigital().empty())
            empty << QStringLiteral("No digital programs were assigned!");
        if (dialog.printRadio && CollectRadio().empty())
            empty << QStringLiteral("No radio programs were assigned!");
        if (dialog.printLcn && ReadLcnEntries().empty())
            empty << QStringLiteral("No LCN-Informations were found!");
        if (dialog.printCamServices && CollectCamServices().empty())
            empty << QStringLiteral("No services for CAM-Descrambling were found!");
        const int chosen = dialog.printAnalog + dialog.printDigital + dialog.printRadio + dialog.printLcn +
                           dialog.printCamServices;
        // Both sides cannot be 0 here, because a request with no list and no unit has already
        // returned. With three lists chosen and two empty, 2 != 3 and printing goes on.
        if (empty.size() == chosen) {
            platform::MessageBox(empty.join(u'\n'), QStringLiteral("Information"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return 0;
        }
    }

    printing::PrintChoice choice;
    if (!printing::ShowPrintDialog(parent, &choice)) return 0;
    std::vector<printing::PageGroup> groups;
    // Each copy draws an overview again; only the first says that its table was cut.
    const auto overview = [](int (*print)(PageCanvas&, bool)) {
        return [print, first = true](PageCanvas& c) mutable {
            print(c, first);
            first = false;
        };
    };
    if (dialog.printAnalog) groups.push_back(overview(PrintAnalogOverview));
    if (dialog.printDigital) groups.push_back(overview(PrintDigitalOverview));
    if (dialog.printRadio) groups.push_back(overview(PrintRadioOverview));
    if (dialog.printLcn) groups.push_back([](PageCanvas& c) { PrintLcnList(c); });
    if (dialog.printCamServices) groups.push_back([](PageCanvas& c) { PrintCamServices(c); });
    // The range is inclusive: 3 to 5 gives three groups. Each closure copies its unit number,
    // since the loop variable is gone when the groups run.
    if (dialog.firstUnit != 0)
        for (int unit = dialog.firstUnit; unit <= dialog.lastUnit; ++unit)
            groups.push_back([unit](PageCanvas& c) { PrintSystemOverview(c, unit); });
    return printing::PrintPageGroups(choice, groups) ? 1 : 0;
}

} // namespace printout
