/*
 * Looks for a shared library in a short list of folders and returns one symbol from the first that
 * loads.
 */
#include "platform/modules.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <dlfcn.h>

namespace platform {

void* ModuleEntry(const char* fileName, const char* symbol) {
    const QString name = QString::fromUtf8(fileName);
    QStringList folders{QStringLiteral(TRIMVO_MODULE_DIR)};
    // The program's folder is known only once an application object exists; it then goes first.
    if (QCoreApplication::instance()) folders.prepend(QCoreApplication::applicationDirPath());
    for (const QString& folder : folders) {
        if (void* module = dlopen(QFile::encodeName(folder + u'/' + name).constData(), RTLD_NOW | RTLD_LOCAL))
            return dlsym(module, symbol);
    }
    return nullptr;
}

} // namespace platform
