// headend-sim [--tty PATH | --link PATH]
//             [--tcp PORT [--account USER:PASSWORD]... [--padded-blocks] [--zero-offsets]] DESCRIPTION
//
// Plays the head-end of DESCRIPTION (format: description.h, example:
// sample-headend.txt). Without --tty it opens a pseudo-terminal and prints its
// path on one line; --link also puts a symlink at PATH to it (point the
// program's COM1 there). The path is printed and the link made only once the
// --tcp port is served as well. --tty serves an existing tty instead. Requests,
// answers and faults are logged on stderr. --tcp also plays the networked bus
// controller on the loopback port PORT, with the given user accounts (none:
// an IP gateway without login); its telegrams reach the same bus. As some
// controllers do, --padded-blocks answers every read block with a full block
// and --zero-offsets leaves the offset out of read answers (bytes 6-8 zero).
// Runs until killed.
#include "tools/headend-sim/controller_session.h"
#include "tools/headend-sim/simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
int Usage() {
    std::fprintf(stderr,
                 "usage: headend-sim [--tty PATH | --link PATH] [--tcp PORT [--account USER:PASSWORD]... "
                 "[--padded-blocks] [--zero-offsets]] DESCRIPTION\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString tty, link, tcp;
    QStringList accounts;
    bool paddedBlocks = false, zeroOffsets = false;
    for (;;) {
        if (args.size() > 1 && (args[0] == "--padded-blocks" || args[0] == "--zero-offsets")) {
            (args[0] == "--padded-blocks" ? paddedBlocks : zeroOffsets) = true;
            args = args.mid(1);
        } else if (args.size() > 1 && (args[0] == "--tty" || args[0] == "--link" || args[0] == "--tcp" ||
                                       args[0] == "--account")) {
            if (args[0] == "--account")
                accounts << args[1];
            else
                (args[0] == "--tty" ? tty : args[0] == "--link" ? link : tcp) = args[1];
            args = args.mid(2);
        } else {
            break;
        }
    }
    if (args.size() != 1 || (!tty.isEmpty() && !link.isEmpty()) ||
        ((paddedBlocks || zeroOffsets) && tcp.isEmpty()))
        return Usage();

    QString error;
    auto description = headend_sim::LoadDescription(args[0], &error);
    if (!description) {
        std::fprintf(stderr, "headend-sim: %s\n", qPrintable(error));
        return 1;
    }

    int fd = -1;
    QString path = tty;
    if (!tty.isEmpty()) {
        fd = headend_sim::OpenTty(tty, &error);
    } else if (auto pty = headend_sim::OpenPty(&error)) {
        fd = pty->master; // the slave stays open for the life of the process
        path = pty->slavePath;
    }
    if (fd < 0) {
        std::fprintf(stderr, "headend-sim: %s\n", qPrintable(error));
        return 1;
    }
    headend_sim::Simulator simulator(std::move(*description));
    simulator.bus().log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    simulator.Serve(fd);

    std::unique_ptr<headend_sim::ControllerServer> controller;
    if (!tcp.isEmpty()) {
        controller = std::make_unique<headend_sim::ControllerServer>(&simulator.bus());
        controller->log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
        controller->faults.padBlocks = paddedBlocks;
        controller->faults.zeroBlockOffset = zeroOffsets;
        for (const QString& account : accounts) {
            const qsizetype colon = account.indexOf(u':');
            if (colon <= 0) return Usage();
            controller->accounts.insert(account.left(colon), account.mid(colon + 1));
        }
        if (!controller->Listen(uint16_t(tcp.toUInt()))) {
            std::fprintf(stderr, "headend-sim: cannot listen on port %s\n", qPrintable(tcp));
            return 1;
        }
    }
    // Linked only once the port is served: a link is the sign of a head-end
    // that answers on both.
    if (!link.isEmpty()) {
        if (QFileInfo(link).isSymLink()) // a stale link; anything else stays untouched
            QFile::remove(link);
        if (!QFile::link(path, link)) {
            std::fprintf(stderr, "headend-sim: cannot link %s\n", qPrintable(link));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);

    // SIGTERM and SIGINT end the loop so that the link is removed.
    static int quitPipe[2];
    if (::pipe(quitPipe) == 0) {
        auto quit = [](int) { (void)!::write(quitPipe[1], "q", 1); };
        std::signal(SIGTERM, quit);
        std::signal(SIGINT, quit);
    }
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    const int result = app.exec();
    if (!link.isEmpty() && QFileInfo(link).symLinkTarget() == QFileInfo(path).absoluteFilePath())
        QFile::remove(link);
    return result;
}
