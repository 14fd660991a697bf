// The NIT configuration of a ZL 3 programmed and read back against the
// simulated bus controller over a pseudo-terminal.
#include "databases_fixture.h"
#include "link/nit_transfer.h"

#include "databases/netzwerk_dlg.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QPushButton>
#include <cstring>

using namespace project;

namespace {

// Programs a NIT configuration into a simulated ZL 3 and checks the telegrams received, the
// message boxes and the project data. NitTransfer fills the header and writes plan.lcn;
// StartController() links the simulator's terminal under the name COM1, which interfaceName holds,
// and Received() with Commands() show what arrived. Hex() lets the expected bytes be written as
// they appear in a telegram. A test that starts several controllers closes the port, stops the
// simulator and removes the link after each round. The name descriptor is tested without a
// controller.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

class NitTransfer : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        ResetProject();
        savedPath_ = projectPath;
        projectPath = PathOf(QStringLiteral("plan.w16"));
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        quietMode = 0;
        // Closed here and in TearDown(), so that no test begins on a connection opened by another.
        bus::CloseSerialPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine

        ProjectHeader& h = Header();
        h.unitCount = 2;
        h.busAddress[0] = 1;
        h.busAddress[1] = 5;
        Unit(0).unitType = kUnitTypeQ5;
        Unit(1).unitType = kUnitTypeW16;
        h.busControllerPresent = 1;
        BusController().controllerType = 2; // ZL 3
        h.nitOptions = 0x8F;                // CABLE-NIT, new id and name, dynamic, with LCN
        h.networkId = 0x1A;
        h.nitPid = 0x10;
        h.nitParams[0] = 3;    // source unit
        h.nitParams[1] = 0x82; // slot 2, output B
        h.nitParams[2] = 9;    // static rows: two pages
        // The entries run from 0x474 in steps of 8 up to 0x4b4. A page takes eight of them at two
        // bytes each, so the ninth is what forces a second page.
        for (int r = 0; r < 9; ++r) {
            const uint32_t row = 0x474 + 8 * r;
            std::memcpy(h.staticNetworkEntries[r], &row, 4);
        }
        std::strcpy(h.networkName, "Kabel Nord");

        // Eleven services (two pages), the first HD in IEC mode.
        QByteArray lcn = ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n[LCN-Mode]\r\n1\r\n"
                         "[ID-Format]\r\nhex\r\n[LCN-Tab]\r\n"
                         "0001;3fb;1;6dca;2;Das Erste HD\r\n";
        // The LCN is written in decimal and the service id in hex: i = 11 gives LCN 0021 and
        // service id b. LCNs from 12 to 21 have two digits, so the leading "00" always makes four.
        for (int i = 2; i <= 11; ++i)
            lcn +=
                "00" + QByteArray::number(i + 10) + ";44d;1;" + QByteArray::number(i, 16) + ";1;Program\r\n";
        Put(QStringLiteral("plan.lcn"), lcn);
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        projectPath = savedPath_;
        DatabasesTest::TearDown();
    }
    // ASSERT_TRUE leaves only this helper, so after a failed start the calling test goes on
    // without a link. QFile::link() does not replace an existing name, hence the removal before
    // it.
    void StartController(const char* line) {
        ASSERT_TRUE(sim_.Start(QString::fromLatin1(line))) << sim_.Error().toStdString();
        QFile::remove(PathOf(QStringLiteral("COM1"))); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), PathOf(QStringLiteral("COM1")));
    }
    // The list is copied out inside Edit(), and the tests then work on their own copy.
    QList<QByteArray> Received() {
        QList<QByteArray> received;
        sim_.Edit([&](headend_sim::Simulator& s) { received = s.bus().Received(); });
        return received;
    }
    // Byte 4 of a telegram is its command. A telegram too short to have one counts as 0, so the
    // result keeps one byte per telegram and its positions match the list.
    static QByteArray Commands(const QList<QByteArray>& telegrams) {
        QByteArray commands;
        for (const QByteArray& t : telegrams)
            commands += t.size() > 4 ? t[4] : '\0';
        return commands;
    }

    headend_sim::PtySimulator sim_;
    testing_support::ScriptedMessageBoxes boxes_;
    QString savedPath_;
};

// Tag 0x40 and a length byte precede the text. An empty name is sent as one blank, giving three
// bytes in all. Fifty letters give 52 bytes, which need four pages of 16, or 64 bytes, and still
// fit the buffer of 70. The memset fills the name without a terminating zero of its own, relying
// on the emptied header behind it.
TEST(NetworkNameDescriptor, EmptyNameIsOneBlankAndLongNamesFillFourPages) {
    ResetProject();
    uint8_t buffer[70] = {};
    ASSERT_EQ(nit::BuildNetworkNameDescriptor(buffer), 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 3), Hex("400120"));
    std::memset(Header().networkName, 'n', 50);
    EXPECT_EQ(nit::BuildNetworkNameDescriptor(buffer), 52); // 4 pages of 16
    EXPECT_EQ(buffer[1], 50);
    EXPECT_EQ(buffer[51], 'n');
}

TEST_F(NitTransfer, ProgramsTheTelegramsByteForByteAndReadsThemBack) {
    // Version 1,6 is the lowest accepted with LCN; the next test shows 1,5 being refused.
    StartController("controller type=0x1003 firmware=1,6\n");
    boxes_.Expect(QStringLiteral("ZL 3 was programmend successful!"), platform::IDOK,
                  QStringLiteral("Information"));
    ASSERT_TRUE(nit::ProgramNitZl3());
    boxes_.Verify();
    const QList<QByteArray> sent = Received();
    // Two queries come first, then 0xE1 and 0xD1, two pages of static rows with 0xD3, two pages of
    // services with 0xCF and the name with 0xD5. The indices into sent below depend on this order,
    // so a difference ends the test here.
    ASSERT_EQ(Commands(sent), Hex("4042e1d1d3d3cfcfd5"));
    // The bus addresses 1 and 5 of the two units lead the data; the other 18 places are filled
    // with 0xFF.
    EXPECT_EQ(sent[2], Hex("55aa18f2e115"
                           "0105ffffffffffffffffffffffffffffffffffff"
                           "0c"));
    // The data follow SetUp(): options 8f, 9 static rows, source unit 3, output 82, then PID 0010
    // and network ID 001a with the high byte first, 0b for eleven services and 01 for the IEC
    // mode.
    EXPECT_EQ(sent[3], Hex("55aa0ef2d12f"
                           "8f0903820010001a0b01"
                           "ad"));
    // Page 0 of the static rows: 474, 47C, 484, ... high byte first.
    EXPECT_EQ(sent[4].mid(6, 17), Hex("00"
                                      "0474047c0484048c0494049c04a404ac"));
    EXPECT_EQ(sent[5].mid(6, 3), Hex("0104b4"));
    // ON-ID, TS-ID, service id, LCN low byte first; HD in IEC mode sets bit 15.
    EXPECT_EQ(sent[6].mid(6, 17), Hex("00"
                                      "0100fb03ca6d0180"
                                      "01004d0402000c00"));
    // Page 0 takes ten services of eight bytes, so page 1 opens with the eleventh: service id 0x0b
    // and LCN 21, which is 0x15.
    EXPECT_EQ(sent[7].mid(6, 9), Hex("01"
                                     "01004d040b001500"));
    EXPECT_EQ(sent[8].mid(2, 3), Hex("15f2d5"));
    // Behind the page number come tag 0x40, length 0x0a and the ten letters; zeros fill these
    // twelve bytes up to sixteen.
    EXPECT_EQ(sent[8].mid(6, 17), Hex("00"
                                      "400a4b6162656c204e6f7264000000"
                                      "00"));

    const ProjectHeader programmed = Header();
    const LcnTable lcn = lcnTable;
    // Everything the read has to bring back is cleared first. Otherwise a read that stored nothing
    // would still pass the comparison.
    Header().nitOptions = 0;
    Header().networkId = 0;
    Header().nitPid = 0;
    std::memset(Header().nitParams, 0, sizeof Header().nitParams);
    std::memset(Header().staticNetworkEntries, 0, sizeof Header().staticNetworkEntries);
    std::memset(Header().networkName, 0, sizeof Header().networkName);
    std::memset(&lcnTable, 0, sizeof lcnTable);
    ASSERT_TRUE(nit::ReadNitZl3());
    EXPECT_EQ(std::memcmp(&Header(), &programmed, sizeof programmed), 0);
    ASSERT_EQ(lcnTable.count, 11);
    EXPECT_EQ(lcnTable.mode, 1);
    for (int i = 0; i < 11; ++i) {
        // The HD bit is added on sending, so the first row comes back as 0x8001 where the table
        // loaded from the file holds 1.
        const uint16_t hdBit = i == 0 ? 0x8000 : 0;
        EXPECT_EQ(lcnTable.rows[i].lcn, lcn.rows[i].lcn | hdBit) << i;
        EXPECT_EQ(lcnTable.rows[i].serviceId, lcn.rows[i].serviceId) << i;
        EXPECT_EQ(lcnTable.rows[i].tsid, lcn.rows[i].tsid) << i;
        EXPECT_EQ(lcnTable.rows[i].onid, lcn.rows[i].onid) << i;
    }
    int closed = 0;
    sim_.Edit([&](headend_sim::Simulator& s) { closed = s.bus().Controller()->nit.closed; });
    EXPECT_EQ(closed, 1);
}

TEST_F(NitTransfer, RefusalsComeBeforeTheFirstTelegramThatChangesTheController) {
    struct Case {
        const char* what;
        const char* controller;
        int extraServices;
        QString message;
        QByteArray commands;
    };
    const Case cases[] = {
        {"old version", "controller type=0x1003 firmware=1,5\n", 0,
         QStringLiteral("Requested bus controller version for LCN-Support: xx.06 or higher!\n\nActual bus "
                        "controller version: xx.05"),
         Hex("4042")},
        {"not a ZL 3", "controller type=0x1002 firmware=1,6\n", 0, QString(), Hex("40")},
        {"too many services", "controller type=0x1003 firmware=1,6\n", 190,
         QStringLiteral("Max. 200 programs can be handled by the Q-ZL 3!"), Hex("4042")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartController(c.controller);
        // The eleven services of SetUp() and 190 more make 201, one above the limit. The longer
        // file is not put back, so a case added behind this one would start with it.
        if (c.extraServices) {
            QByteArray lcn = Read(QStringLiteral("plan.lcn"));
            for (int i = 0; i < c.extraServices; ++i)
                lcn += "0500;1;1;1;1;More\r\n";
            Put(QStringLiteral("plan.lcn"), lcn);
        }
        // A wrong device type brings a single box; the other refusals give their reason first and
        // then the general message.
        if (c.message.isEmpty()) {
            boxes_.Expect(QStringLiteral("ZL 3  not identified!"));
        } else {
            boxes_.Expect(c.message);
            boxes_.Expect(QStringLiteral("ZL 3 not programmend!"));
        }
        EXPECT_FALSE(nit::ProgramNitZl3());
        boxes_.Verify();
        // In a successful run 0xE1 is the first telegram that carries settings. The expected lists
        // end before it, after 0x40 for a wrong type and after 0x42 for the version or the number
        // of services.
        EXPECT_EQ(Commands(Received()), c.commands);
        bus::CloseSerialPort();
        sim_.Stop();
        QFile::remove(PathOf(QStringLiteral("COM1")));
    }
}

TEST_F(NitTransfer, ReadFailingPartWayLeavesTheProjectAsItWas) {
    StartController("controller type=0x1003 firmware=1,6\n");
    boxes_.Expect(QStringLiteral("programmend successful"));
    ASSERT_TRUE(nit::ProgramNitZl3());
    // These values differ from the 0x1A and 9 the controller now holds, so a read that stored its
    // first answers before failing would show in the comparison.
    Header().networkId = 0x4711;
    Header().nitParams[2] = 0;
    const ProjectHeader before = Header();
    sim_.Edit([](headend_sim::Simulator& s) {
        // 130 is the 0x82 named in the expected message.
        s.bus().Controller()->faults.refusal = 130;
        s.bus().Controller()->faults.refusalCommand = 0xCE;
    });
    boxes_.Expect("The buscontroller refused the command 0xCE!\n\nError code: 0x82", platform::IDOK,
                  "Buscontroller");
    EXPECT_FALSE(nit::ReadNitZl3());
    EXPECT_EQ(std::memcmp(&Header(), &before, sizeof before), 0);
}

// The NIT programming reads the mode and the ID format from the line after
// their tag, however blanks and line ends close the tag's line; a tag
// without a value gives mode 0 (decimal IDs), never the byte that happens to
// follow. What reaches the controller: the mode in 0xD1, the first entry of
// 0xCF (ON-ID, TS-ID, service id, LCN low byte first; HD in IEC mode with bit
// 15). The IDs are decimal digits, so that a table read as decimal shows it.
TEST_F(NitTransfer, ModeAndIdFormatAreTheLineAfterTheirTag) {
    // An empty argument drops the tag with its value, so the next line is a comment or the table.
    // The file holds one service, whose ID digits are valid in both formats.
    const auto file = [](const QByteArray& mode, const QByteArray& format) {
        return ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n" + mode +
               ";Valid Input format of the IDs: hex or dec\r\n" + format + "[LCN-Tab]\r\n" +
               "1000;1153;1;2812;2;Das Erste HD\r\n";
    };
    // The two literals are joined before they are converted, so the odd split does no harm: 16
    // digits, 8 bytes. Read as hex, 1153 gives 53 11 and 2812 gives 28 12 with the low byte
    // first... LCN 1000 is 0x3e8, and with bit 15 it becomes 0x83e8, sent as e8 83.
    const QByteArray hexIec = Hex("01005311122"
                                  "8e883");
    const struct {
        const char* what;
        QByteArray file;
        int mode;
        QByteArray entry;
    } cases[] = {
        {"blank after the tag", file("[LCN-Mode] \r\n1\r\n", "[ID-Format] \r\nhex\r\n"), 1, hexIec},
        {"CR CR LF", file("[LCN-Mode]\r\r\n1\r\r\n", "[ID-Format]\r\r\nhex\r\r\n"), 1, hexIec},
        {"LF", file("[LCN-Mode]\n1\n", "[ID-Format]\nhex\n"), 1, hexIec},
        {"tabs", file("\t[LCN-Mode]\t\r\n\t1\t\r\n", "[ID-Format]\t\t\r\nhex\t\r\n"), 1, hexIec},
        {"a blank line between", file("[LCN-Mode]\r\n \r\n1\r\n", "[ID-Format]\r\n\r\nhex\r\n"), 1, hexIec},
        {"mode without value", file("[LCN-Mode]\r\n", "[ID-Format]\r\nhex\r\n"), 0,
         Hex("0100531112"
             "28e803")},
        // 1153 and 2812 read as decimal numbers.
        {"ID format without value", file("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\n"), 1,
         Hex("01008104fc0ae883")},
        {"no line after the tags", file("", "") + "[ID-Format]\t[LCN-Mode] ", 0, Hex("01008104fc0ae803")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(QStringLiteral("plan.lcn"), c.file);
        StartController("controller type=0x1003 firmware=1,6\n");
        NetzwerkDLG d;
        d.show();
        boxes_.Expect(QStringLiteral("ZL 3 was programmend successful!"));
        // Goes through the dialog's button instead of calling ProgramNitZl3(). The file differs
        // from case to case, so a table kept from the round before would show up as a wrong entry.
        d.findChild<QPushButton*>(QStringLiteral("1671"))->click();
        boxes_.Verify();
        d.reject();
        QByteArray d1, cf;
        for (const QByteArray& t : Received()) {
            if (t.size() > 6 && uint8_t(t[4]) == 0xD1) d1 = t;
            // Only the first 0xCF telegram is kept, since page 0 holds the first service.
            if (t.size() > 6 && uint8_t(t[4]) == 0xCF && cf.isEmpty()) cf = t;
        }
        // Six bytes come before the ten of data and one after them, so the service count and the
        // mode, the last two data bytes, stand at 14 and 15.
        ASSERT_EQ(d1.size(), 17);
        EXPECT_EQ(d1.mid(14, 2), QByteArray("\x01") + char(c.mode)); // one entry, the mode
        // Byte 6 is the page number, so the first entry takes the eight bytes from 7 on.
        EXPECT_EQ(cf.mid(7, 8), c.entry);
        bus::CloseSerialPort();
        sim_.Stop();
        QFile::remove(PathOf(QStringLiteral("COM1")));
    }
}

} // namespace
