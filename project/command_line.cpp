#include "project/command_line.h"
#include "project/project_state.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/config_field.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace project {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// "/12" or "-12" that does not name an existing file or folder.
bool isOption(const QString& argument) {
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) return false;
    return !platform::FileExists(argument);
}

void setInterfaceName(const char* text) {
    platform::SetFieldText(interfaceName, text);
    platform::SetFieldText(interfaceName2, text);
}

} // namespace

CommandLineResult ParseCommandLine(const QStringList& arguments, const QString& programOwnDirectory,
                                   const QString& currentDirectory) {
    CommandLineResult result;
    for (const QString& argument : arguments) {
        if (isOption(argument)) {
            const QString text = argument.mid(1);
            // Ports 1 to 99: two digits at most, so that the name fits its field.
            if (text.size() <= 2 && text[0] >= u'1' && text[0] <= u'9' &&
                (text.size() == 1 || isDigit(text[1]))) {
                setInterfaceName(("COM" + text).toLatin1().constData());
                result.portNumberText = text;
                result.interfaceChosen = true;
            } else if (text.size() >= 2) {
                // Not cut: a path too long for the project path is refused by the load.
                projectPath = QDir(currentDirectory).filePath(text);
            } else {
                switch (text[0].unicode()) {
                case 'O':
                    openOverviewAtStart = 1;
                    break;
                case 'P':
                    serviceControls = 1;
                    break;
                case 'S':
                    singleStep = 1;
                    break;
                case 'U':
                    setInterfaceName("USB  ");
                    result.interfaceChosen = true;
                    break;
                case 'V':
                    allCardTypes = 1;
                    break;
                default:
                    break; // other letters, and lower case, are ignored
                }
            }
            continue;
        }
        if (argument.size() <= 3) continue;
        const QString path = QDir(currentDirectory).absoluteFilePath(argument);
        const QString name = QFileInfo(argument).fileName();
        if (argument.mid(1).contains(QLatin1String(".w16"), Qt::CaseInsensitive)) {
            projectPath = path;
            programDirectory = programOwnDirectory;
        } else if (name.contains(QLatin1String("remote"), Qt::CaseInsensitive) &&
                   argument.mid(1).contains(QLatin1String(".zl4"), Qt::CaseInsensitive)) {
            remoteStartPending = 1;
            result.remoteStartFile = path;
        }
    }
    return result;
}

bool ReadRemoteStartFile(const QString& path, const QString& programOwnDirectory) {
    // Read, made writable and removed: never through a link, so that a link
    // dropped in its place can neither feed other lines nor open another file.
    QByteArray bytes;
    QBuffer file(&bytes);
    if (platform::ReadRegularFileNoLink(path, platform::kMaxSettingsFileSize, bytes) !=
            platform::FileRead::Ok ||
        !file.open(QIODevice::ReadOnly)) {
        platform::MessageBox(QStringLiteral("Cannot open transmit file file!"), QStringLiteral("File Error!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    programDirectory = programOwnDirectory;
    char* targets[3] = {controllerIp, controllerUser, controllerPassword};
    for (char* target : targets) {
        QByteArray line = file.readLine(256);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        platform::SetFieldText(target, 16, line.left(15));
    }
    file.close();
    // The login dialog opens filled in with these values, and the user confirms
    // it: a file dropped on the program never logs in by itself.
    loginAutoConfirm = 0;
    const QByteArray name = platform::EncodeFileName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st = {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The owner may write it; nobody else gains a right.
        (void)::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
        ::unlink(name.constData());
    }
    if (fd >= 0) ::close(fd);
    return true;
}

} // namespace project
