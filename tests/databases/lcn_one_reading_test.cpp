// The project's LCN file as the LCN editor shows it and as the NIT
// programming sends it to a simulated ZL 3: one reading for both, whatever
// the line ends, a section present twice or a table tag spelled otherwise.
// A file the editor cannot show whole is named on open and Close keeps it.
#include "databases_fixture.h"

#include "databases/lcn_dlg.h"
#include "databases/netzwerk_dlg.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cstring>
#include <ostream>
#include <vector>

namespace lcn_one_reading {

// One planned service as it reaches the controller in a 0xCF entry: ON-ID,
// TS-ID, service id, LCN (bit 15 for HD in IEC mode).
struct SentEntry {
    uint16_t onid = 0, tsid = 0, serviceId = 0, lcn = 0;
    bool operator==(const SentEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SentEntry& e) {
    return out << e.lcn << ':' << e.tsid << '/' << e.onid << '/' << e.serviceId;
}

// What the editor shows: the mode and the rows as the controller would get them.
struct Reading {
    int mode = -1;
    std::vector<SentEntry> entries;
};

const QByteArray kModeHead = ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n";
const QByteArray kFormatHead = ";Valid Input format of the IDs: hex or dec\r\n";
const QByteArray kTableHead = ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                              ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n";
// The third service id starts with a letter: no row when read as decimal.
const QByteArray kRows = "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                         "0002;44d;1;2ee3;1;Arte\r\n"
                         "0010;453;1;a1f;10;Radio Eins\r\n";

QByteArray PlanFile(const QByteArray& mode, const QByteArray& format, const QByteArray& tableTag) {
    return kModeHead + mode + kFormatHead + format + kTableHead + tableTag + kRows;
}

// The file as the editor writes it: mode 1, IDs in hex.
const QByteArray kWritten = PlanFile("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\nhex\r\n", "[LCN-Tab]\r\n");

class LcnOneReading : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        project::ResetProject();
        savedPath_ = project::projectPath;
        savedUntitled_ = project::untitled;
        project::projectPath = PathOf(QStringLiteral("plan.w16"));
        project::untitled = 0;
        project::idFormatHex = 1;
        std::strcpy(project::interfaceName, "COM1");
        project::interfaceChecked = 0;
        project::quietMode = 0;
        bus::CloseSerialPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3);
        project::ProjectHeader& h = project::Header();
        h.unitCount = 2;
        h.busAddress[0] = 1;
        h.busAddress[1] = 5;
        project::Unit(0).unitType = project::kUnitTypeQ5;
        project::Unit(1).unitType = project::kUnitTypeW16;
        h.busControllerPresent = 1;
        project::BusController().controllerType = 2; // ZL 3
        h.nitOptions = 0x8F;                         // with LCN
        h.nitParams[0] = 3;                          // source unit
        h.nitParams[1] = 0x82;                       // slot 2, output B
        Put(QStringLiteral("Satelliten/lcn_database.dat"),
            kFormatHead + "[ID-Format]\r\nhex\r\n" + kTableHead + "[LCN-Tab]\r\n0001;44d;1;2ee3;1;Arte\r\n");
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        platform::SetAnswerWaitScale(1.0);
        project::projectPath = savedPath_;
        project::untitled = savedUntitled_;
        DatabasesTest::TearDown();
    }

    // Opens the editor from the network dialog's "LCN-Editing" and reads
    // what it shows; then leaves it by Close or by Escape.
    Reading OpenEditor(NetzwerkDLG& network, bool close) {
        Reading shown;
        modals_.Expect(QStringLiteral("dialog275"), [&shown, close](QDialog* editor) {
            shown.mode = editor->findChild<QRadioButton*>(QStringLiteral("2465"))->isChecked() ? 1 : 0;
            auto* grid = editor->findChild<QTableWidget*>(QStringLiteral("2274"));
            const auto number = [grid](int row, int column, int base) {
                return uint16_t(grid->item(row, column)->text().toUInt(nullptr, base));
            };
            // The last row is the empty one that takes appended services.
            for (int row = LCN_Dlg::kFirstRow; row + 1 < grid->rowCount(); ++row) {
                const bool hd = grid->item(row, 2)->text() == QLatin1String("HD-TV");
                shown.entries.push_back(
                    {number(row, 5, 16), number(row, 4, 16), number(row, 3, 16),
                     uint16_t(number(row, 0, 10) | (shown.mode == 1 && hd ? 0x8000 : 0))});
            }
            EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("1676"))->text(),
                      QStringLiteral("Planned LCN-Table: (%1 Programs)").arg(shown.entries.size()));
            if (close)
                QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
            else
                QTest::keyClick(editor, Qt::Key_Escape);
        });
        network.findChild<QPushButton*>(QStringLiteral("1674"))->click();
        modals_.Verify();
        return shown;
    }

    // Programs the NIT from the network dialog and reads what the controller got.
    Reading ProgramNit(NetzwerkDLG& network, bool refused) {
        EXPECT_TRUE(sim_.Start(QStringLiteral("controller type=0x1003 firmware=1,6\n")))
            << sim_.Error().toStdString();
        QFile::remove(PathOf(QStringLiteral("COM1")));
        QFile::link(sim_.SlavePath(), PathOf(QStringLiteral("COM1")));
        if (refused) {
            boxes_.Expect(QStringLiteral("No valid LCN-Table found!"));
            boxes_.Expect(QStringLiteral("ZL 3 not programmend!"));
        } else {
            boxes_.Expect(QStringLiteral("ZL 3 was programmend successful!"));
        }
        network.findChild<QPushButton*>(QStringLiteral("1671"))->click();
        boxes_.Verify();
        QList<QByteArray> received;
        sim_.Edit([&](headend_sim::Simulator& s) { received = s.bus().Received(); });
        bus::CloseSerialPort();
        sim_.Stop();
        QFile::remove(PathOf(QStringLiteral("COM1")));
        Reading sent;
        int count = 0;
        for (const QByteArray& t : received) {
            if (t.size() < 7) continue;
            const auto* d = reinterpret_cast<const uint8_t*>(t.constData()) + 6;
            if (d[-2] == 0xD1) {
                count = d[8];
                sent.mode = d[9];
            }
            if (d[-2] != 0xCF) continue;
            for (int i = 0; i < 10; ++i) {
                const uint8_t* e = d + 1 + 8 * i;
                const auto word = [e](int at) { return uint16_t(e[at] | e[at + 1] << 8); };
                if (int(sent.entries.size()) < count)
                    sent.entries.push_back({word(0), word(2), word(4), word(6)});
            }
        }
        return sent;
    }

    headend_sim::PtySimulator sim_;
    QString savedPath_;
    int savedUntitled_ = 1;
};

// Each variant opened in the editor (left by Escape) and then programmed:
// the controller gets the mode and the rows the editor showed. Close then
// writes a file read whole in the form the editor writes, and keeps any
// other byte for byte.
TEST_F(LcnOneReading, EditorShowsWhatTheNitSendsAndKeepsWhatItCannotShow) {
    const auto lineEnds = [](const char* end) { return QByteArray(kWritten).replace("\r\n", end); };
    const SentEntry erste{1, 0x3fb, 0x6dca, 0x8001};
    const SentEntry arte{1, 0x44d, 0x2ee3, 2};
    const SentEntry radio{1, 0x453, 0xa1f, 10};
    const struct {
        const char* what;
        QByteArray file;
        bool whole;
        int mode;
        std::vector<SentEntry> entries;
    } cases[] = {
        {"CR LF", kWritten, true, 1, {erste, arte, radio}},
        {"LF", lineEnds("\n"), true, 1, {erste, arte, radio}},
        {"no final line end", kWritten.chopped(2), true, 1, {erste, arte, radio}},
        {"LF, no final line end", lineEnds("\n").chopped(1), true, 1, {erste, arte, radio}},
        // One line: its first row, the rest taken as its name.
        {"CR alone", lineEnds("\r"), false, 1, {erste}},
        {"table tag [LCN-TAB]",
         PlanFile("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\nhex\r\n", "[LCN-TAB]\r\n"),
         false,
         1,
         {}},
        {"no table tag", PlanFile("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\nhex\r\n", ""), false, 1, {}},
        {"[LCN-Mode] twice",
         PlanFile("[LCN-Mode]\r\n0\r\n[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\nhex\r\n", "[LCN-Tab]\r\n"),
         false,
         1,
         {erste, arte, radio}},
        // Read as decimal: 3fb as 3, and "a1f" no number.
        {"[ID-Format] twice",
         PlanFile("[LCN-Mode]\r\n1\r\n", "[ID-Format]\r\nhex\r\n[ID-Format]\r\ndec\r\n", "[LCN-Tab]\r\n"),
         false,
         1,
         {{1, 3, 6, 0x8001}, {1, 44, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QStringLiteral("plan.lcn");
        Put(table, c.file);
        NetzwerkDLG network;
        network.show();
        if (!c.whole) boxes_.Expect(QStringLiteral("The LCN-Table could not be read whole:"));
        const Reading shown = OpenEditor(network, false);
        boxes_.Verify();
        EXPECT_EQ(shown.mode, c.mode);
        EXPECT_EQ(shown.entries, c.entries);

        const Reading sent = ProgramNit(network, c.entries.empty());
        if (!c.entries.empty()) {
            EXPECT_EQ(sent.mode, shown.mode);
            EXPECT_EQ(sent.entries, shown.entries);
        }

        if (!c.whole) boxes_.Expect(QStringLiteral("The LCN-Table could not be read whole:"));
        OpenEditor(network, true);
        boxes_.Verify();
        EXPECT_EQ(Read(table), c.whole ? kWritten : c.file);
        network.reject();
    }
}

} // namespace lcn_one_reading
