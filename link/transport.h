#pragma once
// The transports of the control bus. Each is a small table of operations; the
// transaction logic (time-outs, repeats, messages) is in SendTelegram only.
#include "link/telegram.h"

#include <QString>

namespace bus {

struct TransportOps {
    const char* name;
    // Makes the line ready: 0, or the result that ends the attempt (247, 248 ...).
    int (*connect)();
    // Drops input left over from an earlier, abandoned exchange.
    void (*flush)();
    // Puts the LEN + 3 request bytes on the line: 0 or a result.
    int (*send)(const Telegram& request);
    // Collects one answer: 0 (answer.received set), 241 or 244.
    int (*receive)(const Telegram& request, AnswerTelegram& answer);
    // Gives the line up (after failures and when the program closes it).
    void (*close)();
};

extern const TransportOps kSerialTransport;
extern const TransportOps kUsbTransport;
extern const TransportOps kModemTransport;

// The TCP session to a networked bus controller plugs in here. While none is
// set, a telegram that must go over TCP fails with 248.
void SetTcpTransport(const TransportOps* ops);
const TransportOps* TcpTransport();

// The transport a telegram takes now: the modem line while online, TCP when
// the project controls a bus controller over TCP/IP, the USB adapter when the
// interface name begins with U, else the serial port. Null for TCP while no
// session transport is set.
const TransportOps* ChooseTransport();

// Serial port state shared with the presence check and the unit overview.
QString SerialDevicePath(const char* interfaceName);
bool SerialPortOpen();
void CloseSerialPort();
// One tick of the unit overview's idle count: above 10 ticks without a
// telegram the baud rate goes back to 19200 and the port is closed.
void SerialIdleTick();
// The next serial answer wait is 800 ms (set before identifying a fast unit).
void SetFastFirstWait();

// Makes sure the chosen interface is there; tells the user when it is not.
int CheckInterfacePresent();

} // namespace bus
