#pragma once
// The database editors keep a file they could not read whole as it is until
// its table is changed; then they ask before they overwrite it.
#include <QString>

// "The <file> could not be read whole: <path> Overwrite it with the changed
// <changed>?", No by default. True when the user answered Yes.
bool ConfirmOverwriteUnreadFile(const QString& file, const QString& path, const QString& changed);
