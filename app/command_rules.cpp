/*
 * Works out how the frame's commands should look from a plain snapshot of the program state.
 * CommandState::Current() takes the snapshot, and CommandUiFor() turns it and a command id into
 * enabled, checked and text values. The unit display commands are computed from their position in
 * cmd::kUnitDisplay, the others looked up in kRules, whose functions read only the snapshot.
 * RuledCommands() joins both sources, so a new table entry is listed there without further work.
 */
#include "app/command_rules.h"

#include "app/main_frame.h"
#include "link/tcp_session.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <algorithm>

namespace {

bool IpGateway(const CommandState& s) {
    return s.controllerType == 2 && s.modemType == 2;
}

using RuleFn = void (*)(const CommandState&, CommandUi&);
// The function is a plain pointer, so the lambdas in the table cannot capture anything; what a
// rule needs has to be in CommandState.
struct Rule {
    int id;
    RuleFn apply;
};

const Rule kRules[] = {
    {cmd::TransmitProject, [](const CommandState& s, CommandUi& ui) { ui.enabled = s.controllerType == 3; }},
    {cmd::Login,
     [](const CommandState& s, CommandUi& ui) {
         // Type 2 with modem type 2 counts as a gateway and can log in; type 2 with another modem
         // type cannot and falls to RemoteProgramming. An open session disables this command and
         // enables Logout.
         ui.enabled = s.busControllerPresent && !s.sessionOpen && (s.controllerType == 3 || IpGateway(s));
         ui.text = IpGateway(s) ? QStringLiteral("IP-Gateway Login") : QStringLiteral("ZL 4 Log&in");
     }},
    {cmd::Logout,
     [](const CommandState& s, CommandUi& ui) {
         ui.enabled = s.sessionOpen;
         ui.text = IpGateway(s) ? QStringLiteral("IP-Gateway Logout") : QStringLiteral("ZL 4 Logout");
     }},
    {cmd::ControllerConfig,
     [](const CommandState& s, CommandUi& ui) { ui.enabled = s.busControllerPresent; }},
    {cmd::RemoteProgramming,
     [](const CommandState& s, CommandUi& ui) {
         // The modem window is for controllers reached by modem, not over the network.
         ui.enabled = s.busControllerPresent && !(s.controllerType == 3 || IpGateway(s));
         ui.checked = s.remoteWindowShown;
     }},
    {cmd::ChannelOverview, [](const CommandState& s, CommandUi& ui) { ui.checked = s.channelOverviewShown; }},
    {cmd::EditImportedAnalog, [](const CommandState& s, CommandUi& ui) { ui.enabled = s.importedProject; }},
    {cmd::EditImportedDigital, [](const CommandState& s, CommandUi& ui) { ui.enabled = s.importedProject; }},
    {cmd::Activation,
     [](const CommandState& s, CommandUi& ui) {
         ui.enabled = s.importedProject;
         ui.text = s.importedSatDatabaseActive ? QStringLiteral("Activate local satellite database!")
                                               : QStringLiteral("Activate imported satellite database!");
     }},
};

// Gives the one-based unit number, so the first entry is unit 1, and 0 for an id that is not a
// unit display command.
int UnitOfDisplayCommand(int id) {
    const auto* found = std::find(std::begin(cmd::kUnitDisplay), std::end(cmd::kUnitDisplay), id);
    return found == std::end(cmd::kUnitDisplay) ? 0 : int(found - std::begin(cmd::kUnitDisplay)) + 1;
}

} // namespace

CommandState CommandState::Current(int remoteWindowShown, int channelOverviewShown) {
    using namespace project;
    CommandState s;
    s.unitCount = Header().unitCount;
    s.displayFlags = project::displayFlags;
    s.busControllerPresent = Header().busControllerPresent != 0;
    s.controllerType = BusController().controllerType;
    s.modemType = BusController().modemType;
    s.sessionOpen = bus::SessionOpen();
    s.remoteWindowShown = remoteWindowShown != 0;
    s.channelOverviewShown = channelOverviewShown != 0;
    s.importedProject = project::importedProject != 0;
    s.importedSatDatabaseActive = project::importedSatDatabaseActive != 0;
    return s;
}

CommandUi CommandUiFor(int id, const CommandState& state) {
    CommandUi ui;
    // The result 0 is false, which sends other ids on to the rule table.
    if (const int unit = UnitOfDisplayCommand(id)) {
        // Unit 1 stays enabled: on an empty project it leads to the project data.
        ui.enabled = unit == 1 || unit <= state.unitCount;
        // Entry 0 is never read here. The array has 21 entries, so kUnitDisplay may hold at most
        // 20 commands.
        ui.checked = state.displayFlags[size_t(unit)] != 0;
        return ui;
    }
    // The loop does not stop at a match: if an id stood in the table twice, both rules would run
    // and the later one would overwrite what it sets.
    for (const Rule& rule : kRules)
        if (rule.id == id) rule.apply(state, ui);
    return ui;
}

const QList<int>& RuledCommands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<int> ids = [] {
        QList<int> list(std::begin(cmd::kUnitDisplay), std::end(cmd::kUnitDisplay));
        for (const Rule& rule : kRules)
            list << rule.id;
        return list;
    }();
    return ids;
}
