/*
 * Puts the overwrite question in a Yes/No box and hands the caller the answer as a bool.
 */
#include "databases/unread_file.h"

#include "platform/messagebox.h"

#include <QDir>

bool ConfirmOverwriteUnreadFile(const QString& file, const QString& path, const QString& changed) {
    // The three-argument arg() fills its markers in one pass, so a path containing "%3" stays
    // intact.
    return platform::MessageBox(
               QStringLiteral("The %1 could not be read whole:\n\n%2\n\nOverwrite it with the "
                              "changed %3?\nWhat could not be read is then lost.")
                   .arg(file, QDir::toNativeSeparators(path), changed),
               QStringLiteral("File Error!"),
               platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) == platform::IDYES;
}
