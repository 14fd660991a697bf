// The Hayes command exchange and the modem transport against a modem scripted
// on a pseudo-terminal.
#include "tests/link/link_fixture.h"

#include "link/bus_trace.h"
#include "link/modem.h"
#include "link/send_telegram.h"
#include "platform/clock.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstring>

using link_test::Answer;
using link_test::Bytes;
using link_test::PtyDevice;
using testing_support::ScriptedMessageBoxes;

namespace {

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A modem that echoes each command and answers by a table.
Bytes HayesModem(const Bytes& command) {
    const std::string c(command.begin(), command.end());
    if (c == "+++") return {};
    std::string reply = c; // echo
    if (c.rfind("atdt", 0) == 0)
        reply += "\r\nCONNECT 9600\r\n";
    else
        reply += "\r\nOK\r\n";
    return Text(reply);
}

class ModemTest : public link_test::LinkTest {
protected:
    void UseModem(PtyDevice& modem) {
        modem.LinkAs(programDir_.path(), QStringLiteral("COM2"));
        std::strcpy(project::modemPortName, "COM2");
    }
};

TEST_F(ModemTest, DialReturnsTheConnectMessage) {
    PtyDevice modem(HayesModem, true);
    UseModem(modem);
    QByteArray text = "0301234567";
    EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemDial, text), 0);
    EXPECT_EQ(text, "CONNECT 9600");
    ASSERT_EQ(modem.RequestCount(), 1);
    EXPECT_EQ(modem.Requests()[0], Text("atdt0301234567\r\n"));
}

TEST_F(ModemTest, DiallingReportKeepsWaitingForTheConnect) {
    PtyDevice modem([](const Bytes& c) { return Text(std::string(c.begin(), c.end()) + "\r\nRINGING\r\n"); },
                    true);
    UseModem(modem);
    // The call button is polled while the program waits. The connect comes
    // once the report has reached the port and been read from it: the program
    // waits again after the report, however long its settling pause took.
    bool reportCame = false;
    bool connectSent = false;
    const bus::ModemCallButton button{{}, [&] {
                                          if (bus::ModemPort()->bytesAvailable() > 0) {
                                              reportCame = true;
                                          } else if (reportCame && !connectSent) {
                                              connectSent = true;
                                              modem.Send(
                                                  Text("\r\nCONNECT 19200/ARQ/V.42 and much more text\r\n"));
                                          }
                                          return false;
                                      }};
    QByteArray text = "12";
    EXPECT_EQ(bus::SendModemCommand(&button, bus::kModemDial, text), 0);
    EXPECT_TRUE(connectSent);
    EXPECT_EQ(text, "CONNECT 19200/ARQ/V."); // cut to the call-number field
}

// Each dialling report once started the 20 s wait afresh: a modem that kept
// reporting held the dial open for ever. Here the modem reports again each
// time the program has read a report and waits anew; every round holds a
// settling pause, so the one deadline allows only a few rounds, however fast
// or slow the machine.
TEST_F(ModemTest, RepeatedDiallingReportsEndAtOneDeadline) {
    platform::SetWaitScale(0.005); // the dial's 47 s and 20 s become about 0.3 s
    PtyDevice modem([](const Bytes& c) { return Text(std::string(c.begin(), c.end()) + "\r\nRINGING\r\n"); },
                    true);
    UseModem(modem);
    constexpr int kReports = 300; // about 5 s of settling pauses
    int reports = 0;
    bool reportWaiting = false;
    const bus::ModemCallButton button{{}, [&] {
                                          if (bus::ModemPort()->bytesAvailable() > 0) {
                                              reportWaiting = true;
                                          } else if (reportWaiting && reports < kReports) {
                                              reportWaiting = false;
                                              ++reports;
                                              modem.Send(Text("\r\nRINGING\r\n"));
                                          }
                                          return false;
                                      }};
    ScriptedMessageBoxes boxes;
    boxes.Expect("The modem does not answer!", platform::IDNO, "Modem Error!");
    QByteArray text = "12";
    EXPECT_EQ(bus::SendModemCommand(&button, bus::kModemDial, text), bus::kResultModemNoAnswer);
    boxes.Verify();
    EXPECT_GT(reports, 0);
    EXPECT_LT(reports, kReports);
}

TEST_F(ModemTest, CallNumberWithCommandCharactersIsRefused) {
    PtyDevice modem(HayesModem, true);
    UseModem(modem);
    ScriptedMessageBoxes boxes;
    boxes.Expect("(246) Execution Error!", platform::IDOK, "Error!");
    QByteArray text = "123;&f\r";
    EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemDial, text), bus::kResultModemError);
    boxes.Verify();
    EXPECT_EQ(modem.RequestCount(), 0);
}

TEST_F(ModemTest, HangUpSendsEscapeWithoutCrLfThenAth) {
    PtyDevice modem(HayesModem, true);
    UseModem(modem);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The Online connection was terminated successful!", platform::IDOK, "Information!");
    EXPECT_EQ(bus::TerminateModemConnection(nullptr), 1);
    boxes.Verify();
    const auto requests = modem.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], Text("+++"));
    EXPECT_EQ(requests[1], Text("ath\r\n"));
}

TEST_F(ModemTest, FailuresAskAndEndInTheirCodes) {
    {
        PtyDevice silent([](const Bytes&) { return Bytes{}; }, true);
        UseModem(silent);
        ScriptedMessageBoxes boxes;
        boxes.Expect("The modem does not answer!\n\nPlease check the connections!\n\nRetry?", platform::IDYES,
                     "Modem Error!");
        boxes.Expect("The modem does not answer!", platform::IDNO, "Modem Error!");
        QByteArray none;
        EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemFactoryDefaults, none),
                  bus::kResultModemNoAnswer);
        boxes.Verify();
        EXPECT_EQ(silent.RequestCount(), 2);
        bus::CloseModemPort();
    }
    {
        PtyDevice refusing(
            [](const Bytes& c) { return Text(std::string(c.begin(), c.end()) + "\r\nERROR\r\n"); }, true);
        UseModem(refusing);
        ScriptedMessageBoxes boxes;
        boxes.Expect("(246) Execution Error!\n\n Retry?", platform::IDNO, "Error!");
        QByteArray none;
        EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemHangUp, none), bus::kResultModemError);
        boxes.Verify();
    }
}

TEST_F(ModemTest, OnlyALowerCaseThirdCharacterMarksHangUp) {
    // The modem echoes and says nothing more. "ath" ends its wait once more
    // than three bytes came and fails the OK check; "ATH" is an ordinary
    // command that waits for its echo and two more bytes and times out.
    PtyDevice modem([](const Bytes& c) { return c; }, true);
    UseModem(modem);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("(246) Execution Error!\n\n Retry?", platform::IDNO, "Error!");
        QByteArray none;
        EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemHangUp, none), bus::kResultModemError);
        boxes.Verify();
    }
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("The modem does not answer!", platform::IDNO, "Modem Error!");
        QByteArray raw = "ATH";
        EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemRawCommand, raw), bus::kResultModemNoAnswer);
        boxes.Verify();
    }
}

TEST_F(ModemTest, PortThatCannotBeOpenedIsNoSuccess) {
    std::strcpy(project::modemPortName, "COM9");
    ScriptedMessageBoxes boxes;
    boxes.Expect("The modem does not answer!", platform::IDNO, "Modem Error!");
    QByteArray none;
    EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemEscape, none), bus::kResultModemNoAnswer);
    boxes.Verify();
}

TEST_F(ModemTest, CallButtonCancelsTheWait) {
    PtyDevice silent([](const Bytes&) { return Bytes{}; }, true);
    UseModem(silent);
    bool reset = false;
    const bus::ModemCallButton button{[&] { reset = true; }, [] { return true; }};
    QByteArray answer;
    EXPECT_EQ(bus::ExchangeModemCommand(&button, "COM2", "at\r\n", answer, true), bus::kResultModemNoAnswer);
    EXPECT_TRUE(reset);
}

TEST_F(ModemTest, TelegramsTravelOverTheOpenLineAndASlowBodyIsWaitedFor) {
    platform::SetWaitScale(0.2); // T = 600 ms, the body may take 1000 ms
    PtyDevice line([](const Bytes&) { return Bytes{}; });
    UseModem(line);
    QByteArray none;
    ASSERT_EQ(bus::ExchangeModemCommand(nullptr, "COM2", "+++", none, false), 0);
    project::modemOnline = 1;
    const Bytes a = Answer(242, 0x42, 0, {0x07, 0x15});
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> headerAt{-1};
    std::atomic<bool> headerSent{false};
    line.SetHandler([&](const Bytes&) {
        headerAt = clock.elapsed(); // before the program can have the header
        line.Send(Bytes(a.begin(), a.begin() + 3));
        headerSent = true;
        return Bytes{};
    });
    // The body follows 800 ms after the header: beyond T, within T + 2000 ms
    // of the program's body wait. It is sent from the thread that keeps that
    // wait's deadline, so a busy machine cannot make it later than the
    // deadline.
    bool bodySent = false;
    QTimer body;
    body.setInterval(5);
    QObject::connect(&body, &QTimer::timeout, [&] {
        if (bodySent || !headerSent || clock.elapsed() - headerAt < 800) return;
        bodySent = true;
        line.Send(Bytes(a.begin() + 3, a.end()));
    });
    body.start();
    const link_test::RefuseUnexpectedBoxes boxes;
    uint8_t q[2] = {};
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, 242), 0);
    EXPECT_TRUE(bodySent);
    EXPECT_EQ(q[1], 0x15);
}

// The call dropped before the identification code went out: the modem,
// back in command mode, echoes the telegram with the line that follows it,
// the hang-up. The code shows in no trace line.
TEST_F(ModemTest, EchoedIdentificationTelegramIsMaskedInTheTrace) {
    PtyDevice modem(HayesModem, true);
    UseModem(modem);
    platform::SetAnswerWaitScale(0.05); // nothing answers the telegram
    project::traceEnabled = 1;
    bus::BusTrace::Instance().Clear();
    QByteArray none;
    ASSERT_EQ(bus::ExchangeModemCommand(nullptr, "COM2", "+++", none, false), 0);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The buscontroller does not reply!", platform::IDNO);
    project::modemOnline = 1;
    uint8_t code[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    EXPECT_NE(bus::SendTelegram(0x92, 0, 0, code, bus::kBusControllerAddress), 0);
    project::modemOnline = 0;
    // What stands before the OK is the echo: the hang-up is not confirmed.
    boxes.Expect("Execution Error!", platform::IDNO).Expect("Fehler beim Verbindungsabbau!");
    EXPECT_EQ(bus::TerminateModemConnection(nullptr), 0);
    boxes.Verify();
    project::traceEnabled = 0;
    const QStringList answers = bus::BusTrace::Instance().Answers();
    const QStringList lines = bus::BusTrace::Instance().Requests() + answers;
    EXPECT_TRUE(lines.filter("1234").isEmpty()) << lines.join(u'\n').toStdString();
    ASSERT_FALSE(answers.isEmpty());
    EXPECT_TRUE(answers.last().contains(QStringLiteral("********")))
        << "the echo is shown, masked: " << answers.last().toStdString();
}

TEST_F(ModemTest, OnlineWithoutAnOpenLineSendsNothing) {
    project::modemOnline = 1;
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 242), bus::kResultNoReply);
}

} // namespace
