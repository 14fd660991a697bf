#pragma once
// The control bus: cuts requests out of the bytes on the line, hands each to
// the device at its address and puts the answer (or the fault the device is
// switched to) back on the line.
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/telegram.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace headend_sim {

class Bus : public QObject {
    Q_OBJECT
public:
    explicit Bus(QObject* parent = nullptr);
    ~Bus() override;

    void Add(std::unique_ptr<Device> device);
    const std::vector<std::unique_ptr<Device>>& Devices() const { return devices_; }
    // The device at `address` (the first, should two share it), or null.
    Device* At(uint8_t address) const;
    BaseUnit* UnitAt(uint8_t address) const { return dynamic_cast<BaseUnit*>(At(address)); }
    Splitter* SplitterAt(uint8_t address) const { return dynamic_cast<Splitter*>(At(address)); }
    BusController* Controller() const { return dynamic_cast<BusController*>(At(BusController::kAddress)); }

    // Bytes from the line.
    void Receive(const QByteArray& bytes);
    // The request telegrams received, in order (the last kKeptRequests).
    const QList<QByteArray>& Received() const { return received_; }
    void ClearReceived() { received_.clear(); }

    // Where answers go, and where the bus reports what it did (may be empty).
    std::function<void(const QByteArray&)> transmit;
    std::function<void(const QString&)> log;

    // A request whose bytes stop for this long is abandoned.
    static constexpr int kInterByteGapMs = 200;
    static constexpr int kKeptRequests = 1000;

private:
    void Dispatch(const Request& request);
    bool SameAnswer(const std::vector<Device*>& addressed, const Request& request);
    void Send(const QByteArray& bytes, int delayMs);
    void Log(const QString& text) const;

    std::vector<std::unique_ptr<Device>> devices_;
    RequestFramer framer_;
    QElapsedTimer lastByte_;
    QList<QByteArray> received_;
};

QString Hex(const QByteArray& bytes);

} // namespace headend_sim
