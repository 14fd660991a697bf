#pragma once
// The enable, check and text rules of the frame's commands, one entry per
// command, computed from a snapshot of the program state so that each rule
// can be checked without opening a window.
#include <QList>
#include <QString>
#include <array>
#include <optional>

struct CommandState {
    int unitCount = 0;
    std::array<int, 21> displayFlags{}; // entry n for base unit n
    bool busControllerPresent = false;
    int controllerType = 0;
    int modemType = 0;
    bool sessionOpen = false;
    bool remoteWindowShown = false;
    bool channelOverviewShown = false;
    bool importedProject = false;
    bool importedSatDatabaseActive = false;

    // The project record, the program flags and the controller session now;
    // the two window flags belong to the frame.
    static CommandState Current(int remoteWindowShown, int channelOverviewShown);
};

struct CommandUi {
    bool enabled = true;
    std::optional<bool> checked; // set for the items that carry a check mark
    QString text;                // empty: the item keeps its text
};

// Commands not ruled are always enabled and keep their text.
CommandUi CommandUiFor(int id, const CommandState& state);
// The commands that have a rule.
const QList<int>& RuledCommands();
