#pragma once
// Run-time state beside the project record: what the dialogs work on, the
// program's paths and options, and the flags by which the parts of the program
// signal each other. Nothing here is saved with the project.
#include "platform/event_level.h"
#include "project/project_record.h"

#include <QString>
#include <array>

namespace project {

inline constexpr int kMaxPath = 260; // wide paths hold at most 259 characters
inline constexpr int kRecentProjects = 10;

struct UnitProgramList {
    UnitProgramEntry* entries[kMaxUnitPrograms];
    int count;
};
extern UnitProgramList unitProgramLists[kMaxUnits];
// Frees the entries of every unit's program list and sets the counts to 0.
void FreeUnitProgramLists();

// Selection
extern int currentUnit;
extern int currentSlot;

// Project state
extern int projectModified;
extern int untitled;
extern int projectIsNew;
extern int hasExtendedCards;
extern int replacementsApplied;
extern int webReplacementsActive;
extern int autoBusAddresses;
extern int importedProject;
extern int importedSatDatabaseActive;
extern int unitSettingsChanged;
extern int projectIdCheckArmed;
extern int writePasswordEntered;

// Paths. The program directory is kept whole, however long: a path cut short
// would name another folder. The others hold at most kMaxPath - 1 characters
// where they are cut (BoundedPath) or checked.
extern QString programDirectory;
extern QString projectPath;
extern QString projectDirectory;
extern std::array<QString, kRecentProjects> recentProjects;
// Cuts a path to what a wide path field holds.
QString BoundedPath(const QString& path);

// Interface and options
extern int usbAdapterPresent; // the USB HID adapter is plugged in
extern char interfaceName[6];
extern char interfaceName2[6];
extern int serialBaudRate;
extern int serviceControls;
extern int openOverviewAtStart;
extern int allCardTypes;
extern int singleStep;
extern int markerFilePresent;
// Card-setup option bits from Karten.cfg (card_settings.h names them).
extern uint8_t cardSetupOptions;

// Remote start and controller login
extern int remoteStartPending;
extern char controllerIp[16];
extern char controllerUser[16];
extern char controllerPassword[16];
extern int loginAutoConfirm;
extern int sessionOpen;

// Test and trace switches
extern int replacementTestEnabled;
extern int enduranceTestEnabled;
extern int debugInfoEnabled;
extern int traceEnabled;
extern int traceChanged;
extern int traceSecondFlag;
// No boxes from the device link; held by the action that set it (event_level.h).
extern platform::FlowState quietMode;

// One-time warnings and pending work
extern int duplicateWarnings;
extern int channelDuplicateWarnings;
extern int fmSpacingWarnings;
extern int rfLevelInfoEnabled;
extern int frequencyCheckPending;
extern int cardRereadPending;
extern int sheetRebuildPending;
// TS-IDs, ON-IDs, SIDs and PIDs are shown in hex rather than decimal.
extern int idFormatHex;
// A loaded project lacks the full device parameters of some card; the frame
// timer offers to read all units.
extern int deviceParamsPromptPending;
extern int deviceParamsPromptTicks;

// The frame's unit-display check marks; entry n belongs to base unit n.
extern std::array<int, 21> displayFlags;
// The frame's last channel-list export path, cleared with the project.
extern QString exportPath;

// Device link: run-time state read by the frame and the dialogs
extern int modemOnline;              // telegrams travel over the open modem line
extern int interfaceChecked;         // the COM port was once opened by the presence check
extern uint32_t lastBusActivityTick; // tick count of the last telegram
extern int modemIdleWatch;           // set by the remote-programming window, cleared by every telegram
extern int deviceParametersChanged;  // a telegram changed parameters on a device
extern int telegramHeldBack;         // the last telegram was held back (single-step No), unsent
// Busy answers come back as results (channel searches); held by the action that set it.
extern platform::FlowState busyPassThrough;
extern int serialIdleTicks;    // the unit overview counts its ticks here to close the port
extern int q5FirmwareAtLeast4; // the last identified five-slot unit runs firmware 4 or newer
extern char modemPortName[8];  // "COM" and the modem's port number

// The project's LCN table, filled from the project's sidecar file.
inline constexpr int kLcnRows = 1000;
struct LcnRow {
    uint8_t type; // 1 SD-TV, 2 HD-TV, 10 radio
    uint16_t onid;
    uint16_t tsid;
    uint16_t serviceId;
    uint16_t lcn;
};
struct LcnTable {
    int32_t count;
    uint8_t mode; // 0 NorDig v1, 1 IEC 62216-1
    LcnRow rows[kLcnRows];
};
extern LcnTable lcnTable;

} // namespace project
