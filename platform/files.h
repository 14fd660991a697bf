#pragma once
// File names are matched without regard to case, as on the system the
// program comes from; new files are created with the spelling asked for.
#include <QString>

namespace platform {

// The path of the entry `name` in `dir` whose name equals `name` ignoring case;
// `dir`/`name` as given when there is none. An exact match wins.
QString ResolveCaseInsensitive(const QString& dir, const QString& name);

// True when `name` is a plain file name: no separator, no drive colon, not
// "." or "..", no control character, not empty.
bool IsPlainFileName(const QString& name);

} // namespace platform
