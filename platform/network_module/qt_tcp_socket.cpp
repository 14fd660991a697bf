// The network module: the program's TCP sockets on Qt's, in a module of its
// own that the program loads with its first socket.
#include "platform/tcp_socket.h"

#include <QTcpSocket>

namespace platform {
namespace {

class QtTcpSocket : public TcpSocket {
public:
    QtTcpSocket() { socket_.setReadBufferSize(kDefaultReadLimit); }
    void ConnectToHost(const QString& host, quint16 port) override { socket_.connectToHost(host, port); }
    void Abort() override { socket_.abort(); }
    State CurrentState() const override {
        switch (socket_.state()) {
        case QAbstractSocket::ConnectedState:
            return State::Connected;
        case QAbstractSocket::UnconnectedState:
            return State::Unconnected;
        default:
            return State::Connecting;
        }
    }
    bool IsOpen() const override { return socket_.isOpen(); }
    qint64 BytesAvailable() const override { return socket_.bytesAvailable(); }
    qint64 Read(char* data, qint64 size) override { return socket_.read(data, size); }
    void SetReadLimit(qint64 bytes) override { socket_.setReadBufferSize(bytes); }
    qint64 Write(const char* data, qint64 size) override { return socket_.write(data, size); }
    bool Flush() override { return socket_.flush(); }
    bool WaitForReadyRead(int ms) override { return socket_.waitForReadyRead(ms); }
    int Error() const override { return int(socket_.error()); }
    void OnDisconnected(std::function<void()> handler) override {
        QObject::connect(&socket_, &QTcpSocket::disconnected, std::move(handler));
    }

private:
    QTcpSocket socket_;
};

} // namespace
} // namespace platform

// The module's one entry point: a new socket, owned by the caller.
extern "C" __attribute__((visibility("default"))) platform::TcpSocket* trimvo_new_tcp_socket() {
    return new platform::QtTcpSocket;
}
