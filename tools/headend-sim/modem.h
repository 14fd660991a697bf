#pragma once
// A Hayes modem between the PC's line and the bus. In command mode it echoes
// and answers AT commands; after a dial it is online and passes every byte
// through to the bus until "+++" framed by the guard time brings it back.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace headend_sim {

struct ModemSettings {
    QByteArray number;  // the only number that answers; empty = every number
    int guardMs = 1000; // silence needed before and after "+++"
    bool silent = false;
    bool busy = false; // the remote line is engaged: every dial answers BUSY
    int delayMs = 0;   // result codes leave this much later
};

class HayesModem : public QObject {
    Q_OBJECT
public:
    explicit HayesModem(const ModemSettings& settings, QObject* parent = nullptr);

    void FromLine(const QByteArray& bytes); // bytes the PC sent
    void FromBus(const QByteArray& bytes);  // answers from the head-end

    bool Connected() const { return connected_; }
    // The remote side hangs up: the carrier is lost and the PC hears NO CARRIER.
    void DropCall();
    bool Online() const { return online_; }
    ModemSettings settings;

    std::function<void(const QByteArray&)> toLine;
    std::function<void(const QByteArray&)> toBus;

private:
    void CommandByte(char c);
    void Execute(const QByteArray& line);
    void Result(const QByteArray& text);
    void OnGuardTimeout();
    void PassToBus(const QByteArray& bytes);

    bool echo_ = true;
    bool quiet_ = false;
    bool connected_ = false;
    bool online_ = false;
    QByteArray line_;
    int pluses_ = 0; // escape characters held back while online
    QElapsedTimer lastOnlineByte_;
    QTimer guard_; // a child, so that it moves with the modem to another thread
};

} // namespace headend_sim
