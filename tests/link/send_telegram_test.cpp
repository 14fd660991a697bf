// The transaction against a device on a real pseudo-terminal: answers,
// silent repeats, the "Retry?" dialogue, every result code, single step and
// the trace.
#include "tests/link/link_fixture.h"

#include "link/bus_trace.h"
#include "link/send_telegram.h"
#include "link/serial_answer.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using link_test::Answer;
using link_test::Bytes;
using link_test::LinkTest;
using link_test::PtyDevice;
using project::Card;
using testing_support::ScriptedMessageBoxes;

namespace {

// The bus address these tests give their device. The exact frames below carry it as their fourth
// byte, 0x05, and it enters their checksums, so changing it means working out those strings again.
constexpr uint8_t kAddress = 5;

// Answers the version command with two firmware bytes.
Bytes VersionAnswer(const Bytes&) {
    // On the wire this is AA 55 06 05 42 00 21 40 52. LEN 06 counts address, command, status, the
    // two data bytes and the checksum. The checksum brings the sum from LEN onwards to zero modulo
    // 256: 06+05+42+00+21+40 is 0xAE, and 0x100 - 0xAE is 0x52.
    return Answer(kAddress, 0x42, 0, {0x21, 0x40});
}

// Silent for the first `n` requests, then answers.
PtyDevice::Handler SilentFor(int n, PtyDevice::Handler then) {
    // The count lives behind a shared pointer because the handler is copied when it is passed on:
    // all copies must count the same requests. It also lets the lambda, whose captures are const,
    // change the number.
    auto count = std::make_shared<int>(0);
    return [=](const Bytes& r) { return (*count)++ < n ? Bytes{} : then(r); };
}

// The complete text for a unit that stays silent. Address 242, the controller, has a wording of
// its own without the address, as NoToTheQuestionReturnsTheFailure shows.
const QString kNoReply = QStringLiteral("Device with bus address 5 does not reply!\n\nPlease check the "
                                        "connections\nand the bus addresses.\n\nRetry?");

class SendTelegramTest : public LinkTest {};

using link_test::NoToEveryBox;

TEST_F(SendTelegramTest, ReadsTheAnswerIntoTheCallersBlock) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    uint8_t q[2] = {};
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    EXPECT_EQ(q[0], 0x21);
    EXPECT_EQ(q[1], 0x40);
    ASSERT_EQ(device.RequestCount(), 1);
    // LEN 03 counts address, command and checksum, but not 55 AA or itself. The checksum follows
    // from 03+05+42 = 0x4A, and 0x100 - 0x4A is 0xB6.
    EXPECT_EQ(device.Requests()[0], (Bytes{0x55, 0xAA, 0x03, 0x05, 0x42, 0xB6}));
    EXPECT_EQ(project::interfaceChecked, 1);
}

TEST_F(SendTelegramTest, ReadCardStoresTheCardRecord) {
    PtyDevice device([](const Bytes& r) {
        // Fifteen data bytes, the first one taken from byte 6 of the request. The second, 0x20,
        // ends up as the card type at record offset 26 and the third, 0x12, at offset 27, so data
        // byte k (counted from 0) belongs at 25 + k.
        Bytes d{r[6], 0x20, 0x12, 0x34};
        d.resize(15, 0);
        return Answer(kAddress, 0x00, 0, d);
    });
    UseDevice(device);
    EXPECT_EQ(bus::SendTelegram(0x00, 0, 3, nullptr, kAddress), 0);
    EXPECT_EQ(Card(0, 3).cardType, 0x20);
    EXPECT_EQ(Card(0, 3).bytes()[27], 0x12);
}

TEST_F(SendTelegramTest, TwoSilentRepeatsBeforeAnyQuestion) {
    // Requests 1 and 2 get nothing and the third is answered, the last attempt that is made before
    // a box would come up. A third silence would lead to the question instead.
    PtyDevice device(SilentFor(2, VersionAnswer));
    UseDevice(device);
    uint8_t q[2] = {};
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    EXPECT_EQ(device.RequestCount(), 3);
}

TEST_F(SendTelegramTest, QuietModeGivesUpAfterThreeAttemptsWithoutABox) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    project::quietMode = 1;
    // The three attempts are the same as without quiet mode. What quiet mode changes is the end:
    // the failure goes straight back to the caller instead of into the "Retry?" question.
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    EXPECT_EQ(device.RequestCount(), 3);
}

TEST_F(SendTelegramTest, RetryQuestionRepeatsWhileTheUserSaysYes) {
    // Four silences take the exchange one step past the three automatic attempts, which shows that
    // a Yes buys a single further attempt and not a new round of three.
    PtyDevice device(SilentFor(4, VersionAnswer));
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect(kNoReply, platform::IDYES, "Interface Error!");
    uint8_t q[2] = {};
    // Three silent attempts, the question, a fourth silent one asks again
    // (the counter stays spent), then the fifth is answered.
    boxes.Expect(kNoReply, platform::IDYES, "Interface Error!");
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    boxes.Verify();
    EXPECT_EQ(device.RequestCount(), 5);
    EXPECT_EQ(q[0], 0x21);
}

TEST_F(SendTelegramTest, NoToTheQuestionReturnsTheFailure) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The buscontroller does not reply!\n\nPlease check the connections!\n\nRetry?",
                 platform::IDNO, "Interface Error!");
    uint8_t q[20] = {};
    EXPECT_EQ(bus::SendTelegram(0x90, 0, 0, q, 242), bus::kResultNoReply);
    boxes.Verify();
}

// Answers that arrive damaged are treated like silence: three attempts without a word, then the
// question. Each case answers No, so the result of the last attempt comes back to the caller.
TEST_F(SendTelegramTest, FaultyAnswersGiveTheirResults) {
    const struct {
        const char* name;
        PtyDevice::Handler device;
        int result;
        const char* text;
    } cases[] = {
        {"body shorter than LEN",
         [](const Bytes&) {
             // Dropping the last byte removes the checksum while LEN still counts it, so the
             // receiver waits for a byte that does not come.
             Bytes a = Answer(kAddress, 0x42, 0, {1, 2});
             a.pop_back();
             return a;
         },
         bus::kResultFragmentary, "The received data are fragmentary!\n\nRetry?"},
        {"more bytes waiting than LEN",
         [](const Bytes&) {
             Bytes a = Answer(kAddress, 0x42, 0, {1, 2});
             a.push_back(0x00);
             return a;
         },
         bus::kResultFragmentary, "The received data are fragmentary!\n\nRetry?"},
        {"LEN without room for STATUS",
         [](const Bytes&) {
             // LEN 2 covers address and command alone. An answer needs at least 4, for address,
             // command, status and checksum, so this one is invalid by its length even though all
             // the bytes it announces are there.
             return Bytes{0xAA, 0x55, 0x02, 5, 0x42};
         },
         bus::kResultInvalidData, "The received data are invalid!\n\nRetry?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyDevice device(c.device);
        UseDevice(device);
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.text, platform::IDNO, "Interface Error!");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), c.result);
        boxes.Verify();
        EXPECT_EQ(device.RequestCount(), 3);
        // The device of this case is destroyed at the end of the loop body. Closing the port first
        // keeps the program from holding a handle to it when the next case puts another device in
        // its place.
        bus::CloseSerialPort();
    }
}

TEST_F(SendTelegramTest, StrayBytesAndADoubledStartAreSkipped) {
    PtyDevice device([](const Bytes&) {
        // 0x13 is plain noise, AA 00 is a start byte without its 0x55, and the last AA stands
        // directly before the answer's own AA 55. A receiver that threw away the second AA of such
        // a pair as a wrong follower would lose the real start.
        Bytes a{0x13, 0xAA, 0x00, 0xAA};
        const Bytes answer = Answer(kAddress, 0x42, 0, {7, 8});
        a.insert(a.end(), answer.begin(), answer.end());
        return a;
    });
    UseDevice(device);
    uint8_t q[2] = {};
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    EXPECT_EQ(q[0], 7);
}

// Each lone 0xAA once started the wait afresh: a line that repeats "AA 00"
// held it open for as long as the noise lasted.
TEST_F(SendTelegramTest, NoiseOfStartBytesDoesNotHoldTheWaitOpen) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    project::quietMode = 1;
    constexpr int kNoiseBursts = 1500; // about 3 s of noise at most
    std::atomic<int> bursts{0};
    std::atomic<bool> stop{false};
    // The thread works on locals by reference, so it has to be joined before they go. The checks
    // up to the join are EXPECTs for that reason: an ASSERT would leave the function with the
    // thread still joinable, and its destructor would end the program.
    std::thread noise([&] {
        for (; bursts < kNoiseBursts && !stop; ++bursts) {
            device.Send({0xAA, 0x00});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    // Taken before the stop flag is set, so that it tells how far the noise had got when the
    // transaction returned. Reaching kNoiseBursts would mean that the wait ended because the noise
    // did.
    const int burstsAtTheEnd = bursts;
    stop = true;
    noise.join();
    project::quietMode = 0;
    EXPECT_LT(burstsAtTheEnd, kNoiseBursts); // the wait ended while the noise went on
    EXPECT_EQ(device.RequestCount(), 3);
}

// Unlike silence or a fragment, a wrong checksum is not repeated quietly. The first bad answer
// already brings the question, so one Yes and one No make two requests.
TEST_F(SendTelegramTest, ChecksumErrorAsksAndNoReturnsOne) {
    PtyDevice device([](const Bytes&) {
        Bytes a = Answer(kAddress, 0x42, 0, {1, 2});
        a.back() ^= 0x01;
        return a;
    });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("Checksum Error!\n\nRetry?", platform::IDYES, "Communication Error!");
    boxes.Expect("Checksum Error!\n\nRetry?", platform::IDNO, "Communication Error!");
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultInterfaceFailed);
    boxes.Verify();
    EXPECT_EQ(device.RequestCount(), 2);
}

// A refusal of any command is returned as is and told once, naming what
// refused (the unit and slot of a card command, a unit, the controller, a
// splitter), the command as it went on the wire and the code.
TEST_F(SendTelegramTest, RefusalOfAnyCommandIsToldOnceAndReturnedAsIs) {
    // Address and command are copied from the request, which lets one handler refuse whatever is
    // sent to any address. Only the status, 0xC8, makes it a refusal.
    PtyDevice device([](const Bytes& r) { return Answer(r[3], r[4], 0xC8, {}); });
    UseDevice(device);
    project::g_project.splitters[2].busAddress = 33;
    // Units and slots count from 0 in the call and from 1 in the title: unit 1, slot 4 becomes "2.
    // Base-unit - 5. Plug-In Card". The text names the command byte sent, which can differ from
    // the one passed in: 0xA0 and 0xB1 go out as 0x00, and 0x92 as 0xE0.
    const struct {
        int command, unit, slot;
        uint8_t address;
        const char* text;
        const char* title;
    } cases[] = {
        {0x03, 8, 0, 9, "The card refused the command 0x03!", "9. Base-unit - 1. Plug-In Card"},
        {0xA0, 0, 2, kAddress, "The card refused the command 0x00!", "1. Base-unit - 3. Plug-In Card"},
        {0x04, 1, 4, kAddress, "The card refused the command 0x04!", "2. Base-unit - 5. Plug-In Card"},
        {0x05, 0, 7, kAddress, "The card refused the command 0x05!", "1. Base-unit - 8. Plug-In Card"},
        {0xE8, 0, 1, kAddress, "The card refused the command 0xE8!", "1. Base-unit - 2. Plug-In Card"},
        {0xE7, 0, 0, kAddress, "The card refused the sub-command 0x21!", "1. Base-unit - 1. Plug-In Card"},
        {0x42, 3, 0, kAddress, "The base-unit refused the command 0x42!", "4. Base-unit"},
        {0x92, 0, 0, 242, "The buscontroller refused the command 0xE0!", "Buscontroller"},
        {0xB1, 2, 0, 33, "The SAT IF Splitter refused the command 0x00!", "3. SAT IF Splitter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One device serves all the cases and its count keeps growing, so each case compares with
        // the count from before its own telegram.
        const int before = device.RequestCount();
        ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.text) + QStringLiteral("\n\nError code: 0xC8"), platform::IDOK,
                     c.title);
        // For 0xE7 the box names the sub-command, which is the second byte of this block: 0x21.
        uint8_t q[bus::kSubFrameSize] = {1, 0x21};
        if (c.command == 0x04 || c.command == 0x05) q[0] = 3;
        EXPECT_EQ(bus::SendTelegram(c.command, c.unit, c.slot, q, c.address), 0xC8);
        boxes.Verify();
        EXPECT_EQ(device.RequestCount(), before + 1) << "asked once, without a Retry";
    }
}

// What the transaction does not tell: a refusal a flow takes as its answer,
// refusals in quiet mode, and the no-card status, which its callers name.
TEST_F(SendTelegramTest, RefusalsTakenAsAnswerQuietOrNoCardShowNoBox) {
    // Shared with the handler, so the test can change the status between two exchanges without
    // setting up another device.
    auto status = std::make_shared<uint8_t>(0xC8);
    PtyDevice device([status](const Bytes& r) { return Answer(r[3], r[4], *status, {}); });
    UseDevice(device);
    ScriptedMessageBoxes boxes; // none
    {
        // The effect lasts as long as this object lives. It ends with the inner block, so the
        // telegrams after it are judged in the ordinary way again.
        const bus::RefusalIsAnswer polled;
        EXPECT_EQ(bus::SendTelegram(0xE8, 0, 0, nullptr, kAddress), 0xC8);
    }
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x03, 0, 0, nullptr, kAddress), 0xC8);
    project::quietMode = 0;
    *status = bus::kResultNoCard;
    EXPECT_EQ(bus::SendTelegram(0xE6, 0, 0, nullptr, kAddress), bus::kResultNoCard);
    boxes.Verify();
}

// What a flow sets for its own telegrams (a refusal taken as the answer,
// quiet mode, busy answers passed through) does not reach the exchange of a
// timer that fires while the flow waits and lets events through.
TEST_F(SendTelegramTest, FlowStatesDoNotReachATimersExchangeInsideTheirWait) {
    Card(0, 0).cardType = 0x68; // a card that is asked again while busy
    // For each case, flowState turns the state on around the wait, while box, answer and result
    // describe what the timer's telegram must do as if that state were off. A null box means that
    // none may appear.
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> device;
        std::function<void(bool)> flowState; // on, off
        const char* box;                     // the box the timer's exchange shows
        int answer;                          // and the answer to it
        int result;
    };
    // The first answer is busy (status 3) and later ones are done. Were the pass-through state to
    // reach the timer's exchange, it would return 3 at once; asking again gives 0.
    auto busyOnce = std::make_shared<int>(0);
    // An optional, because the scope has to be opened by one call of the lambda and closed by a
    // later one, which a plain local object could not do.
    std::optional<bus::RefusalIsAnswer> refusalScope;
    const Case cases[] = {
        {"refusal taken as answer", [](const Bytes& r) { return Answer(r[3], r[4], 0xC8, {}); },
         [&](bool on) {
             if (on)
                 refusalScope.emplace();
             else
                 refusalScope.reset();
         },
         "The base-unit refused the command 0x42!\n\nError code: 0xC8", platform::IDOK, 0xC8},
        {"quiet mode", [](const Bytes&) { return Bytes{}; },
         [](bool on) {
             project::quietMode = on;
             platform::SetAnswerWaitScale(on ? 0.05 : 0.3); // silence costs three answer waits
         },
         "Device with bus address 5 does not reply!", platform::IDNO, bus::kResultNoReply},
        {"busy passed through",
         [busyOnce](const Bytes& r) {
             return Answer(r[3], r[4], (*busyOnce)++ == 0 ? 3 : 0, {0x21, 0x40});
         },
         [](bool on) { project::busyPassThrough = on; }, nullptr, 0, 0},
    };
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetHandler(c.device);
        ScriptedMessageBoxes boxes;
        if (c.box) boxes.Expect(c.box, c.answer);
        // A marker that none of the expected results equals, so the wait below can tell that the
        // exchange has finished.
        int timerResult = -1;
        c.flowState(true);
        // Due at once, but it can run only when events are let through. That happens in the
        // PumpEvents call below, which plays the part of the flow's wait, so the telegram is sent
        // while the state is on.
        QTimer::singleShot(0, [&] {
            uint8_t q[2] = {};
            timerResult = bus::SendTelegram(0x42, 0, 0, q, kAddress);
        });
        platform::PumpEvents(60000, [&] { return timerResult != -1; });
        c.flowState(false);
        boxes.Verify();
        EXPECT_EQ(timerResult, c.result);
    }
}

TEST_F(SendTelegramTest, BusyCardIsAskedAgainThenTheErrorIsShown) {
    Card(0, 0).cardType = 0x68;
    // Status 2 marks the card as busy. It comes back after five requests, not the three of a
    // silent device, and the title of the box shows it as 0x02.
    PtyDevice device([](const Bytes&) { return Answer(kAddress, 0x42, 2, {}); });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect(
        "Error during data communication!\n\nRetry?\n\n\n\nIf the error occurs repeatedly, please check if "
        "the software\nversions of the connected devices are up-to-date!",
        platform::IDNO, "Communication error! (0x02)");
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 2);
    boxes.Verify();
    EXPECT_EQ(device.RequestCount(), 5); // counter 1 ... 5
}

TEST_F(SendTelegramTest, BusySubCommandReplyIsRepeated) {
    Card(0, 0).cardType = 0xD1;
    auto calls = std::make_shared<int>(0);
    PtyDevice device([calls](const Bytes&) {
        // The status is 0 both times, so the busy state has to be read from the data: 1 followed
        // by 0xFF. The second answer has the sub-command 0x21 in place of 0xFF, and its fourth
        // data byte, 9, arrives in frame[2].
        return (*calls)++ == 0 ? Answer(kAddress, 0xE7, 0, {1, 1, 0xFF})
                               : Answer(kAddress, 0xE7, 0, {1, 1, 0x21, 9});
    });
    UseDevice(device);
    uint8_t frame[bus::kSubFrameSize] = {1, 0x21};
    EXPECT_EQ(bus::SendTelegram(0xE7, 0, 0, frame, kAddress), 0);
    EXPECT_EQ(device.RequestCount(), 2);
    EXPECT_EQ(frame[2], 9);
}

TEST_F(SendTelegramTest, RefusalWithTheBusyBytesIsStillARefusal) {
    // Only a done answer (STATUS 0) carrying 1, 0xFF means "card busy".
    Card(0, 0).cardType = 0xD1;
    PtyDevice device([](const Bytes&) { return Answer(kAddress, 0xE7, 0x85, {1, 1, 0xFF}); });
    UseDevice(device);
    ScriptedMessageBoxes boxes; // told once, without a Retry
    boxes.Expect("The card refused the sub-command 0x21!\n\nError code: 0x85", platform::IDOK,
                 "1. Base-unit - 1. Plug-In Card");
    uint8_t frame[bus::kSubFrameSize] = {1, 0x21};
    EXPECT_EQ(bus::SendTelegram(0xE7, 0, 0, frame, kAddress), 0x85);
    boxes.Verify();
    EXPECT_EQ(device.RequestCount(), 1);
}

TEST_F(SendTelegramTest, PassThroughReturnsBusyAtOnce) {
    Card(0, 0).cardType = 0x68;
    // With this flag the same kind of answer that is otherwise asked for again goes back to the
    // caller after a single request, which leaves the repeating to the caller.
    project::busyPassThrough = 1;
    PtyDevice device([](const Bytes&) { return Answer(kAddress, 0x42, 3, {}); });
    UseDevice(device);
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 3);
    EXPECT_EQ(device.RequestCount(), 1);
}

TEST_F(SendTelegramTest, MissingComPortIsReportedAndGivesOne) {
    std::strcpy(project::interfaceName, "COM9"); // no COM9 here, and no /dev/ttyS8
    ScriptedMessageBoxes boxes;
    boxes.Expect("COM9 cannot be opened!", platform::IDOK, "Interface Error!");
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultInterfaceFailed);
    boxes.Verify();
}

TEST_F(SendTelegramTest, PortNameNeverReachesOutsideTheProgramFolder) {
    QDir(programDir_.path()).mkdir("prog");
    project::programDirectory = programDir_.path() + "/prog";
    // The file must really exist one level above the program folder. Otherwise the empty path
    // below could simply mean that nothing was found there, and not that the name was turned down.
    QFile outside(programDir_.path() + "/C1");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    EXPECT_TRUE(bus::SerialDevicePath("../C1").isEmpty());
    // A port that has no entry in the program folder maps to the system's serial devices, which
    // count from 0: COM3 is ttyS2.
    EXPECT_EQ(bus::SerialDevicePath("COM3"), "/dev/ttyS2");
}

TEST_F(SendTelegramTest, PortLostAfterTheCheckGives247) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    // Marking the interface as checked skips the test that would report the missing port with
    // kResultInterfaceFailed. The exchange then gets as far as opening the port, and that failure
    // has a result of its own.
    project::interfaceChecked = 1;
    QFile::remove(programDir_.path() + "/COM1");
    std::strcpy(project::interfaceName, "COM9");
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultComPortError);
}

TEST_F(SendTelegramTest, NoSessionToTheControllerAsksWithoutSilentRepeats) {
    // With both flags set, a telegram to the controller needs a network session, so no device is
    // linked here. The box quotes the address from the header.
    project::Header().controlByTcpIp = 1;
    project::Header().busControllerPresent = 1;
    std::strcpy(project::Header().controllerIp, "10.0.0.5");
    ScriptedMessageBoxes boxes;
    boxes.Expect("No connection to (10.0.0.5)!\n\nRetry?", platform::IDNO, "Interface Error!");
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 242), bus::kResultNoConnection);
    boxes.Verify();
}

// Held Q ends the wait for the start byte at once, even with the answer on
// its way, and held A cuts the pauses between the attempts: nothing is waited
// for, so a timer that is due at once never gets its turn.
TEST_F(SendTelegramTest, HeldQAbandonsTheAnswerWait) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    project::quietMode = 1;
    platform::SetWaitScale(1.0); // the real 500 ms phase and pauses
    platform::SetKeyHeld(platform::HeldKey::Q, true);
    platform::SetKeyHeld(platform::HeldKey::A, true);
    bool waited = false;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { waited = true; });
    due.start(0);
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    EXPECT_FALSE(waited);
}

// Q counts only while the first 0xAA is awaited: pressed once the start byte
// has come and been taken from the port, it leaves the rest to be read.
TEST_F(SendTelegramTest, QCountsOnlyWhileTheStartIsAwaited) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    // The test opens the device itself and calls ReceiveAnswer directly. The request is built but
    // not sent; the bytes that come back are placed by hand, to fix the moment at which Q goes
    // down.
    QSerialPort port(programDir_.path() + "/COM1");
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    bus::Telegram request;
    ASSERT_TRUE(bus::BuildRequest(request, 0x42, 0, 0, nullptr, kAddress));
    const Bytes a = VersionAnswer({});
    bool startCame = false;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { startCame = true; });
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Three conditions pick the moment: the start byte has arrived, the receiver has already
        // taken it from the port, and Q is not yet down. The last one also keeps the rest of the
        // answer from being sent again on the next tick.
        if (!startCame || port.bytesAvailable() > 0 || platform::IsKeyHeld(platform::HeldKey::Q)) return;
        platform::SetKeyHeld(platform::HeldKey::Q, true); // while 0x55 is awaited
        device.Send(Bytes(a.begin() + 1, a.end()));
    });
    watch.start();
    device.Send({0xAA});
    bus::AnswerTelegram answer;
    EXPECT_EQ(bus::ReceiveAnswer(port, request, answer, {3000, 0, true}), 0);
    EXPECT_TRUE(platform::IsKeyHeld(platform::HeldKey::Q));
    // Byte 7 is the last data byte, after AA 55, LEN, address, command, status and 0x21, so the
    // body was read through to its end with Q held.
    EXPECT_EQ(answer.bytes[7], 0x40);
}

TEST_F(SendTelegramTest, SingleStepAsksBeforeAndAfter) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    project::singleStep = 1;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("--> 55-AA-03-05-42-B6", platform::IDNO, "Funktion ausführen?");
        // No skips the telegram but counts as success: the result is 0 although nothing went out.
        // Cancel, in the next block, is the answer that makes the caller see a failure.
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
        boxes.Verify();
        EXPECT_EQ(device.RequestCount(), 0);
    }
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("--> 55-AA-03-05-42-B6", platform::IDCANCEL, "Funktion ausführen?");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultCancelled);
    }
    {
        ScriptedMessageBoxes boxes;
        const QString both = "--> 55-AA-03-05-42-B6\n\n<-- AA-55-06-05-42-00-21-40-52";
        // The question before sending comes once. A Yes to the repeat question sends the telegram
        // again without going through the first question, so three boxes stand for two requests.
        boxes.Expect("--> 55-AA-03-05-42-B6", platform::IDYES, "Funktion ausführen?");
        boxes.Expect(both, platform::IDYES, "Funktion wiederholen?");
        boxes.Expect(both, platform::IDNO, "Funktion wiederholen?");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
        boxes.Verify();
        EXPECT_EQ(device.RequestCount(), 2);
    }
}

TEST_F(SendTelegramTest, SingleStepTellsWhenNothingCameBack) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    project::singleStep = 1;
    project::quietMode = 1;
    ScriptedMessageBoxes boxes;
    // Quiet mode does not hold back the single-step boxes. No declines the repeat offered by the
    // step dialogue, but the silent repeats go on regardless, so the pair of boxes comes up for
    // each of the three attempts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        boxes.Expect("--> 55-AA-03-05-42-B6", platform::IDYES, "Funktion ausführen?");
        boxes.Expect("--> 55-AA-03-05-42-B6\n\n<-- Keine Antwort vom Gerät!", platform::IDNO,
                     "Funktion wiederholen?");
    }
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    boxes.Verify();
    EXPECT_EQ(device.RequestCount(), 3);
}

TEST_F(SendTelegramTest, TraceKeepsTenPairsAndMasksTheIdentificationCode) {
    PtyDevice device(
        [](const Bytes& r) { return r[4] == 0xE0 ? Answer(242, 0xE0, 0, {}) : VersionAnswer(r); });
    UseDevice(device);
    project::traceEnabled = 1;
    // Eleven version queries and the code telegram make twelve exchanges. The trace keeps the last
    // ten, so the oldest two drop out and a version query is still the first entry.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    uint8_t code[8] = {'9', '8', '7', '6', '5', '4', '3', '2'};
    ASSERT_EQ(bus::SendTelegram(0x92, 0, 0, code, 242), 0);

    const auto& trace = bus::BusTrace::Instance();
    ASSERT_EQ(trace.Requests().size(), 10);
    ASSERT_EQ(trace.Answers().size(), 10);
    EXPECT_EQ(trace.Requests().first(), "-> 55-AA-03-05-42-B6");
    EXPECT_EQ(trace.Answers().first(), "<- AA-55-06-05-42-00-21-40-52");
    // LEN 0x0C is 12: address, command, the byte 0x22, eight code digits and the checksum. Nine
    // bytes are masked, the digits and the checksum with them, since the checksum would give away
    // the sum of the digits.
    EXPECT_EQ(trace.Requests().last(), "-> 55-AA-0C-F2-E0-22-**-**-**-**-**-**-**-**-**");

    QFile file(programDir_.path() + "/debug.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("-> 55-AA-03-05-42-B6\r\n<- AA-55-06-05-42-00-21-40-52\r\n\r\n"));
    // The digits 9, 8 and 7 are 39, 38 and 37 in hex. The next check also catches a single digit
    // left readable between masked ones.
    EXPECT_FALSE(text.contains("39-38-37"));
    EXPECT_FALSE(text.contains("-39-"));
}

TEST_F(SendTelegramTest, DebugFileStartsAfreshOnlyAbove60000Bytes) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    project::traceEnabled = 1;
    QFile file(programDir_.path() + "/debug.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly 60000 bytes is not yet above the limit, so the first telegram is still appended. The
    // second finds a longer file and starts it afresh. One pair takes 55 bytes (22 + 31 + 2 for
    // the blank line) and two take 110, so a size below 100 leaves room for one pair at most.
    file.write(QByteArray(60000, 'x'));
    file.close();
    ASSERT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    EXPECT_GT(QFileInfo(file).size(), 60000);
    ASSERT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    EXPECT_LT(QFileInfo(file).size(), 100);
}

// After a failure the port counts as closed: the next telegram goes to the
// device the port's name leads to now, never through the old handle.
TEST_F(SendTelegramTest, ReopenAfterAFailureFollowsThePortToANewDevice) {
    PtyDevice silent([](const Bytes&) { return Bytes{}; });
    UseDevice(silent);
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    // The old device's count is noted here so that the last check can show that nothing more was
    // sent to it after the port's name was pointed elsewhere.
    const int silentRequests = silent.RequestCount();
    PtyDevice answering(VersionAnswer);
    UseDevice(answering);
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    EXPECT_EQ(answering.RequestCount(), 1);
    EXPECT_EQ(silent.RequestCount(), silentRequests);
}

// After a failure the program still holds the device: checking the
// interface again (a project load asks for that) must find it there, not
// fail on the lock its own handle keeps.
TEST_F(SendTelegramTest, InterfaceCheckAfterAFailureFindsThePortItHolds) {
    // The first telegram uses up the three silences, and the second is answered at once as request
    // number 4. A failed interface check would show up as a box or a result other than 0.
    PtyDevice device(SilentFor(3, VersionAnswer));
    UseDevice(device);
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    project::interfaceChecked = 0;
    const NoToEveryBox boxes;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    EXPECT_EQ(boxes.shown, 0);
    EXPECT_EQ(device.RequestCount(), 4);
}

// A device that floods after its answer: the open port takes in no more than
// its room however long the program runs meanwhile (as while a box is up),
// and once the device stops the next telegram is answered as before.
TEST_F(SendTelegramTest, FloodAfterAnAnswerCostsBoundedMemory) {
    PtyDevice device(VersionAnswer);
    UseDevice(device);
    uint8_t q[2] = {};
    ASSERT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    {
        link_test::Flood flood(device.Master());
        ASSERT_LT(link_test::MemoryGrowthWhileFlooding(flood), 16 << 20);
        // A stalled sender shows that the program stopped taking bytes in. A small memory growth
        // alone could also come from a flood that was merely slow.
        EXPECT_TRUE(flood.Stalled());
    }
    // Cleared so that the 0x21 checked below must come from the new answer and not from the one
    // before the flood.
    q[0] = q[1] = 0;
    link_test::RefuseUnexpectedBoxes noBox;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, q, kAddress), 0);
    EXPECT_EQ(q[0], 0x21);
}

TEST_F(SendTelegramTest, PortIsReopenedAfterAFailureAndTakesANewBaudRate) {
    PtyDevice device(SilentFor(3, VersionAnswer));
    UseDevice(device);
    project::quietMode = 1;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), bus::kResultNoReply);
    EXPECT_FALSE(bus::SerialPortOpen());
    // Set while the port is closed, so the new rate applies to the opening that the next telegram
    // causes. The idle count of 7 must be put back to 0 by that telegram, or the ticks below would
    // close the port too early.
    project::serialBaudRate = 115200;
    project::serialIdleTicks = 7;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kAddress), 0);
    EXPECT_TRUE(bus::SerialPortOpen());
    EXPECT_EQ(project::serialIdleTicks, 0);

    // Counted from 0, ten idle ticks leave the port open and the eleventh closes it. Closing also
    // returns the rate from 115200 to 19200, so a special rate has to be set again for a later
    // opening.
    for (int tick = 0; tick < 10; ++tick)
        bus::SerialIdleTick();
    EXPECT_TRUE(bus::SerialPortOpen());
    bus::SerialIdleTick();
    EXPECT_FALSE(bus::SerialPortOpen());
    EXPECT_EQ(project::serialBaudRate, 19200);
}

} // namespace
