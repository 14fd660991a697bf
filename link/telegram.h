#pragma once
// The control-bus telegram: building a request from an internal command, the
// project record and the caller's data, checking an answer's frame and
// checksum, and storing what an answer carries.
#include "project/record_bytes.h"

#include <cstdint>
#include <vector>

namespace bus {

// Request and answer are built and received in buffers of this size.
inline constexpr int kTelegramBuffer = 200;
// No answer is taken longer than this, whatever its LEN byte says.
inline constexpr int kMaxAnswerLen = 147;
// The caller's block for 0x04/0x05 answers and the sub-command frame of 0xE7.
inline constexpr int kTransferBlock = 150;
inline constexpr int kSubFrameSize = 152;

inline constexpr uint8_t kBusControllerAddress = 242;

// The result of one transaction. 0 is success; every caller stops its
// sequence on anything else.
enum TransportResult : int {
    kResultOk = 0,
    kResultInterfaceFailed = 1, // no interface, or No on the checksum box
    kResultCancelled = 2,       // Cancel in single-step mode
    kResultNoCard = 144,        // read or identify an empty slot
    kResultNoReply = 241,
    kResultDeviceOff = 242, // the answer is the request itself
    kResultInvalidData = 243,
    kResultFragmentary = 244,
    kResultModemNoAnswer = 245,
    kResultModemError = 246,
    kResultComPortError = 247,
    kResultNoConnection = 248,
    // Bus-controller session (TCP transport)
    kResultLoginCancelled = 257,
    kResultLoginTimeout = 258,
    // A file transfer whose answers cannot be trusted (short, out of step, or
    // the file not there at its size afterwards): reported as the time-out.
    kResultTransferDamaged = kResultLoginTimeout,
    kResultLoginRefused = 259,
    kResultUpdatesActive = 260,
    kResultLoginDeclined = 261,
    kResultVersionMismatch = 264,
    kResultReplacementsActive = 265,
};

struct Telegram {
    uint8_t bytes[kTelegramBuffer];
    int Length() const { return bytes[2] + 3; }
    uint8_t Command() const { return bytes[4]; }
};

struct AnswerTelegram {
    uint8_t bytes[kTelegramBuffer];
    int received = 0; // bytes the transport put into the buffer
    int Len() const { return bytes[2]; }
    uint8_t Status() const { return bytes[5]; }
};

// The wire command byte of an internal command.
uint8_t WireCommand(uint8_t command);

// Builds the request into `t` (cleared first). `data` may be null for
// commands that take none. False when the arguments cannot make a telegram
// (unit, index or caller length out of range); nothing is sent then.
bool BuildRequest(Telegram& t, uint8_t command, int unit, int slot, const uint8_t* data, uint8_t address);

// Answer time-out of the serial, USB and modem transports, in milliseconds.
int AnswerTimeoutMs(uint8_t wireCommand, bool quiet);

// The frame of an answer: 0 when it is a well-formed answer of LEN + 3 bytes,
// 242 when it is the request itself, 243 when it does not begin AA 55 or its
// LEN is out of range, 244 when fewer than LEN + 3 bytes were received, 241
// when it is the answer of another device or to another command.
int CheckAnswerFrame(const Telegram& request, const AnswerTelegram& answer);

// True when an answer from `address` to `command` belongs to the request:
// the same command, from the address asked (a request to address 0 reaches a
// lone device, which answers from its own address).
bool AnswerFitsRequest(const Telegram& request, uint8_t address, uint8_t command);

// True when bytes 2 ... LEN+2 of the answer sum to 0 mod 256.
bool AnswerChecksumOk(const AnswerTelegram& answer);

// True for the 0xE7 reply that means "card busy" (bytes 7, 8 = 1, 0xFF).
bool IsSubCommandBusy(uint8_t command, const AnswerTelegram& answer);

// 243 when an answer with STATUS 0 carries counts or indexes that do not fit
// the command (the answer is not stored then), else 0.
int CheckAnswerData(uint8_t command, int unit, int slot, const uint8_t* data, const AnswerTelegram& answer);

// Stores the data of an answer with STATUS 0: into the project record or
// into `data` (which may be null; the data are dropped then). Returns 0, 144
// (no card), or 243 when the answer's own counts or indexes do not fit.
int StoreAnswer(uint8_t command, int unit, int slot, uint8_t* data, const AnswerTelegram& answer);

// The bytes of the card record that a record read (0x00) of the card of
// `unit` / `slot` writes, by its type (the layout the read stores and notes
// by); the others it keeps.
std::vector<project::RecordBytes> CardImageBytes(int unit, int slot);

// True when the command's data bytes are secret (identification code, SIM PIN)
// and must not be shown or written in clear.
bool CarriesSecret(uint8_t command);

} // namespace bus
