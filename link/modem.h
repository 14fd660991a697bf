#pragma once
// The modem on a COM port of the PC: Hayes commands before and after the
// online connection to a remote bus controller. While the connection is up,
// telegrams travel over the same open port (the modem transport).
#include <QByteArray>
#include <functional>

class QSerialPort;

namespace bus {

// The owner window's call button: reset before each wait, polled while
// waiting; pushed means cancel.
struct ModemCallButton {
    std::function<void()> reset;
    std::function<bool()> pushed;
};

enum ModemCommand : int {
    kModemAt = 0,
    kModemAutoAnswer = 1,
    kModemIgnoreDtr = 2,
    kModemResultCodesOn = 3,
    kModemResultCodesOff = 4,
    kModemExtendedResults = 5,
    kModemStoreProfile = 6,
    kModemEchoOn = 7,
    kModemDial = 16,
    kModemEscape = 17,
    kModemHangUp = 18,
    kModemFactoryDefaults = 19,
    kModemRawCommand = 20,
    kModemOnline = 21,
};

// Longest answer kept from the modem; the rest of a flood is dropped.
inline constexpr int kModemAnswerMax = 256;
// The connect message fits the call-number field it is returned in.
inline constexpr int kConnectTextMax = 20;

// Opens the modem port on first use, writes the command and collects the
// answer: 0 done, 245 no answer in time, cancelled, or port not usable.
int ExchangeModemCommand(const ModemCallButton* owner, const char* portName, const QByteArray& command,
                         QByteArray& answer, bool answerExpected);

// One command by its code with the failure dialogue: 0, 245 or 246. For the
// dial command `text` holds the call number on entry and the modem's connect
// message on return; for the raw command it is the command to send.
int SendModemCommand(const ModemCallButton* owner, int code, QByteArray& text);

// Escape and hang-up with their boxes: 1 ended, 0 failed.
int TerminateModemConnection(const ModemCallButton* owner);

// The open modem port, or null.
QSerialPort* ModemPort();
void CloseModemPort();

// True when every character may follow "atdt": digits, * # + , W P T, blanks.
bool IsDialString(const QByteArray& number);

} // namespace bus
