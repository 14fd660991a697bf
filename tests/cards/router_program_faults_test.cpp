// A router's Program card that the bus interrupts in the middle of the
// parameter message: the user is told (and says No to a retry), the sequence
// stops there, the project's records stay as they were and the card never
// takes a parameter message.
#include "tests/unit/unit_fixture.h"

#include "cards/routing/karte_router_sheet.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QPushButton>
#include <cstring>
#include <functional>
#include <memory>

using namespace project;

namespace unit_test {
namespace {

// A router whose inputs A and B carry a service each: its data is valid.
const char kRouter[] = "unit 1 model=0x6005\n"
                       "  card 1 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n"
                       "  tsinput 1 tsid=0x0401 onid=0x0001 pids=0,17,20 rates=0x0101:4000\n"
                       "  service 1 0x6DCA type=1 name=\"Das Erste\"\n"
                       "  component 1 0x6DCA pmt=0x0100 pcr=0x0101 type=0x02 pid=0x0101\n"
                       "  tsinput 2 tsid=0x0402 onid=0x0001 pids=0,17,20\n"
                       "  service 2 0x2B66 type=2 name=\"Radio\"\n"
                       "  component 2 0x2B66 pmt=0x0210 pcr=0x0211 type=0x04 pid=0x0211 lang=deu\n";

constexpr uint8_t kTlvCommand = 0x04;
constexpr uint8_t kFirstWrite = 0x83;
constexpr uint8_t kNextWrite = 0x03;
constexpr uint8_t kParameterMessage = 3;

class RouterProgramFaultTest : public testing_support::CardSheetTest<Karte_Router_Sheet> {
protected:
    RouterProgramFaultTest() : CardSheetTest(kRouter, "dialog230") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Choose(Window().RowControls(0).cardType, QStringLiteral("TS-Router F8"));
        uint8_t* e = Extended(0, 0).bytes();
        SetWord(e + 78, 1); // inputs A and B in use
        SetWord(e + 80, 1);
        SetLong(e + 36, 1); // outputs A and B with a manual identity: no drop filter needed
        SetLong(e + 36 + 8, 1);
    }
    // Switches `fault` on just before the card would take the second frame of
    // a parameter message, so that the message is cut in its middle, and off
    // again at the first request that is no further frame of it: the bus
    // comes back once the user gave up.
    void FaultInTheParameterMessage(const std::function<void(headend_sim::Simulator&)>& fault) {
        sim_.Edit([fault](headend_sim::Simulator& s) {
            auto armed = std::make_shared<bool>(false);
            auto faulty = std::make_shared<bool>(false);
            // The bus reports each request before it goes to its device.
            s.bus().log = [&s, fault, armed, faulty, previous = s.bus().log](const QString& line) {
                if (previous) previous(line);
                if (!line.startsWith(QLatin1String("-> "))) return;
                const QByteArray raw = QByteArray::fromHex(line.mid(3).toLatin1());
                const uint8_t control = raw.size() > 7 ? uint8_t(raw[7]) : 0;
                const bool nextFrame =
                    raw.size() > 7 && uint8_t(raw[4]) == kTlvCommand && control == kNextWrite;
                if (*faulty && !nextFrame) {
                    *faulty = false;
                    s.bus().At(1)->faults = {};
                }
                if (raw.size() < 9 || uint8_t(raw[4]) != kTlvCommand) return;
                if (control == kFirstWrite) *armed = uint8_t(raw[8]) == kParameterMessage;
                if (nextFrame && *armed) {
                    *armed = false;
                    *faulty = true;
                    fault(s);
                }
            };
        });
    }
    headend_sim::TlvCard& Simulated() { return SimulatedTlv(0); }
};

TEST_F(RouterProgramFaultTest, ABusFaultInTheParameterMessageStopsProgramCardAndChangesNothing) {
    const struct {
        const char* name;
        std::function<void(headend_sim::Simulator&)> fault;
        const char* box;
        const char* title;
    } cases[] = {
        {"silent", [](headend_sim::Simulator& s) { s.bus().At(1)->faults.silent = true; },
         "Device with bus address 1 does not reply!", "Interface Error!"},
        {"busy", [](headend_sim::Simulator& s) { s.bus().At(1)->faults.busyCount = -1; },
         "Error during data communication!\n\nRetry?", "Communication error! (0x02)"},
        {"bad checksum", [](headend_sim::Simulator& s) { s.bus().At(1)->faults.badChecksum = true; },
         "Checksum Error!\n\nRetry?", "Communication Error!"},
    };
    std::function<void(const QString&)> log;
    sim_.Edit([&](headend_sim::Simulator& s) { log = s.bus().log; });
    // Without a fault the card is programmed: the records as the pages store
    // them are what every interrupted run must leave.
    const auto program = [&] {
        Open(0, [](Karte_Router_Sheet& sheet) {
            sheet.ProgramButton()->click();
            sheet.reject();
        });
    };
    program();
    ASSERT_FALSE(Simulated().lastParameterMessage.isEmpty());
    program(); // the first store still fills in output A's EITother source
    const auto card = std::make_unique<CardRecord>(Card(0, 0));
    const auto extended = std::make_unique<ExtendedCardRecord>(Extended(0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().At(1)->faults = {};
            s.bus().log = log;
        });
        Simulated().lastParameterMessage.clear();
        FaultInTheParameterMessage(c.fault);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.box), platform::IDNO, QString::fromLatin1(c.title));
        program();
        boxes.Verify();
        EXPECT_TRUE(Simulated().lastParameterMessage.isEmpty()) << "the card took no parameter message";
        EXPECT_EQ(std::memcmp(card.get(), &Card(0, 0), sizeof *card), 0);
        EXPECT_EQ(std::memcmp(extended.get(), &Extended(0, 0), sizeof *extended), 0);
    }
    sim_.Edit([&](headend_sim::Simulator& s) {
        s.bus().At(1)->faults = {};
        s.bus().log = log;
    });
}

} // namespace
} // namespace unit_test
