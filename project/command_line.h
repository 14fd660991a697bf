#pragma once
// The program's command line. Each option is its own argument ("/1" ... "/99",
// "/U", "/O", "/P", "/S", "/V"; '-' may stand for '/'); any other argument is
// a path: a project file, or a remote-start file whose name holds "remote"
// and ends in ".zl4". A path is never taken for an option.
#include <QString>
#include <QStringList>

namespace project {

struct CommandLineResult {
    bool interfaceChosen = false; // a port or USB option was given
    QString portNumberText = QStringLiteral("1");
    QString remoteStartFile; // set together with remoteStartPending
};

// Applies the arguments (without the program name) to the run-time globals:
// interfaceName, the options, projectPath (and programDirectory for a project
// path), remoteStartPending. `programOwnDirectory` is the installation folder,
// `currentDirectory` the folder relative project names are taken from.
CommandLineResult ParseCommandLine(const QStringList& arguments, const QString& programOwnDirectory,
                                   const QString& currentDirectory);

// Reads the remote-start file: three lines of at most 15 characters (controller
// address, user, password), then deletes the file and makes `programOwnDirectory`
// the program directory. False (after its box) when it cannot be read.
bool ReadRemoteStartFile(const QString& path, const QString& programOwnDirectory);

} // namespace project
