#pragma once
// The project as a document of the main window: open, save, save as, the
// window title and the recent-project list, without any window. The frame
// owns the file dialogs, the close-project check and the menus and calls
// these after the user has chosen.
#include <QString>
#include <array>

namespace project {

// File dialog texts, in the filter form of the Qt file dialogs.
inline constexpr char kOpenFilter[] =
    "W16 Configurations Files (*.w16);;QRM Q-10 Configurations Files (*.q10)";
inline constexpr char kSaveFilter[] = "Configurations Files (*.w16)";

// "<baseTitle>" for an untitled project, "<baseTitle> - [ <projectPath> ]" otherwise.
QString ProjectTitle(const QString& baseTitle);

// The file the Open dialog starts on: projectPath, or the project (else the
// program) directory with "*.w16" when there is none.
QString OpenDialogProposal();
// The file the Save-as dialog starts on: projectPath, or for an untitled
// project the project (else the program) directory with "*.w16".
QString SaveAsDialogProposal();

// Loads `path` (a file chosen in the Open dialog or a recent entry). true:
// loaded, projectPath names it (a .q10 file as .w16); the frame then rebuilds
// the recent menu. false: a box was shown and the previous project, its path
// and title are unchanged.
bool OpenProject(const QString& path);

// File Save: false when the project is untitled (the frame runs Save as) or
// the save failed (after the box).
bool SaveProject();

// File Save as, after the dialog's OK (the frame has set projectDirectory and
// written Karten.cfg): saves to `path`, which becomes projectPath; copies the
// LCN sidecar of the old name when the project uses LCN. true: saved, untitled
// cleared; the frame then rebuilds the recent menu. false: the box was shown
// and projectPath is the old one again.
bool SaveProjectAs(const QString& path);

// How long a path may be. The platform takes paths of up to PATH_MAX - 1
// bytes made of names of up to NAME_MAX bytes; a project path must also come
// back whole from the recent-project list (kMaxRecentPathLength).
enum class PathUse { File, Project };
// True when `path` fits its use. Otherwise, when `tell`, a box says that the
// path is too long and how long it may be ("File Error!").
bool CheckPathLength(const QString& path, PathUse use, bool tell = true);

// The LCN sidecar of a project path: its last three characters become "lcn";
// an existing file of that name in another case beside it is the sidecar.
QString LcnSidecarPath(const QString& projectFile);
// The sidecar's file name as the project names it (its last three characters
// "lcn"), whatever the file found beside it is spelled: the name it goes under
// to the bus controller.
QString LcnSidecarName(const QString& projectFile);

// Moves `current` to the top of the list: an equal entry (or else the last)
// is dropped and the entries above it move down one place. Paths holding '*'
// and an empty path leave the list as it is.
void MoveProjectToTop(std::array<QString, 10>& list, const QString& current);

// The text of recent item `index` (0-9): "&<index + 1>: <path>", a path of more
// than 60 characters cut to its start up to the first separator, "..." and
// its end from the last separator on.
QString RecentMenuText(int index, const QString& path);

} // namespace project
