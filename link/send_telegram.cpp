// The transaction: build, choose a transport, exchange, repeat, ask, check,
// store. The transports know nothing of repeats and messages.
#include "link/send_telegram.h"

#include "link/bus_trace.h"
#include "link/transport.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/event_level.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/exchange_journal.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace bus {

using project::Card;
using project::Header;

namespace {

// Null until a transport is installed. A project controlled over TCP/IP then gets no transport,
// and exchange reports that as no connection.
const TransportOps* tcpTransport = nullptr;

// A flow that takes refusals as its answer; a user's run, and the Cancel
// that ended it (0: none).
platform::FlowState refusalTakenAsAnswer;
platform::FlowState userRun;
platform::FlowState userRunCancel;

// Texts built for a box are kept within the box buffer of the system.
constexpr int kBoxTextMax = 499;
// Trace lines stop at this telegram byte.
constexpr int kTraceLastByte = 149;

// Both bounds belong to the range.
bool in(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

// Codes above kResultNoConnection come from the session, which has already told the user, so
// exchange returns them without a repeat or another box.
bool isSessionResult(int r) {
    return r > kResultNoConnection;
}

// Cards that report busy while they work and are asked again.
bool repeatsBusy(uint8_t type) {
    return type == 0x5B || type == 0x5C || in(type, 0x68, 0x6C) || type == 0x6E || type == 0x6F ||
           type == 0x76 || type == 0x81 || in(type, 0x95, 0x9C) || in(type, 0xC0, 0xC4) ||
           in(type, 0xD1, 0xDB) || in(type, 0xDE, 0xE7) || type == 0xF4 || in(type, 0xF7, 0xFC);
}

// Each type here is also in repeatsBusy, but not the other way round: 0xF7 is repeated when busy,
// yet not on status 4.
bool repeatsStatus4(uint8_t type) {
    return type == 0x6E || type == 0x6F || in(type, 0x95, 0x9C) || in(type, 0xC0, 0xC4) ||
           in(type, 0xF8, 0xFC);
}

// These types wait two seconds longer per busy repeat and get a fresh set of attempts when the
// user chooses to retry after a link failure.
bool slowCard(uint8_t type) {
    return type == 0x76 || type == 0xF4 || type == 0xF7;
}

// Asked only once the answer has been stored successfully. For 0xE7 the command alone says too
// little, so the sub-command in byte 8 decides.
bool changesDeviceParameters(uint8_t command, const Telegram& request) {
    if (command == 0x03 || command == 0x51 || command == 0x53) return true;
    if (command != 0xE7) return false;
    switch (request.bytes[8]) { // the sub-command
    case 0x02:
    case 0x0A:
    case 0x0D:
    case 0x82:
    case 0x8A:
    case 0x8D:
    case 0xA5:
        return true;
    default:
        return false;
    }
}

QString formatTelegram(const char* head, const uint8_t* b, bool padded, bool mask) {
    std::string line = head;
    line += platform::FormatC(padded ? "%2X-%2X-%.2X" : "%X-%X-%.2X", b[0], b[1], b[2]);
    // Byte 2 counts the bytes that follow it, apart from the last one: with 4 there, printing runs
    // to index 6. Masking starts at index 6, so the leading bytes of a secret telegram stay
    // readable.
    const int last = std::min(b[2] + 2, kTraceLastByte);
    for (int i = 3; i <= last; ++i)
        line += (mask && i >= 6) ? std::string("-**") : platform::FormatC("-%.2X", b[i]);
    return QString::fromStdString(line);
}

// Commands about one card of a unit: their first data byte is the slot.
bool isCardCommand(uint8_t command) {
    switch (command) {
    case 0x00:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x93:
    case 0x94:
    case 0xA0:
    case 0xE6:
    case 0xE7:
    case 0xE8:
    case 0xEA:
        return true;
    default:
        return false;
    }
}

// Both ends belong to the range, so there are 20 splitter addresses.
bool isSplitterAddress(uint8_t address) {
    return address >= 31 && address <= 50;
}

// The refusal's box: what refused which command, and the code.
void tellRefusal(uint8_t command, int unit, int slot, uint8_t address, const Telegram& request, int status) {
    if (project::quietMode || refusalTakenAsAnswer) return;
    // The command byte actually sent can differ from the internal number, and the box shows the
    // sent one. The branches below still test the internal number.
    const uint8_t wire = request.Command();
    std::string text;
    std::string title;
    // The address is tested before the command, so a refusal by the controller or a splitter is
    // not blamed on a card, even when the command number is also a card command.
    if (address == kBusControllerAddress) {
        text = platform::FormatC("The buscontroller refused the command 0x%.2X!\n\nError code: 0x%.2X", wire,
                                 status);
        title = "Buscontroller";
    } else if (isSplitterAddress(address)) {
        text = platform::FormatC("The SAT IF Splitter refused the command 0x%.2X!\n\nError code: 0x%.2X",
                                 wire, status);
        // Stays -1 when no configured splitter has this address; the title then names the bus
        // address instead of a position.
        int index = -1;
        for (int i = 0; i < project::kMaxSplitters && index < 0; ++i)
            if (project::g_project.splitters[i].busAddress == address) index = i;
        title = index >= 0 ? platform::FormatC("%d. SAT IF Splitter", index + 1)
                           : platform::FormatC("SAT IF Splitter (bus address %d)", address);
    } else if (command == 0xE7) {
        text = platform::FormatC("The card refused the sub-command 0x%.2X!\n\nError code: 0x%.2X",
                                 request.bytes[8], status);
        title = platform::FormatC("%d. Base-unit - %d. Plug-In Card", unit + 1, slot + 1);
    } else if (isCardCommand(command)) {
        text = platform::FormatC("The card refused the command 0x%.2X!\n\nError code: 0x%.2X", wire, status);
        title = platform::FormatC("%d. Base-unit - %d. Plug-In Card", unit + 1, slot + 1);
    } else {
        text = platform::FormatC("The base-unit refused the command 0x%.2X!\n\nError code: 0x%.2X", wire,
                                 status);
        title = platform::FormatC("%d. Base-unit", unit + 1);
    }
    platform::MessageBox(QString::fromStdString(text), QString::fromStdString(title),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// A Cancel of the user ends the run it falls in.
int noteUserCancel(int result) {
    // Only the first Cancel of a run is kept, and none outside a run. The result passes through
    // unchanged, so callers can return it directly.
    if (userRun && IsUserCancel(result) && userRunCancel == 0) userRunCancel = result;
    return result;
}

int ask(const QString& text, const QString& title, unsigned buttons) {
    return platform::MessageBox(text.left(kBoxTextMax), title, buttons | platform::MB_ICONQUESTION);
}

} // namespace

// Keeps the pointer, not a copy, so the operations must outlive their use here.
void SetTcpTransport(const TransportOps* ops) {
    tcpTransport = ops;
}
const TransportOps* TcpTransport() {
    return tcpTransport;
}

// The modem takes precedence over TCP/IP, and TCP/IP over the local interface. Only the TCP/IP
// branch can return null, which the caller must handle. An interface name starting with 'U'
// selects USB, any other name serial.
const TransportOps* ChooseTransport() {
    if (project::modemOnline) return &kModemTransport;
    if (Header().controlByTcpIp == 1 && Header().busControllerPresent == 1) return tcpTransport;
    return project::interfaceName[0] == 'U' ? &kUsbTransport : &kSerialTransport;
}

// Data are masked only when the caller wants it and the command carries a secret.
QString TraceLine(const char* prefix, const uint8_t* bytes, uint8_t command, bool maskSecret) {
    return formatTelegram(prefix, bytes, false, maskSecret && CarriesSecret(command));
}

QString ResultMessage(int result, uint8_t command) {
    switch (result) {
    // Only commands 0x90 to 0x92 have a text of their own here. For others the text stays empty,
    // and exchange fills in one that names the bus address.
    case kResultNoReply:
        if (command >= 0x90 && command <= 0x92)
            return QStringLiteral(
                "The buscontroller does not reply!\n\nPlease check the connections!\n\nRetry?");
        return QString();
    case kResultDeviceOff:
        return QStringLiteral("The device is switched 'OFF'!\n\nRetry?");
    case kResultInvalidData:
        return QStringLiteral("The received data are invalid!\n\nRetry?");
    case kResultFragmentary:
        return QStringLiteral("The received data are fragmentary!\n\nRetry?");
    case kResultComPortError:
        return QStringLiteral("COM-Port Error!\nPlease check the setup of the COM-Port!\n\nRetry?");
    case kResultNoConnection:
        return QStringLiteral("No connection to (%1)!\n\nRetry?")
            .arg(platform::FieldText(Header().controllerIp));
    default:
        return QString();
    }
}

namespace {

// Builds the request once, then loops: one pass sends it, judges the answer, and either returns or
// goes round again. Link failures, checksum, status and storing are judged in that order, so a
// later stage can rely on the earlier ones having passed. `heldBack` is set only when the user
// declines the telegram in single-step mode.
int exchange(int commandArg, int unit, int slot, uint8_t* data, uint8_t address, bool& heldBack) {
    const uint8_t command = uint8_t(commandArg);
    // A run the user cancelled sends nothing more.
    if (userRun && userRunCancel != 0) return userRunCancel;
    project::lastBusActivityTick = platform::TickCount();
    Telegram request;
    AnswerTelegram answer;
    std::memset(answer.bytes, 0, sizeof answer.bytes);
    // A request that can't be built ends here, before anything goes out.
    if (!BuildRequest(request, command, unit, slot, data, address)) return kResultInterfaceFailed;
    const bool secret = CarriesSecret(command);
    // One counter serves link failures, busy answers and status 4 alike, so repeats spent on one
    // leave fewer for the others.
    int retry = 1;
    // Set when the user asks to repeat a telegram from the result box, so the next pass sends it
    // without asking for permission again.
    bool skipFirstBox = false;

    for (;;) {
        project::modemIdleWatch = 0;
        project::traceChanged = 1;
        // Cleared for each pass so that nothing of an earlier attempt passes for a new answer. A
        // zero in byte 2 later stands for "no answer".
        std::memset(answer.bytes, 0, sizeof answer.bytes);
        answer.received = 0;
        // The card the command concerns decides how long it is asked when busy.
        const uint8_t cardType = slot < project::kSlotsPerUnit ? Card(unit, slot).cardType : 0;

        if (project::singleStep && !skipFirstBox) {
            const int choice = ask(formatTelegram("--> ", request.bytes, false, secret),
                                   QStringLiteral("Funktion ausführen?"), platform::MB_YESNOCANCEL);
            if (choice == platform::IDCANCEL) return noteUserCancel(kResultCancelled);
            // No counts as success although nothing was sent and `data` was not filled; only
            // heldBack tells the caller the difference.
            if (choice == platform::IDNO) {
                heldBack = true;
                return kResultOk;
            }
        }
        skipFirstBox = false;

        int r;
        bool sent = false;
        const TransportOps* ops = nullptr;
        // The local interface is checked only when neither modem nor TCP/IP will carry the
        // telegram. The condition mirrors ChooseTransport, so the two must be changed together.
        if (!project::modemOnline && !(Header().controlByTcpIp == 1 && Header().busControllerPresent == 1) &&
            !project::interfaceChecked && !CheckInterfacePresent())
            return kResultInterfaceFailed;
        // Chosen anew in each pass, because the connection settings can change while a wait or a
        // box lets events run.
        ops = ChooseTransport();
        if (!ops) {
            r = kResultNoConnection; // no session to the bus controller
        } else {
            // Each step runs only if connecting and sending went well. The flush has to come
            // before sending; afterwards it could discard the answer.
            r = ops->connect();
            if (r == kResultOk) {
                ops->flush();
                r = ops->send(request);
                // Separates a telegram that went out unanswered from one that never went out,
                // which the single-step box shows differently.
                sent = r == kResultOk;
                if (sent) r = ops->receive(request, answer);
            }
            if (r == kResultOk) r = CheckAnswerFrame(request, answer);
        }
        // Login and session failures were reported by the session itself.
        if (ops && ops == tcpTransport && isSessionResult(r)) return noteUserCancel(r);

        if (project::singleStep) {
            QString text = formatTelegram("--> ", request.bytes, true, secret) + QStringLiteral("\n\n");
            if (sent && answer.bytes[2] == 0)
                text += QStringLiteral("<-- Keine Antwort vom Gerät!");
            else
                text += formatTelegram("<-- ", answer.bytes, true, secret);
            // Repeating from here leaves the retry counter alone and skips the trace below, so
            // such a pass isn't logged.
            if (ask(text, QStringLiteral("Funktion wiederholen?"), platform::MB_YESNO) == platform::IDYES) {
                skipFirstBox = true;
                continue;
            }
        }

        if (project::traceEnabled) {
            const QString requestLine = formatTelegram("-> ", request.bytes, false, secret);
            const QString answerLine = answer.bytes[2] == 0
                                           ? QStringLiteral("<- No answer from device!")
                                           : formatTelegram("<- ", answer.bytes, false, secret);
            BusTrace::Instance().Append(requestLine, answerLine);
            WriteDebugFile(requestLine, answerLine);
        }

        // The busy form is a done answer; a refusal stays a refusal.
        const bool busyForm = r == kResultOk && answer.Status() == 0 && IsSubCommandBusy(command, answer);
        // The contents are checked only for a finished answer with a good checksum. Without that
        // condition a refusal or a damaged telegram would be reported as invalid data.
        if (r == kResultOk && AnswerChecksumOk(answer) && answer.Status() == 0 && !busyForm)
            r = CheckAnswerData(command, unit, slot, data, answer);

        if (r > 0) {
            // Three attempts in all, with 1.2 seconds after the first failure and 0.5 after the
            // second. A missing connection isn't repeated by itself but goes straight to the
            // question.
            if (retry < 3 && r != kResultNoConnection) {
                WaitInterruptible(500);
                if (retry == 1) WaitInterruptible(700);
                ++retry;
                continue;
            }
            // In quiet mode the automatic repeats still run, but the failure is returned without a
            // question.
            if (project::quietMode) return r;
            QString text = ResultMessage(r, command);
            if (r == kResultNoReply && text.isEmpty())
                text = QString::fromStdString(platform::FormatC(
                    "Device with bus address %d does not reply!\n\nPlease check the connections\nand the bus "
                    "addresses.\n\nRetry?",
                    address));
            if (ask(text, QStringLiteral("Interface Error!"), platform::MB_YESNO) != platform::IDYES)
                return r;
            // Without this reset the counter stays at 3 and each Yes buys a single attempt. From
            // 0, a slow card gets four before the next question.
            if (slowCard(cardType)) retry = 0;
            continue;
        }

        // Reached only when the transport reported no failure. A bad checksum isn't repeated
        // automatically; the user decides each time.
        if (!AnswerChecksumOk(answer)) {
            if (ask(QStringLiteral("Checksum Error!\n\nRetry?"), QStringLiteral("Communication Error!"),
                    platform::MB_YESNO) != platform::IDYES)
                return kResultInterfaceFailed;
            continue;
        }

        // A busy sub-command arrives with status 0, so it is turned into status 2 to take the busy
        // path below instead of being stored.
        const uint8_t status = busyForm ? 2 : answer.Status();
        if (status == 0) {
            // The only place where an answer is stored, after all checks have passed. A failure to
            // store is returned as it is, without a repeat.
            const int stored = StoreAnswer(command, unit, slot, data, answer);
            if (stored == kResultOk && changesDeviceParameters(command, request))
                project::deviceParametersChanged = 1;
            return stored;
        }
        // Lets a flow do its own waiting: statuses 1 to 128 come back at once, without pauses or a
        // question.
        if (project::busyPassThrough && !RefusedOrFailed(status)) return status;
        if (RefusedOrFailed(status)) {
            // An empty slot is returned silently; other refusals are told first.
            if (status != kResultNoCard) tellRefusal(command, unit, slot, address, request, status);
            return status;
        }
        // Starting from 1, this allows four repeats, one second apart or three for slow cards. A
        // slot index outside the unit yields card type 0, which is in none of the lists and so
        // isn't repeated.
        if ((status == 2 || status == 3) && retry < 5 && repeatsBusy(cardType)) {
            ++retry;
            WaitInterruptible(1000);
            if (slowCard(cardType)) WaitInterruptible(2000);
            continue;
        }
        // Up to nine repeats at 1.5 seconds, about 13.5 seconds of waiting, if no earlier repeat
        // has used up the counter.
        if (status == 4 && retry < 10 && repeatsStatus4(cardType)) {
            ++retry;
            WaitInterruptible(1500);
            continue;
        }
        // Reached by statuses that aren't repeated and by cards whose repeats are used up. Yes
        // leaves the counter as it is, so an exhausted card gets one more attempt per answer.
        const QString title =
            QString::fromStdString(platform::FormatC("Communication error! (0x%.2X)", status));
        if (ask(QStringLiteral(
                    "Error during data communication!\n\nRetry?\n\n\n\nIf the error occurs repeatedly, "
                    "please check if the software\nversions of the connected devices are up-to-date!"),
                title, platform::MB_YESNO) != platform::IDYES)
            return status;
    }
}

} // namespace

int SendTelegram(int command, int unit, int slot, uint8_t* data, uint8_t address) {
    // Kept local because a timer may send its own telegram during the exchange and overwrite the
    // shared flag.
    bool heldBack = false;
    const int result = exchange(command, unit, slot, data, address, heldBack);
    // Told once the exchange is over: the telegrams of a timer that ran in
    // its waits and boxes came before it.
    project::telegramHeldBack = heldBack;
    return result;
}

RefusalIsAnswer::RefusalIsAnswer() : FlowScope(refusalTakenAsAnswer, 1) {}

// Tests for exactly two codes; No in a single-step box is not among them.
bool IsUserCancel(int result) {
    return result == kResultCancelled || result == kResultLoginCancelled;
}

// An inner run leaves both scopes empty, so its end can't clear the flags of the outer one. The
// outermost run starts with no Cancel noted.
UserRun::UserRun() {
    // A run inside a run is part of it.
    if (userRun) return;
    running_.emplace(userRun, 1);
    cancel_.emplace(userRunCancel, 0);
}

// Reads the shared state, so an inner run also sees a Cancel that came before it began.
bool UserRun::Cancelled() const {
    return userRunCancel != 0;
}

// Results other than a user's Cancel are ignored, so any result may be handed in.
void UserRun::Note(int result) {
    noteUserCancel(result);
}

// Held back as the first telegram gives 0; held back after three have gone out gives 1.
int HeldBackTransferResult(int telegramsBefore) {
    return telegramsBefore == 0 ? 0 : 1;
}

QString CancelledRunLine() {
    return QStringLiteral("Cancelled by the user!");
}

void WaitInterruptible(int ms) {
    platform::PumpEvents(ms, [] { return platform::IsKeyHeld(platform::HeldKey::A); });
}

// Null gives an empty string.
QString AnsiToWide(const char* text) {
    return text ? platform::FromCp1252(text) : QString();
}

// The text is cut before the conversion, so the limit counts characters of the QString.
QByteArray WideToAnsi(const QString& text) {
    return platform::ToCp1252(text.left(259));
}

// 0x1234 becomes 1234. The nibbles aren't checked for being decimal: 0x00A0 gives 100.
int BcdWordToInt(uint16_t word) {
    return ((word >> 12) & 0xF) * 1000 + ((word >> 8) & 0xF) * 100 + ((word >> 4) & 0xF) * 10 + (word & 0xF);
}

} // namespace bus
