#pragma once
// The simulated head-end on one file descriptor (a pseudo-terminal's master
// side or a real tty): bytes read from it go to the modem, when there is one,
// or straight onto the bus; answers are written back. Event-driven with
// QSocketNotifier, so it runs on whatever thread owns it without blocking.
#include "tools/headend-sim/bus.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/modem.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace headend_sim {

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(HeadEndDescription description, QObject* parent = nullptr);
    ~Simulator() override;

    // Serves `fd` (made non-blocking; closed with the simulator).
    void Serve(int fd);

    Bus& bus() { return bus_; }
    HayesModem* modem() { return modem_.get(); } // null without a modem line

private:
    void OnReadable();
    void Write(const QByteArray& bytes);
    void Flush();

    Bus bus_;
    std::unique_ptr<HayesModem> modem_;
    int fd_ = -1;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray outgoing_;
};

// A pseudo-terminal whose slave side is kept open here, so that the master
// never reads end-of-file while no client has it open. The slave is raw.
struct Pty {
    int master = -1;
    int slave = -1;
    QString slavePath;
};
std::optional<Pty> OpenPty(QString* error);
// Opens a tty for serving, raw at 19200 baud.
int OpenTty(const QString& path, QString* error);
// Raw mode without echo, 8N1 at 19200 baud (the bus's speed).
bool MakeRaw(int fd);

} // namespace headend_sim
