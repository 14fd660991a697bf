#include "platform/tcp_socket.h"

#include "platform/modules.h"

namespace platform {
namespace {

// Stands in when the network module is missing: every connection fails.
class NoTcpSocket : public TcpSocket {
public:
    void ConnectToHost(const QString&, quint16) override {}
    void Abort() override {}
    State CurrentState() const override { return State::Unconnected; }
    bool IsOpen() const override { return false; }
    qint64 BytesAvailable() const override { return 0; }
    qint64 Read(char*, qint64) override { return -1; }
    void SetReadLimit(qint64) override {}
    qint64 Write(const char*, qint64) override { return -1; }
    bool Flush() override { return false; }
    bool WaitForReadyRead(int) override { return false; }
    int Error() const override { return -1; }
    void OnDisconnected(std::function<void()>) override {}
};

} // namespace

std::unique_ptr<TcpSocket> NewTcpSocket() {
    using Entry = TcpSocket* (*)();
    static const auto entry =
        reinterpret_cast<Entry>(ModuleEntry(TRIMVO_NETWORK_MODULE, "trimvo_new_tcp_socket"));
    if (TcpSocket* socket = entry ? entry() : nullptr) return std::unique_ptr<TcpSocket>(socket);
    return std::make_unique<NoTcpSocket>();
}

} // namespace platform
