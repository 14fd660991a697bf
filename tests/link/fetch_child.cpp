// Fetches the project of a simulated bus controller on loopback TCP, as
// "Import unknown project" does, and ends itself as kill -9 would just before
// step N of putting the files in place. Arguments: the program folder, a
// folder whose files the controller holds, N. Exit status 0 when the fetch
// went through without reaching step N; it then prints how many steps it
// took. A box is printed on the standard error and ends the fetch's run with
// status 2.
#include "link/bus_controller_transfer.h"
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/keystore.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/kill_at_step.h"
#include "tools/headend-sim/controller_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace {

int boxes = 0;

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    QCoreApplication app(argc, argv);
    testing_support::KillBeforeReplaceStep(std::atoi(argv[3]));
    platform::SetWaitScale(0.05);
    platform::SetKeyStoreBackend({[](const QString&, QString*) { return false; },
                                  [](const QString&, const QString&) { return false; },
                                  [](const QString&) { return false; }});
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& box) {
        std::fprintf(stderr, "%s\n", box.text.toLocal8Bit().constData());
        ++boxes;
        return platform::DefaultAnswer(box.flags);
    });
    project::programDirectory = QString::fromLocal8Bit(argv[1]);

    headend_sim::ControllerServer server(nullptr);
    server.accounts.insert(QStringLiteral("installer"), QStringLiteral("secret7"));
    const QDir held(QString::fromLocal8Bit(argv[2]));
    for (const QString& name : held.entryList(QDir::Files)) {
        QFile file(held.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return 65;
        server.PutFile(name, file.readAll());
    }
    if (!server.Listen()) return 66;
    bus::controllerPort = server.Port();
    bus::InstallTcpTransport();
    project::Header().busControllerPresent = 1;
    project::Header().controlByTcpIp = 1;
    project::BusController().controllerType = 3;
    platform::SetFieldText(project::Header().controllerIp, "127.0.0.1");
    platform::SetFieldText(project::Header().controllerUser, "installer");
    bus::SetLoginDialog([](bus::LoginMembers& m) {
        m.password = QStringLiteral("secret7");
        return true;
    });

    const int result = FetchProjectFromBusController();
    bus::CloseSession();
    if (boxes > 0) return 2;
    if (result != 0) return 1;
    std::printf("%d\n", testing_support::ReplaceStepReached());
    return 0;
}
