// The multi-output FM card sheet, opened from the unit overview's rows and run
// against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_septra_pages.h"
#include "cards/analog/karte_septra_sheet.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0x84 hw=1 sw=0x30 tsid=0451,0452\n"
                      "  card 2 type=0x84 hw=1 sw=0x28 programs=\",Radio Eins,Radio Zwei\"\n"
                      "  card 3 type=0xDC hw=1 sw=0x30\n"
                      "  card 4 type=0x83 hw=1 sw=0x30\n"
                      "  card 5 type=0x82 hw=1 sw=0x30\n"
                      "  card 6 type=0x80 hw=1 sw=0x30 clock=14:35/59518\n";

using Bytes = std::vector<uint8_t>;

Bytes Of(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

using testing_support::On;

// The sheet's timer and the simulated card may take a while on a loaded machine.
bool WaitFor(const std::function<bool()>& done) {
    return testing_support::WaitFor(done, 20000);
}

using testing_support::Pick;

class SeptraSheetTest : public testing_support::CardSheetTest<Karte_Septra_Sheet> {
protected:
    SeptraSheetTest() : CardSheetTest(kCards, "dialog219", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    template <typename F> auto Sim(int slot, F f) {
        decltype(f(std::declval<headend_sim::Card&>())) result{};
        sim_.Edit([&](headend_sim::Simulator& s) { result = f(s.bus().UnitAt(1)->cards[size_t(slot)]); });
        return result;
    }
    // Parameters 1-27 of the card's record image.
    Bytes Parameters(int slot) {
        const auto p = Stored(slot);
        return Bytes(p.begin() + 1, p.end());
    }
    // The card's block of outputs 3-8.
    Bytes OutputBlocks(int slot) {
        return Sim(slot, [](headend_sim::Card& c) { return Of(c.classic.Block(0x00)); });
    }
    // What the card answers to one read sub-command.
    Bytes Answer(int slot, uint8_t sub, QByteArray data) {
        return Sim(slot, [&](headend_sim::Card& c) {
            return Of(c.classic.Answer(sub, data).value_or(QByteArray()));
        });
    }
    void Open(int row, const QString& type, const std::function<void(Karte_Septra_Sheet*)>& inside) {
        CardSheetTest::Open(row, type, [&](Karte_Septra_Sheet& d) { inside(&d); });
    }
    static void Search(Karte_Septra_Sheet* d) {
        On<QPushButton>(d->OutputPage(), 1698)->click();
        ASSERT_TRUE(WaitFor([d] { return d->OutputPage()->rows[0].program->isEnabled(); }));
    }
    // Picks line `index` of output n's program combo and waits for the selection.
    static void Select(Karte_Septra_Sheet* d, int n, int index) {
        Pick(d->OutputPage()->rows[size_t(n - 1)].program, index);
        ASSERT_TRUE(WaitFor([d] { return d->OutputPage()->pendingOutput == 0; }));
    }
    static QStringList Lines(QComboBox* combo) { return testing_support::ItemTexts(combo); }
};

// The cable card with eight outputs: both tuners, a search, three outputs
// switched to programs of tuners A and B, rows and options of outputs 1, 2
// and 8 changed, Program card. The card then holds bytes worked out by hand
// from the record map; Read card into an empty record gives the same record.
TEST_F(SeptraSheetTest, ProgramGivesTheHandWorkedBytesAndReadGivesTheRecordBack) {
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Parameters of the 1. Plug-in card"));
        QWidget* in = d->InputPage();
        // An empty cable card opens with 6900 kS/s and 64 QAM.
        EXPECT_EQ(On<QLineEdit>(in, 1563)->text(), "6900");
        EXPECT_EQ(On<QComboBox>(in, 1508)->currentText(), "64 QAM");
        EXPECT_FALSE(On<QLineEdit>(in, 1211)->isVisible());
        // Before any search the program combos are disabled.
        EXPECT_FALSE(d->OutputPage()->rows[0].program->isEnabled());

        On<QLineEdit>(in, 1688)->setText(QStringLiteral("Kabel Nord"));
        QComboBox* channelA = On<QComboBox>(in, 1042);
        Pick(channelA, channelA->count() - 1); // free
        On<QLineEdit>(in, 1036)->setText(QStringLiteral("114,5"));
        On<QLineEdit>(in, 1563)->setText(QStringLiteral("6875"));
        On<QComboBox>(in, 1508)->setCurrentIndex(4);
        On<QLineEdit>(in, 1689)->setText(QStringLiteral("Kabel Sued"));
        QComboBox* channelB = On<QComboBox>(in, 1043);
        Pick(channelB, channelB->findText(QStringLiteral("K 2")));
        EXPECT_EQ(On<QLineEdit>(in, 1037)->text(), "50,5");
        EXPECT_FALSE(On<QLineEdit>(in, 1037)->isEnabled());

        d->Tabs()->setCurrentIndex(1);
        Search(d);
        auto& rows = d->OutputPage()->rows;
        EXPECT_EQ(Lines(rows[0].program), QStringList({"[A] Radio Eins", "[A] Radio Zwei", "[A] Klassik",
                                                       "[B] Jazz Welle", "[B] Info Kanal"}));
        Select(d, 1, 1);
        Select(d, 2, 4);
        Select(d, 8, 3);
        // Selection frames: [output | tuner B][service id][TS-ID of the tuner].
        EXPECT_EQ(Sim(0, [](headend_sim::Card& c) { return c.septra->selections; }),
                  (std::vector<QByteArray>{QByteArray("\x01\x01\x02\x04\x51", 5),
                                           QByteArray("\x82\x02\x02\x04\x52", 5),
                                           QByteArray("\x88\x02\x01\x04\x52", 5)}));

        rows[0].frequency->setText(QStringLiteral("87,5"));
        rows[0].audioMode->setCurrentIndex(0);
        rows[0].hub->setCurrentIndex(0); // +9,0 dB
        rows[1].frequency->setText(QStringLiteral("107,5"));
        rows[1].audioMode->setCurrentIndex(2);
        rows[1].hub->setCurrentIndex(36); // -9,0 dB
        rows[1].active->setChecked(false);
        rows[7].frequency->setText(QStringLiteral("99,9"));

        Modals().Expect(QStringLiteral("dialog225"), [](QDialog* o) {
            EXPECT_EQ(o->windowTitle(), "Options of the 1. Program");
            o->findChild<QCheckBox*>(QStringLiteral("1711"))->setChecked(true);
            o->findChild<QCheckBox*>(QStringLiteral("1714"))->click();
            o->findChild<QLineEdit*>(QStringLiteral("1715"))->setText(QStringLiteral("01FF"));
            o->findChild<QLineEdit*>(QStringLiteral("1712"))->setText(QStringLiteral("0100"));
            o->findChild<QLineEdit*>(QStringLiteral("1716"))->setText(QStringLiteral("FFFF"));
            o->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        rows[0].options->click();
        EXPECT_TRUE(Modals().Done());

        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("Please start the channel search in the program overview to select the programs!",
                     platform::IDOK, "Information");
        d->ProgramButton()->click();
        boxes.Verify();
    });

    // Parameters 1-27 of program card: type, input frequency 114,5 (+27,
    // +28), flags, symbol rate 6875 (+40, +41), code rate, modulation
    // 128 QAM, output 1 (flags, hub 58, 87,50 MHz), input index, 0; tuner B
    // at K 2 (50,5 MHz), flags, 6900 kS/s, code rate, 64 QAM, output 2 (off,
    // auto, tuner B: 0x86; hub 22), its frequency 107,50, input index, 0.
    const Bytes parameters = {0x84, 0x45, 0x11, 0x00, 0x75, 0x68, 0x00, 0x04, 0x00,
                              0x3A, 0x50, 0x87, 0x00, 0x00, 0x05, 0x05, 0x00, 0x00,
                              0x69, 0x00, 0x03, 0x86, 0x16, 0x50, 0x07, 0x00, 0x00};
    EXPECT_EQ(Parameters(0), parameters);

    // Output blocks 3-8: stereo at 0,0 dB without a program (100,00 MHz);
    // output 8 stereo from tuner B at 99,90 MHz.
    Bytes aux;
    for (int k = 3; k <= 7; ++k)
        aux.insert(aux.end(), {0x01, 0x28, 0x00, 0x00});
    aux.insert(aux.end(), {0x05, 0x28, 0x90, 0x99});
    EXPECT_EQ(OutputBlocks(0), aux);

    // Program slots (0x04 answers): slot, service id, TS-ID, 0, the name.
    EXPECT_EQ(Answer(0, 0x04, QByteArray(1, 1)),
              Of(QByteArray("\x01\x01\x02\x04\x51\x00Radio Zwei\x00", 17)));
    EXPECT_EQ(Answer(0, 0x04, QByteArray(1, 2)),
              Of(QByteArray("\x02\x02\x02\x04\x52\x00Info Kanal\x00", 17)));
    EXPECT_EQ(Answer(0, 0x04, QByteArray(1, 8)),
              Of(QByteArray("\x08\x02\x01\x04\x52\x00Jazz Welle\x00", 17)));
    // RDS data of output 1: flags, the PS (8 characters of the name), PI, word.
    Bytes rds = {0x01, 0x00};
    for (char ch : std::string("Radio Zw"))
        rds.push_back(uint8_t(ch));
    rds.resize(22, 0);
    EXPECT_EQ(Answer(0, 0x26, QByteArray(1, 1)), rds);
    // Settings of output 1: options RDS on and from a PID (0x05), audio PID
    // 0x0100, PCR PID FFFF kept to 13 bits, RDS PID 0x01FF.
    EXPECT_EQ(Answer(0, 0x22, QByteArray(1, 1)), (Bytes{0x01, 0x05, 0x01, 0x00, 0x1F, 0xFF, 0x01, 0xFF}));

    // Read card into an empty record: every byte that travels comes back.
    // (Outputs 3-7 keep the first found line as their name in the record
    // but were never switched, so the card knows no name for them.)
    const CardRecord programmed = Card(0, 0);
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x84;
    Window().ShowUnit();
    testing_support::ReadRecords readBack;
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        d->ReadButton()->click();
        readBack.Take();
        QWidget* in = d->InputPage();
        EXPECT_EQ(On<QLineEdit>(in, 1036)->text(), "114,5");
        EXPECT_EQ(On<QComboBox>(in, 1043)->currentText(), "K 2");
        EXPECT_EQ(On<QLineEdit>(in, 1565)->text(), "6900");
        EXPECT_EQ(On<QComboBox>(in, 1508)->currentText(), "128 QAM");
        auto& rows = d->OutputPage()->rows;
        EXPECT_EQ(rows[0].frequency->text(), "87,50");
        EXPECT_EQ(rows[1].frequency->text(), "107,50");
        EXPECT_EQ(rows[0].hub->currentIndex(), 0);
        EXPECT_EQ(rows[1].hub->currentIndex(), 36);
        EXPECT_FALSE(rows[1].active->isChecked());
        EXPECT_EQ(rows[1].program->currentText(), "[B] Info Kanal");
        EXPECT_FALSE(rows[1].program->isEnabled());
        d->reject();
    });
    readBack.PutBack();
    const struct {
        int at, size;
    } travels[] = {{26, 4},  {34, 10}, {46, 42}, {193, 21}, {294, 24},  {622, 16},  {752, 32},  {786, 16},
                   {833, 3}, {840, 2}, {842, 4}, {848, 2},  {852, 168}, {1082, 40}, {1162, 17}, {1432, 16}};
    for (const auto& t : travels)
        EXPECT_EQ(Bytes(Card(0, 0).bytes() + t.at, Card(0, 0).bytes() + t.at + t.size),
                  Bytes(programmed.bytes() + t.at, programmed.bytes() + t.at + t.size))
            << "bytes at +" << t.at;
}

// The clock-time configuration (+1162) comes from the card with Read unit
// and with Read card, so that Program card gives the card its own setting
// back: a card taking the time from program 3 that has synchronised (0xA8)
// keeps that setting.
TEST_F(SeptraSheetTest, ReadUnitAndReadCardKeepTheClockTimeConfiguration) {
    Sim(5, [](headend_sim::Card& c) {
        c.classic.SetBlock(0xA2, QByteArray(1, 0x28));
        return 0;
    });
    Window().ReadUnit();
    ASSERT_EQ(Card(0, 5).cardType, 0x80);
    EXPECT_EQ(Card(0, 5).bytes()[1162], 0xA8) << "read by Read unit";

    Card(0, 5).bytes()[1162] = 0;
    QByteArray written;
    Open(5, QStringLiteral("FM-Multi 80"), [&](Karte_Septra_Sheet* d) {
        d->ReadButton()->click();
        EXPECT_EQ(Card(0, 5).bytes()[1162], 0xA8) << "read by Read card";
        Modals().Expect(QStringLiteral("dialog245"), [](QDialog* z) {
            EXPECT_TRUE(z->findChild<QCheckBox*>(QStringLiteral("1773"))->isChecked());
            EXPECT_EQ(z->findChild<QComboBox*>(QStringLiteral("1870"))->currentText(), "3");
            EXPECT_FALSE(z->findChild<QCheckBox*>(QStringLiteral("1774"))->isChecked());
            z->reject();
        });
        d->OutputPage()->clockSource->click();
        EXPECT_TRUE(Modals().Done());
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        d->ProgramButton()->click();
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received())
                if (r.size() > 9 && uint8_t(r[4]) == 0xE7 && uint8_t(r[6]) == 6 && uint8_t(r[8]) == 0xA3)
                    written += r.mid(9, uint8_t(r[7]) - 1);
        });
        d->reject();
    });
    EXPECT_EQ(written.toHex(' '), "a8") << "Program card sends the byte read";
    EXPECT_EQ(Sim(5, [](headend_sim::Card& c) { return c.classic.Block(0xA2); }).toHex(), "28");
}

// What an empty card opens with (cable tuners at 6900 kS/s, 64 QAM; outputs
// without a program in stereo at 0,0 dB) is shown only: Escape leaves the
// record as it was, Close stores it.
TEST_F(SeptraSheetTest, OpeningShowsTheDefaultsAndOnlyCloseStoresThem) {
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x84;
    Window().ShowUnit();
    const CardRecord before = Card(0, 0);
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        EXPECT_EQ(On<QLineEdit>(d->InputPage(), 1563)->text(), "6900");
        auto& rows = d->OutputPage()->rows;
        EXPECT_EQ(rows[0].audioMode->currentIndex(), 1);
        EXPECT_EQ(rows[0].hub->currentText(), rows[7].hub->currentText());
        EXPECT_EQ(rows[0].hub->currentIndex(), 18) << "0,0 dB";
        d->reject();
    });
    for (int i = 0; i < int(sizeof(CardRecord)); ++i)
        if (Card(0, 0).bytes()[i] != before.bytes()[i]) ADD_FAILURE() << "byte " << i;

    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) { testing_support::CloseWithOk(*d); });
    const uint8_t* r = Card(0, 0).bytes();
    EXPECT_EQ(r[41], 0x69) << "6900 kS/s";
    EXPECT_EQ(r[43], 3) << "64 QAM";
    EXPECT_EQ(r[34] & 0x03, 1) << "output 1 stereo";
    EXPECT_EQ(r[35], 40) << "output 1 at 0,0 dB";
    EXPECT_EQ(r[286 + 4 * 7] & 0x03, 1) << "output 8 stereo";
    EXPECT_EQ(r[287 + 4 * 7], 40);
}

// A hub the card reports that the list does not hold shows no entry, and
// the stored byte stays until an entry is chosen.
TEST_F(SeptraSheetTest, AnUnlistedHubKeepsItsByte) {
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    CardRecord& card = Card(0, 0);
    card.cardType = 0x84;
    std::strcpy(reinterpret_cast<char*>(card.bytes() + 46), "Radio Eins"); // output 1's program
    card.bytes()[34] = 0x01;
    card.bytes()[35] = 60; // +10,0 dB
    card.bytes()[286] = 0x01;
    card.bytes()[287] = 60;
    Window().ShowUnit();
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        EXPECT_EQ(d->OutputPage()->rows[0].hub->currentIndex(), -1);
        testing_support::CloseWithOk(*d);
    });
    EXPECT_EQ(card.bytes()[35], 60);
    EXPECT_EQ(card.bytes()[287], 60);
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        d->OutputPage()->rows[0].hub->setCurrentIndex(0); // +9,0 dB
        testing_support::CloseWithOk(*d);
    });
    EXPECT_EQ(card.bytes()[35], 58);
}

// The satellite card with four outputs: frequency, input, symbol rate and
// Viterbi rate of both tuners and the rows of outputs 1 and 2 reach program
// card as worked out by hand; the output blocks 3-8 travel with the
// defaults of outputs without a program.
TEST_F(SeptraSheetTest, SatelliteCardProgramsItsTuners) {
    Open(3, QStringLiteral("FM-Multi 83"), [&](Karte_Septra_Sheet* d) {
        QWidget* in = d->InputPage();
        On<QLineEdit>(in, 1211)->setText(QStringLiteral("1234"));
        On<QComboBox>(in, 1226)->setCurrentIndex(2);
        On<QLineEdit>(in, 1214)->setText(QStringLiteral("22.425"));
        On<QComboBox>(in, 1215)->setCurrentIndex(3);
        On<QLineEdit>(in, 1212)->setText(QStringLiteral("1345"));
        On<QComboBox>(in, 1227)->setCurrentIndex(1);
        On<QLineEdit>(in, 1216)->setText(QStringLiteral("27.5"));
        On<QComboBox>(in, 1217)->setCurrentIndex(1);
        auto& rows = d->OutputPage()->rows;
        rows[0].frequency->setText(QStringLiteral("88,8"));
        rows[1].frequency->setText(QStringLiteral("105,5"));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("Please start the channel search in the program overview to select the programs!",
                     platform::IDOK, "Information");
        d->ProgramButton()->click();
        boxes.Verify();
    });
    // Type, 1234 MHz, flags; 22,425 MS/s, 3/4, modulation byte; output 1
    // (stereo, 0,0 dB, 88,80 MHz); input 3; 0; tuner B 1345 MHz, flags,
    // 27,500 MS/s, 1/2, fifth digit; output 2 (stereo, 0,0 dB, 105,50 MHz);
    // input 2; 0.
    const Bytes parameters = {0x83, 0x34, 0x12, 0x00, 0x42, 0x22, 0x34, 0x00, 0x01,
                              0x28, 0x80, 0x88, 0x02, 0x00, 0x45, 0x13, 0x00, 0x50,
                              0x27, 0x12, 0x00, 0x01, 0x28, 0x50, 0x05, 0x01, 0x00};
    EXPECT_EQ(Parameters(3), parameters);
    Bytes aux;
    for (int k = 3; k <= 8; ++k)
        aux.insert(aux.end(), {0x01, 0x28, 0x00, 0x00});
    EXPECT_EQ(OutputBlocks(3), aux);
}

// A read puts output 1's flags (stereo) where the satellite card's page
// keeps the fifth digit of tuner A's symbol rate; Program card right after
// the read changes no tuner and gives no reminder of the channel search.
TEST_F(SeptraSheetTest, ProgramAfterReadChangesNoTuner) {
    Sim(4, [](headend_sim::Card& c) {
        c.parameters[9] = 0x01;
        return 0;
    });
    Open(4, QStringLiteral("FM-Multi 82"), [&](Karte_Septra_Sheet* d) {
        d->ReadButton()->click();
        ASSERT_EQ(Card(0, 4).bytes()[44], 0x01);
        testing_support::ScriptedMessageBoxes boxes; // none expected
        d->ProgramButton()->click();
        boxes.Verify();
        d->reject();
    });
}

// Firmware up to minor version 0x28 lists the programs with 0x08 (tuner in
// bit 7 of the index) and selects with five data bytes; a program without a
// name gets no line, and each line still selects the program it names. A
// stored program the search does not find is marked with "!" and cannot be
// chosen.
TEST_F(SeptraSheetTest, OldFirmwareSearchAndMissingProgram) {
    uint8_t* r = Card(0, 1).bytes();
    r[26] = 0x84;
    Card(0, 1).cardType = 0x84;
    std::strcpy(reinterpret_cast<char*>(r + 46 + 2 * 21), "Gone");
    r[622 + 4] = 0x99;
    r[622 + 5] = 0x09;
    Window().ShowUnit();
    Open(1, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        auto& rows = d->OutputPage()->rows;
        // Before the search: the stored program alone, without a mark.
        EXPECT_EQ(Lines(rows[2].program), QStringList({"[A] Gone"}));
        EXPECT_FALSE(rows[2].program->isEnabled());

        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("Die entsprechenden Programme sind mit einem '!' markiert", platform::IDOK,
                     "Information");
        d->Tabs()->setCurrentIndex(1);
        Search(d);
        boxes.Verify();
        EXPECT_EQ(Lines(rows[0].program),
                  QStringList({"[A] Radio Eins", "[A] Radio Zwei", "[B] Jazz Welle", "[B] Info Kanal"}));
        EXPECT_EQ(rows[2].program->currentText(), "! [A] Gone");

        Select(d, 1, 0);
        Select(d, 2, 3);
        Select(d, 3, rows[2].program->count() - 1); // the marked line: nothing sent
        // [output][service id][source byte: the card's index, bit 7 tuner B].
        EXPECT_EQ(
            Sim(1, [](headend_sim::Card& c) { return c.septra->selections; }),
            (std::vector<QByteArray>{QByteArray("\x01\x01\x02\x01", 4), QByteArray("\x02\x02\x02\x81", 4)}));
        EXPECT_EQ(rows[0].program->currentText(), "[A] Radio Eins");
        d->ShowOutputPage();
        EXPECT_EQ(rows[0].program->currentText(), "[A] Radio Eins");
        EXPECT_EQ(r[622] | r[623] << 8, 0x0102);
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 46), "Radio Eins");
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 852), "Radio Ei");
        EXPECT_EQ(r[624] | r[625] << 8, 0x0202);
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 46 + 2 * 21), "Gone");
    });
}

// The rows and input controls each type shows.
TEST_F(SeptraSheetTest, RowsAndInputControlsFollowTheType) {
    const struct {
        int row;
        const char* type;
        int outputs;
        bool satellite;
    } cases[] = {{2, "FM-Multi DC", 2, false}, {3, "FM-Multi 83", 4, true}, {4, "FM-Multi 82", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Open(c.row, QString::fromLatin1(c.type), [&](Karte_Septra_Sheet* d) {
            d->Tabs()->setCurrentIndex(1);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(d->OutputPage()->rows[size_t(k)].frequency->isVisible(), k < c.outputs) << k;
            d->Tabs()->setCurrentIndex(0);
            QWidget* in = d->InputPage();
            EXPECT_EQ(On<QComboBox>(in, 1215)->isVisible(), c.satellite);
            EXPECT_EQ(On<QLineEdit>(in, 1688)->isVisible(), !c.satellite);
            EXPECT_EQ(On<QLineEdit>(in, 1211)->isEnabled(), c.satellite);
            if (!c.satellite) {
                EXPECT_EQ(On<QLineEdit>(in, 1211)->text(), "ASI");
            }
        });
    }
}

// Options: each check and PID goes into the output's option bytes and RDS
// PID, a PID above 0x1FFF keeps its low 13 bits, and a text without a
// hexadecimal number is refused and stores nothing. "RDS" opens the RDS
// dialog only while the data service is on; the card buttons open the level
// and clock-time dialogs.
TEST_F(SeptraSheetTest, OptionsAndTheDialogsOfTheOutputPage) {
    const struct {
        bool rds, fromPid, manual;
        const char *rdsPid, *audioPid, *pcrPid;
        bool refused;
        Bytes options; // 5 option bytes, then the RDS PID
    } cases[] = {
        {true, true, false, "01FF", "0000", "0000", false, {0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF}},
        {false, false, true, "0000", "FFFF", "0020", false, {0x02, 0x1F, 0xFF, 0x00, 0x20, 0x00, 0x00}},
        {true, false, true, "0000", "xyz", "0020", true, {0x02, 0x1F, 0xFF, 0x00, 0x20, 0x00, 0x00}},
    };
    uint8_t* r = Card(0, 2).bytes();
    Card(0, 2).cardType = 0xDC;
    Window().ShowUnit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audioPid);
        Open(2, QStringLiteral("FM-Multi DC"), [&](Karte_Septra_Sheet* d) {
            Bytes before(r + 1082, r + 1087);
            before.insert(before.end(), r + 1163, r + 1165);
            testing_support::ScriptedMessageBoxes boxes;
            if (c.refused) boxes.Expect(QStringLiteral("No valid number: xyz"));
            Modals().Expect(QStringLiteral("dialog225"), [&](QDialog* o) {
                auto check = [o](const char* id, bool on) {
                    auto* box = o->findChild<QCheckBox*>(QString::fromLatin1(id));
                    if (box->isChecked() != on) box->click();
                };
                check("1711", c.rds);
                check("1714", c.fromPid);
                check("1713", c.manual);
                EXPECT_EQ(o->findChild<QLineEdit*>(QStringLiteral("1712"))->isEnabled(), c.manual);
                o->findChild<QLineEdit*>(QStringLiteral("1715"))->setText(QString::fromLatin1(c.rdsPid));
                o->findChild<QLineEdit*>(QStringLiteral("1712"))->setText(QString::fromLatin1(c.audioPid));
                o->findChild<QLineEdit*>(QStringLiteral("1716"))->setText(QString::fromLatin1(c.pcrPid));
                o->findChild<QPushButton*>(QStringLiteral("1"))->click();
                if (c.refused) {
                    EXPECT_TRUE(o->isVisible());
                    o->reject();
                }
            });
            d->OutputPage()->rows[0].options->click();
            EXPECT_TRUE(Modals().Done());
            boxes.Verify();
            Bytes stored(r + 1082, r + 1087);
            stored.insert(stored.end(), r + 1163, r + 1165);
            EXPECT_EQ(stored, c.refused ? before : c.options);
        });
    }

    Open(2, QStringLiteral("FM-Multi DC"), [&](Karte_Septra_Sheet* d) {
        auto* out = d->OutputPage();
        {
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect("The data service RDS is disabled!\n\n(see dialog options)", platform::IDOK,
                         "Information");
            out->rows[0].rds->click(); // output 1: RDS off since the second case
            boxes.Verify();
        }
        r[1082 + 5] = 0x01; // output 2: RDS on
        Modals().Expect(QStringLiteral("dialog197"), [](QDialog* o) { o->accept(); });
        Modals().Expect(QStringLiteral("dialog224"), [](QDialog* o) { o->reject(); });
        Modals().Expect(QStringLiteral("dialog245"), [](QDialog* o) { o->reject(); });
        out->rows[1].rds->click();
        out->level->click();
        out->clockSource->click();
        EXPECT_TRUE(Modals().Done());
    });
}

// The state texts of a tuner's status byte, most important bit first; bit 3
// alone has nothing to say.
TEST(SeptraTunerStatus, StateTexts) {
    const struct {
        uint8_t status;
        const char* state;
    } cases[] = {{0x00, "OK"},
                 {0x10, "Hardware error!"},
                 {0x07, "No Input-Signal!"},
                 {0x05, "TS-Table errorl!"},
                 {0x0C, "Audio decoder error!"},
                 {0x08, "before"}};
    for (const auto& c : cases) {
        QString code, state = QStringLiteral("before");
        Karte_Septra_Sheet::DescribeTunerStatus(c.status, code, state);
        EXPECT_EQ(code, QString::asprintf("%.2X", c.status));
        EXPECT_EQ(state, QString::fromLatin1(c.state));
    }
}

// After a read the status groups of both pages show the tuners; "Error info"
// appears for a tuner with bit 2 while the card reports services missing, and
// lists the missing programs up to the type's last output.
TEST_F(SeptraSheetTest, StatusAndErrorInfo) {
    const struct {
        int row;
        const char* type;
        const char* programs;
    } cases[] = {{0, "FM-Multi 84", "1. Program\n3. Program\n"}, {2, "FM-Multi DC", "1. Program\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Sim(c.row, [](headend_sim::Card& card) {
            card.classic.status = {0x04, 0x02, 0x05, 0x00};
            return 0;
        });
        Open(c.row, QString::fromLatin1(c.type), [&](Karte_Septra_Sheet* d) {
            d->ReadButton()->click();
            for (QWidget* page :
                 {static_cast<QWidget*>(d->InputPage()), static_cast<QWidget*>(d->OutputPage())}) {
                EXPECT_EQ(On<QLineEdit>(page, 1710)->text(), "04");
                EXPECT_EQ(On<QLineEdit>(page, 1713)->text(), "Audio decoder error!");
                EXPECT_EQ(On<QLineEdit>(page, 1284)->text(), "02");
                EXPECT_EQ(On<QLineEdit>(page, 1712)->text(), "No Input-Signal!");
                EXPECT_FALSE(On<QPushButton>(page, 1636)->isHidden());
                EXPECT_TRUE(On<QPushButton>(page, 1637)->isHidden());
            }
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("Service not available:\n\n") + QString::fromLatin1(c.programs),
                         platform::IDOK, "Error info (0x05)");
            On<QPushButton>(d->InputPage(), 1636)->click();
            ASSERT_TRUE(WaitFor([&] { return !boxes.Shown().empty(); }));
            EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("Service not available:\n\n") + c.programs);
        });
    }
}

// A search on two tuners that both report no input signal stops before it
// starts; one whose tuners never finish ends with "Channel search failed!".
TEST_F(SeptraSheetTest, ChannelSearchStops) {
    const struct {
        uint8_t status;
        int polls;
        const char* text;
        const char* title;
        bool started;
    } cases[] = {
        {0x02, 0, "The channel search stopped!", "No Input-Signal!", false},
        {0x00, 100,
         "No program streams!\n\nPlease check the Input-Signal and the parameters of the transponder!",
         "Channel search failed!", true},
    };
    uint8_t* r = Card(0, 0).bytes();
    Card(0, 0).cardType = 0x84;
    r[28] = 0x11; // both tuners have a frequency
    r[834] = 0x12;
    Window().ShowUnit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Sim(0, [&](headend_sim::Card& card) {
            card.classic.status = {c.status, c.status, 0, 0};
            card.septra->searchPolls = c.polls;
            return 0;
        });
        Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(QString::fromLatin1(c.text), platform::IDOK, QString::fromLatin1(c.title));
            On<QPushButton>(d->OutputPage(), 1698)->click();
            ASSERT_TRUE(WaitFor([&] { return !boxes.Shown().empty(); }));
            boxes.Verify();
            EXPECT_FALSE(d->OutputPage()->rows[0].program->isEnabled());
        });
        EXPECT_EQ(Sim(0, [](headend_sim::Card& card) { return card.septra->searched; }), c.started);
    }
}

// Both pages of a cable and a satellite card and the options dialog: the
// numbered controls lie inside their window and are named; with
// TRIMVO_RENDER_DIR set each is saved there as a picture.
void CheckAndSave(QDialog* d, const QString& name) {
    testing_support::ExpectControlsFit(d, name.toStdString(), true, testing_support::Wide::ButtonsAndLists);
    testing_support::RenderPicture(d, name);
}

TEST_F(SeptraSheetTest, PicturesOfThePagesAndTheOptions) {
    Open(0, QStringLiteral("FM-Multi 84"), [&](Karte_Septra_Sheet* d) {
        d->show();
        CheckAndSave(d, QStringLiteral("septra-cable-input"));
        d->Tabs()->setCurrentIndex(1);
        Search(d);
        Select(d, 1, 1);
        Select(d, 2, 4);
        CheckAndSave(d, QStringLiteral("septra-program-overview"));
        Modals().Expect(QStringLiteral("dialog225"), [](QDialog* o) {
            o->show();
            CheckAndSave(o, QStringLiteral("septra-options"));
            o->reject();
        });
        d->OutputPage()->rows[0].options->click();
        EXPECT_TRUE(Modals().Done());
    });
    Open(3, QStringLiteral("FM-Multi 83"), [&](Karte_Septra_Sheet* d) {
        d->show();
        CheckAndSave(d, QStringLiteral("septra-satellite-input"));
        d->Tabs()->setCurrentIndex(1);
        CheckAndSave(d, QStringLiteral("septra-satellite-overview"));
    });
}

} // namespace
} // namespace unit_test
