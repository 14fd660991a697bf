#pragma once
// The control bus as a device hears it. A request is
//   55 AA LEN ADDR CMD HCHK [data... DCHK]
// (HCHK makes LEN+ADDR+CMD+HCHK sum to 0; with LEN >= 4 DCHK makes bytes
// LEN ... DCHK sum to 0), an answer is
//   AA 55 LEN ADDR CMD STATUS [data...] CHK
// (CHK makes bytes LEN ... CHK sum to 0).
#include <QByteArray>
#include <cstdint>
#include <optional>

namespace headend_sim {

struct Request {
    uint8_t address = 0;
    uint8_t command = 0;
    QByteArray data; // LEN - 4 bytes; empty for LEN 3 and LEN 4
    QByteArray raw;  // the whole telegram as it came
};

// The byte that makes `bytes` sum to 0 mod 256.
uint8_t Complement(const QByteArray& bytes);

// Cuts requests out of the byte stream. Bytes before 55 AA, telegrams with a
// wrong header checksum and telegrams with a wrong data checksum are dropped,
// as a device ignores what it cannot trust.
class RequestFramer {
public:
    void Feed(const QByteArray& bytes) { buffer_ += bytes; }
    std::optional<Request> Next();
    bool HasPartial() const { return !buffer_.isEmpty(); }
    void Clear() { buffer_.clear(); }

    // A device's receive buffer holds 200 bytes.
    static constexpr int kMaxLen = 197;

private:
    QByteArray buffer_;
};

// Answer with `data` after the status byte: LEN = data size + 4.
QByteArray BuildAnswer(uint8_t address, uint8_t command, uint8_t status, const QByteArray& data = {});

} // namespace headend_sim
