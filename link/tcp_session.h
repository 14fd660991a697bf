#pragma once
// The session with a networked bus controller over TCP: one socket that
// carries the controller's own commands (status, login, file transfer) and,
// when the project controls the bus over TCP/IP, the bus telegrams it passes
// on. Everything runs on the interface thread; waits let socket events in.
#include "link/telegram.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace bus {

// The controller's port; tests point it at their own listener.
extern uint16_t controllerPort;

// Session results beyond those of the transaction.
inline constexpr int kResultFileError = 262;
inline constexpr int kResultNothingToImport = 263;

// Frame sizes of the session commands.
inline constexpr int kSessionRequestSize = 1027;
inline constexpr int kSessionAnswerSize = 1500;
inline constexpr int kFileBlock = 1017;

// Run-time state of the session.
extern uint32_t controllerProjectId; // from the status answer; 0 = unknown
extern QString timeSharedNotice;
extern int sessionCloseRequest; // the frame timer closes the session
extern int sessionStateChanged; // the frame redraws the connection pane

// The members of the login dialog. The password is kept only here and in the
// key store; it never goes to a trace, a log or a message.
struct LoginMembers {
    QString ip;
    QString user;     // at most 15 characters
    QString password; // at most 15 characters
    bool autoConfirm = false;
};
LoginMembers& LoginDialogMembers();
// Shows the login dialog on the members; true on OK. Set by the program.
void SetLoginDialog(std::function<bool(LoginMembers&)> dialog);

bool SessionOpen();
// True while the session waits for the controller; the frame timer, which
// runs inside such waits, leaves the session alone then.
bool SessionWaiting();
// Closes the socket at once and marks the session closed.
void CloseSession();

// The program's version as the login sends it (7, 10, 0 for "Version 7.10").
void ProgramVersionNumbers(const QString& versionText, int numbers[3]);

// One controller command. `request` holds at least kSessionRequestSize bytes
// (the caller fills the data of 0xD9-0xDB), `answer` kSessionAnswerSize.
// 0, 258 (no valid answer), 259, 260, 262, 264, 265.
int SendSessionCommand(uint8_t command, uint8_t* request, uint8_t* answer);

// Opens the session (dialog, connect, status, login, project identity) unless
// it is open. 0, 248, 257, 258, 259, 260, 261, 264, 265.
int LoginToBusController();

// Mode bit 0: 1 export (program -> controller), 0 import. Kinds: 0 the
// program directory (import: BC_Import), 1 the satellite folder, 2 the
// project file (import: BC_Import/tmp), 3 the project's LCN sidecar.
// 0 success, 1 local file error, 263 the controller has no such file, or a
// session result; kResultTransferDamaged also when an answer comes where none
// is due (the answers taken may belong to other requests). A transfer counts only once
// the controller, asked to open the file again after its last block, reports
// it at its size. An import takes read answers that carry at least the bytes
// asked for, up to a full block, and replaces the local file only when
// complete and in step.
int TransferFileWithBusController(int mode, int kind, const QString& name, bool quiet);

// The largest file the 24-bit size field of the open command can announce.
inline constexpr qint64 kMaxTransferSize = 0xFFFFFF;

// An import of `name` (kind 0, 1 or 2) that writes nothing: `bytes` gets the
// file and `path` the place in BC_Import it belongs to (whose folders may
// not be there yet). Results and boxes as TransferFileWithBusController; a
// file the controller announces larger than `maxSize` bytes is not read
// ("cannot be saved", 1). A damaged transfer (answers too short, a file the
// controller does not report at its size once read) gives
// kResultTransferDamaged, never the refusal 262.
int FetchFileFromBusController(int kind, const QString& name, bool quiet, qint64 maxSize, QString* path,
                               QByteArray* bytes);
// The box for an imported file that could not be put in place.
void ReportImportNotSaved(const QString& path);

// Fetches the controller's replacement list into BC_Import/tmp.
int ImportReplaceStatus();
void ShowWebReplacements();

// Puts the session's telegram transport behind SetTcpTransport.
void InstallTcpTransport();

} // namespace bus
