/*
 * Defines the run-time variables shared by the parts of the program, with their values at program
 * start. Untitled, projectIsNew and projectIdCheckArmed start at 1, the same values ResetProject
 * gives them. Some others, such as hasExtendedCards and replacementsApplied, are not touched by
 * that reset.
 */
#include "project/project_state.h"

#include "project/exchange_journal.h"

namespace project {

UnitProgramList unitProgramLists[kMaxUnits];

void FreeUnitProgramLists() {
    for (auto& list : unitProgramLists) {
        // Goes through all 600 places instead of stopping at count, so an entry beyond it is freed
        // too. Unused places are null, which delete accepts, and nulling each pointer makes a
        // second call harmless.
        for (auto*& entry : list.entries) {
            delete entry;
            entry = nullptr;
        }
        list.count = 0;
    }
}

int currentUnit = 0;
int currentSlot = 0;

int projectModified = 0;
int untitled = 1;
int projectIsNew = 1;
int hasExtendedCards = 0;
int replacementsApplied = 0;
int webReplacementsActive = 0;
int autoBusAddresses = 0;
int importedProject = 0;
int importedSatDatabaseActive = 0;
int unitSettingsChanged = 0;
int projectIdCheckArmed = 1;
int writePasswordEntered = 0;

QString programDirectory;
QString projectPath;
QString projectDirectory;
std::array<QString, kRecentProjects> recentProjects;

QString BoundedPath(const QString& path) {
    // Keeps the first 259 characters, leaving one of the 260 for the terminating zero; shorter
    // paths come back unchanged.
    return path.left(kMaxPath - 1);
}

char interfaceName[6] = "COM1";
char interfaceName2[6] = "COM1";
int serialBaudRate = 19200;
int usbAdapterPresent = 0;
int serviceControls = 0;
int openOverviewAtStart = 0;
int allCardTypes = 0;
int singleStep = 0;
int markerFilePresent = 0;
uint8_t cardSetupOptions = 0;

int remoteStartPending = 0;
// These three have the same 16-byte size as the header's address, user and password fields.
char controllerIp[16] = {};
char controllerUser[16] = {};
char controllerPassword[16] = {};
int loginAutoConfirm = 0;
int sessionOpen = 0;

int replacementTestEnabled = 0;
int enduranceTestEnabled = 0;
int debugInfoEnabled = 0;
int traceEnabled = 0;
int traceChanged = 0;
int traceSecondFlag = 0;
platform::FlowState quietMode;

int duplicateWarnings = 0;
int channelDuplicateWarnings = 0;
int fmSpacingWarnings = 0;
int rfLevelInfoEnabled = 0;
int frequencyCheckPending = 0;
int cardRereadPending = 0;
int sheetRebuildPending = 0;
int idFormatHex = 0;
int deviceParamsPromptPending = 0;
int deviceParamsPromptTicks = 0;

std::array<int, 21> displayFlags{};
QString exportPath;

int modemOnline = 0;
int interfaceChecked = 0;
uint32_t lastBusActivityTick = 0;
int modemIdleWatch = 0;
int deviceParametersChanged = 0;
int telegramHeldBack = 0;
platform::FlowState busyPassThrough;
int serialIdleTicks = 0;
int q5FirmwareAtLeast4 = 0;
// Room for "COM", up to four digits and the terminating zero.
char modemPortName[8] = "COM1";

LcnTable lcnTable{};

bool TelegramHeldBack() {
    return telegramHeldBack != 0;
}

} // namespace project
