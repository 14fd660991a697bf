// Another copy of the program on the same project: opens the file, gives the
// bus controller the type named (0 ZL 1 ... 3 ZL 4) and saves it as File >
// Save does. Arguments: the project file, the type. Exit status 0 when saved.
#include "platform/messagebox.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    QCoreApplication app(argc, argv);
    // A box here is a fault of the test's set-up: it is said, and the save ends.
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return int(platform::IDCANCEL);
    });
    const QString path = QString::fromLocal8Bit(argv[1]);
    project::programDirectory = QFileInfo(path).absolutePath();
    if (project::LoadProjectFile(path) != 1) return 1;
    project::BusController().controllerType = uint8_t(std::atoi(argv[2]));
    return project::SaveToCurrentPath() == 1 ? 0 : 2;
}
