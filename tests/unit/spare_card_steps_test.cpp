// The spare-card switch on the demo head-end takes, for every card family,
// steps of its own: every request to the failed and to the spare card of a
// switching, in order, against sequences written out by hand.
#include "tests/unit/unit_fixture.h"

#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/simulator.h"
#include "unit/ersatzkartenschaltung.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace unit_test {
// Names of their own in the unity build.
namespace spare_steps {
namespace {

// A request as the table writes it: "read" the whole record (bus command
// 0x00), "rec" the whole record programmed (0x03), "id" the identification
// (0xE6), "status" (0xE8), a sub-command (0xE7) by its number, "tlv" a run of
// parameter messages (0x04), "xml" a run of document messages (0x05), any
// other command as '#' and its number.
QString Token(const QByteArray& raw) {
    const uint8_t command = uint8_t(raw[4]);
    switch (command) {
    case 0x00:
        return QStringLiteral("read");
    case 0x03:
        return QStringLiteral("rec");
    case 0xE6:
        return QStringLiteral("id");
    case 0xE8:
        return QStringLiteral("status");
    case 0x04:
        return QStringLiteral("tlv");
    case 0x05:
        return QStringLiteral("xml");
    case 0xE7:
        return QStringLiteral("%1").arg(uint8_t(raw[8]), 2, 16, QLatin1Char('0'));
    default:
        return QStringLiteral("#%1").arg(command, 2, 16, QLatin1Char('0'));
    }
}

// "27*4" stands for four 27s, "37*n" for one 37 per output transport stream
// of the project.
QString Expand(const char* sequence, int streams) {
    QStringList out;
    for (const QString& token : QString::fromLatin1(sequence).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u'*');
        const int times = parts.size() < 2 ? 1 : parts[1] == QLatin1String("n") ? streams : parts[1].toInt();
        for (int i = 0; i < times; ++i)
            out << parts[0];
    }
    return out.join(u' ');
}

// One switching: the failed card and the spare by bus address and slot
// (1-8), and what each is sent. `added`: the demo has no such spare; the
// test puts a copy of the failed card's description into the spare slot.
struct Switching {
    uint8_t type;
    int failedAddress, failedSlot;
    int spareAddress, spareSlot;
    bool added;
    const char* failed;
    const char* spare;
};

// Both cards are read whole; the failed card is switched off with its
// record ("rec") and, once the spare has taken over, programmed again with
// its cleared record; the spare ends with its status. The demo's NIT is the
// cards' own (options 0x8F): a network name of two 0x39 pages and the list
// of output transport streams (0x37) before the NIT settings (0x35).
const Switching kSwitchings[] = {
    // The satellite-to-PAL card is in none of the switch's groups: its
    // records alone.
    {0x68, 1, 2, 14, 2, false, "read rec rec", "read rec status"},
    // FM program cards: slots, their extras, the output block, the slot
    // settings, the option byte and the information block; the failed
    // card's outputs off (0x01); the spare gets the programs in the order
    // extras, output block, slot settings, option byte, slots.
    {0xA2, 5, 1, 16, 1, false, "read 04*4 26*4 00 22*4 a2 a4 a4 01 rec rec",
     "read id 27*4 01 23*4 a3 03*4 a5 rec status"},
    // Twin analog cards: their option block.
    {0x50, 2, 1, 1, 4, true, "read a0 rec rec", "read a1 rec status"},
    // The FM twin with RDS: identified for its hardware version, then the
    // RDS data of both channels.
    {0x51, 12, 5, 1, 7, true, "read id b0 b1 rec rec", "read id b2 b3 rec status"},
    // Classic digital cards: the program filters of both channels, then
    // the NIT settings, the identification and the network name.
    {0x70, 2, 3, 3, 6, true, "read 10 21 36 id 40*2 rec rec", "read 11 22 39*2 37*n 35 rec status"},
    // 0x75: its PID lists of both channels, no transport-stream output.
    {0x75, 6, 1, 6, 5, true, "read 12 12 rec rec", "read 13 13 rec status"},
    // Filter cards: identified for the CA descriptor; in configuration mode
    // the lists of the main channel, the barker SI flags and the lock
    // identifiers, then the barker channel's lists. The spare leaves
    // configuration mode after its record.
    {0x76, 6, 2, 6, 6, true, "read id 44 79 68 6a 74 76 4a 6a 6c 79 36 id 40*2 rec rec",
     "read id 43 79 6b 69 73 75 77 49 6b 6d 39*2 37*n 35 rec 79 status"},
    // 0x72 is not read as a classic digital card but programmed as a
    // transport-stream output.
    {0x72, 3, 3, 3, 7, true, "read rec rec", "read 39*2 37*n 35 rec status"},
    // PAL converters: TV norm A, the first option block (the second one
    // only when bit 6 of the first says so: not here), stream selection A,
    // TV norm B, stream selection B, information block.
    {0xD1, 3, 8, 1, 8, true, "read 20 22 12 a0 92 a4 rec rec", "read 21 23 11 a1 91 a5 rec status"},
    // ... with the second option block (the test sets bit 6) and the
    // sound-standard block.
    {0xE0, 7, 3, 14, 3, true, "read 20 22 24 aa 12 a0 92 a4 rec rec",
     "read 21 23 25 ab 11 a1 91 a5 rec status"},
    // DVB-T to PAL: no TV norm of channel B, no information block.
    {0x69, 8, 1, 8, 7, true, "read 20 22 24 12 92 rec rec", "read 21 23 25 11 91 rec status"},
    // FM converter with FM outputs: no TV norm, no second option block (not
    // its); the RDS data of channel A read (0xB0 as 0x26), of both written.
    {0xDA, 7, 6, 14, 4, true, "read 22 12 92 26 a4 rec rec", "read 23 11 91 27 a7 a5 rec status"},
    // Parameter-stream cards: the parameters read; the failed card's
    // switched off outputs and the spare's parameters sent with them.
    {0x96, 10, 1, 10, 7, true, "read tlv rec rec", "read tlv rec status"},
    // XML cards: the document read and written, each after an identification.
    {0xC6, 11, 1, 11, 5, true, "read id xml id xml rec rec", "read id xml rec status"},
};

class SpareCardStepsTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartHeadEnd(WithSpares());
        CopyDemoSatellites();
        ASSERT_EQ(LoadProjectFile(kDemoProjectFile), 1);
        // The project knows the added spares as a read of their units left
        // them: type and firmware as the failed card's.
        for (const Switching& s : kSwitchings) {
            if (!s.added) continue;
            const int fu = UnitAt(s.failedAddress), su = UnitAt(s.spareAddress);
            Card(su, s.spareSlot - 1).cardType = s.type;
            g_project.unitIdent[su].cards[s.spareSlot - 1] = g_project.unitIdent[fu].cards[s.failedSlot - 1];
        }
        // The twin decoder at 7 keeps a second option block.
        sim_.Edit([](headend_sim::Simulator& s) {
            headend_sim::ClassicCardMemory& blocks = s.bus().UnitAt(7)->cards[2].classic;
            QByteArray first = blocks.Block(0x22).leftJustified(24, '\0', true);
            first[0] = char(first[0] | 0x40);
            blocks.SetBlock(0x22, first);
        });
    }

    // The demo head-end with a copy of each failed card the demo has no
    // spare for.
    static QString WithSpares() {
        QStringList lines = DemoHeadEnd().split(u'\n');
        for (const Switching& s : kSwitchings) {
            if (!s.added) continue;
            const int failedUnit =
                lines.indexOf(QRegularExpression(QStringLiteral("^unit %1 .*").arg(s.failedAddress)));
            const int spareUnit =
                lines.indexOf(QRegularExpression(QStringLiteral("^unit %1 .*").arg(s.spareAddress)));
            const QRegularExpression card(QStringLiteral("^  card %1 (type=.*)").arg(s.failedSlot));
            // The card's line and the lines under it (its services, log book, measurements).
            QStringList copy;
            for (int i = failedUnit + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("unit "));
                 ++i) {
                if (const auto m = card.match(lines[i]); m.hasMatch()) {
                    copy << QStringLiteral("  card %1 %2").arg(s.spareSlot).arg(m.captured(1));
                    while (++i < lines.size() && !lines[i].startsWith(QLatin1String("unit ")) &&
                           !lines[i].startsWith(QLatin1String("  card ")))
                        copy << lines[i];
                    break;
                }
            }
            EXPECT_FALSE(copy.isEmpty()) << "no card " << s.failedSlot << " at " << s.failedAddress;
            for (qsizetype k = copy.size(); k-- > 0;)
                lines.insert(spareUnit + 1, copy[k]);
        }
        return lines.join(u'\n');
    }

    static int UnitAt(int address) {
        for (int u = 0; u < Header().unitCount; ++u)
            if (Header().busAddress[u] == address) return u;
        ADD_FAILURE() << "no unit at " << address;
        return 0;
    }

    // Switches from the failed card to the spare and records what each of
    // the two was sent; `frames` gets the spare's sub-command frames
    // ([n][sub-command][data]).
    void Switch(const Switching& s, QStringList& failed, QStringList& spare,
                QList<QByteArray>* frames = nullptr) {
        QList<QByteArray> requests;
        sim_.Edit([&](headend_sim::Simulator& sim) {
            sim.bus().log = [&](const QString& line) {
                if (line.startsWith(QLatin1String("-> ")))
                    requests << QByteArray::fromHex(line.mid(3).remove(u' ').toLatin1());
            };
        });
        Ersatzkartenschaltung dialog;
        const auto choose = [&](const char* unitCombo, const char* cardCombo, int address, int slot) {
            auto* unit = dialog.findChild<QComboBox*>(QString::fromLatin1(unitCombo));
            unit->setCurrentIndex(UnitAt(address));
            Q_EMIT unit->activated(UnitAt(address));
            dialog.findChild<QComboBox*>(QString::fromLatin1(cardCombo))->setCurrentIndex(slot);
        };
        choose("1272", "1273", s.failedAddress, s.failedSlot);
        choose("1274", "1275", s.spareAddress, s.spareSlot);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The spare card was successful activated!"));
        dialog.OnActivateSpareCard();
        boxes.Verify();
        sim_.Edit([](headend_sim::Simulator& sim) { sim.bus().log = nullptr; });

        for (const QByteArray& raw : requests) {
            if (raw.size() < 7) continue;
            const uint8_t command = uint8_t(raw[4]);
            if (command == 0x40 || command == 0x42 || command == 0xF1)
                continue; // the unit's identity, bus speed
            const int address = uint8_t(raw[3]), slot = uint8_t(raw[6]);
            QStringList* to = address == s.failedAddress && slot == s.failedSlot ? &failed
                              : address == s.spareAddress && slot == s.spareSlot ? &spare
                                                                                 : nullptr;
            EXPECT_NE(to, nullptr) << "a request to card " << slot << " at " << address;
            if (!to) continue;
            if (frames && to == &spare && command == 0xE7) *frames << raw.mid(7, uint8_t(raw[7]) + 1);
            const QString token = Token(raw);
            if ((token == QLatin1String("tlv") || token == QLatin1String("xml")) && !to->isEmpty() &&
                to->last() == token)
                continue;
            *to << token;
        }
    }
};

TEST_F(SpareCardStepsTest, EveryFamilyGetsTheSwitchsOwnSteps) {
    CollectOutputTransportStreams();
    int streams = 0;
    for (int i = 0; i < std::min(g_project.outputStreamCount, kOutputStreamEntries); ++i)
        streams += g_project.outputStreams[i].name[0] != 0;
    ASSERT_GT(streams, 0);
    ASSERT_EQ(Header().nitOptions & 0x05, 0x05);

    for (const Switching& s : kSwitchings) {
        SCOPED_TRACE(QStringLiteral("type %1, card %2 at %3 to card %4 at %5")
                         .arg(s.type, 2, 16)
                         .arg(s.failedSlot)
                         .arg(s.failedAddress)
                         .arg(s.spareSlot)
                         .arg(s.spareAddress)
                         .toStdString());
        ASSERT_EQ(Card(UnitAt(s.failedAddress), s.failedSlot - 1).cardType, s.type);
        QStringList failed, spare;
        Switch(s, failed, spare);
        EXPECT_EQ(failed.join(u' ').toStdString(), Expand(s.failed, streams).toStdString()) << "failed card";
        EXPECT_EQ(spare.join(u' ').toStdString(), Expand(s.spare, streams).toStdString()) << "spare card";
        EXPECT_EQ(Card(UnitAt(s.spareAddress), s.spareSlot - 1).cardType, s.type);
    }
}

// The spare's transport-stream list has a short frame of its own: index,
// TS-ID, the cable delivery descriptor with the frequency's four digits and
// the symbol rate's, no original_network_id and no descriptor-loop length;
// then the NIT settings with the number of entries sent.
TEST_F(SpareCardStepsTest, SpareGetsTheShortTransportStreamList) {
    const Switching& qam = kSwitchings[4];
    ASSERT_EQ(qam.type, 0x70);
    QStringList failed, spare;
    QList<QByteArray> frames;
    Switch(qam, failed, spare, &frames);
    QList<QByteArray> expected;
    int sent = 0;
    for (int i = 0; i < g_project.outputStreamCount; ++i) {
        const OutputStreamEntry& e = g_project.outputStreams[i];
        if (!e.name[0]) continue;
        const uint8_t fh = e.freqHigh, fl = e.freqLow;
        const uint8_t frame[] = {0x11,
                                 0x37,
                                 uint8_t(i),
                                 uint8_t(e.tsid >> 8),
                                 uint8_t(e.tsid),
                                 0x44,
                                 11,
                                 uint8_t(fh >> 4),
                                 uint8_t((fh & 0x0F) << 4 | fl >> 4),
                                 uint8_t((fl & 0x0F) << 4),
                                 0x00,
                                 0xFF,
                                 0xF2,
                                 e.modulation,
                                 0x00,
                                 e.srHigh,
                                 e.srLow,
                                 0x0F};
        expected << QByteArray(reinterpret_cast<const char*>(frame), sizeof frame);
        ++sent;
    }
    ASSERT_GT(sent, 1);
    const uint8_t settings[] = {0x05,
                                0x35,
                                Header().nitOptions,
                                uint8_t(sent),
                                uint8_t(Header().networkId >> 8),
                                uint8_t(Header().networkId)};
    expected << QByteArray(reinterpret_cast<const char*>(settings), sizeof settings);
    QList<QByteArray> list;
    for (const QByteArray& f : frames)
        if (f.size() > 1 && (uint8_t(f[1]) == 0x37 || uint8_t(f[1]) == 0x35)) list << f;
    ASSERT_EQ(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].toHex(' ').toStdString(), expected[i].toHex(' ').toStdString()) << "frame " << i;
}

} // namespace
} // namespace spare_steps
} // namespace unit_test
