#pragma once
// A TCP connection as the program uses it: connect, read and write what has
// arrived, and hear of the peer closing. The sockets themselves live in the
// network module, loaded with the first socket, so that the network library and
// what it binds are not loaded at every start.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace platform {

class TcpSocket {
public:
    static constexpr qint64 kDefaultReadLimit = 64 * 1024;

    enum class State { Unconnected, Connecting, Connected };

    virtual ~TcpSocket() = default;
    virtual void ConnectToHost(const QString& host, quint16 port) = 0;
    // Drops the connection at once, with what waits to be sent.
    virtual void Abort() = 0;
    virtual State CurrentState() const = 0;
    virtual bool IsOpen() const = 0;
    virtual qint64 BytesAvailable() const = 0;
    virtual qint64 Read(char* data, qint64 size) = 0;
    // The most the socket takes in and holds unread; past it the socket reads
    // nothing more until some is read, and the system's buffers hold back
    // the peer. A new socket holds kDefaultReadLimit.
    virtual void SetReadLimit(qint64 bytes) = 0;
    virtual qint64 Write(const char* data, qint64 size) = 0;
    virtual bool Flush() = 0;
    virtual bool WaitForReadyRead(int ms) = 0;
    // The last error as the socket layer numbers it; -1 for none.
    virtual int Error() const = 0;
    // Called when the peer closes an established connection.
    virtual void OnDisconnected(std::function<void()> handler) = 0;
};

// A new socket. Without the network module it is one that never connects.
std::unique_ptr<TcpSocket> NewTcpSocket();

} // namespace platform
