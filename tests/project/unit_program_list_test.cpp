/*
 * Writes small satellite databases into a temporary folder, loads them into the program lists of
 * unit 0 and has cards brought into step with those lists. The project records, programDirectory
 * and unitProgramLists are globals, so the fixture resets the project and frees the lists around
 * each test. Inputs and files must be in place before loading or synchronising, and expected
 * message boxes must be scripted before the call that shows them.
 */
#include "project/unit_program_list.h"

#include "project/bcd_conversions.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

// Byte for byte as the database editor writes it: a four-digit frequency is
// padded with a NUL to its five bytes; every digital line has nine streams.
const QByteArray kDatabase = QByteArrayLiteral("SAT-Datei REF01\r\n"
                                               "***Analoge Programme***\r\n"
                                               "A#Low H#h#11000#7,020#7,200#S#2#J\r\n"
                                               "A#High H#H#12000#6,500#6,650#A#5#P\r\n"
                                               "***Digitale Programme***\r\n"
                                               "D#Below#h#9000\0#1#2#27500#3/4#S1#S2#######\r\n"
                                               "D#Vertical#v#11954#1079#1#27500#3/4#ZDF########\r\n");

// Gives each test an empty project and a folder of its own holding the Astra database.
class UnitProgramListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProject();
        programDirectory = dir_.path();
        importedSatDatabaseActive = 0;
        QDir(dir_.path()).mkpath("Satelliten");
        Write("Astra", kDatabase);
    }
    void TearDown() override {
        FreeUnitProgramLists();
        ResetProject();
    }
    // Returns void because ASSERT_TRUE can only be used in such a function. The QFile closes on
    // leaving, so the content is on disk before a loader opens it.
    void Write(const QString& name, const QByteArray& content) {
        QFile f(dir_.filePath("Satelliten/" + name + ".sat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    static void SetInput(int i, const char* name, char letter, const char* lnb = "") {
        // The strings are copied without a length check, so names and LNB texts passed here must
        // fit the fields of the record.
        SatInputEntry& e = Unit(0).satInputs[i];
        std::strcpy(e.satelliteName, name);
        e.polarisation = letter;
        std::strcpy(e.lnbFrequency, lnb);
    }
    // "<input>:<name>:<IF>" of every entry of unit 0.
    static QStringList Entries() {
        QStringList out;
        const UnitProgramList& list = unitProgramLists[0];
        for (int k = 0; k < list.count; ++k) {
            // An entry is a flat byte record: the input index is in byte 0, the name starts at
            // byte 2 and the intermediate frequency text at byte 24, both NUL-terminated.
            const uint8_t* e = list.entries[k]->bytes;
            out << QStringLiteral("%1:%2:%3")
                       .arg(e[0])
                       .arg(reinterpret_cast<const char*>(e + 2))
                       .arg(reinterpret_cast<const char*>(e + 24));
        }
        return out;
    }
    QTemporaryDir dir_;
};

TEST_F(UnitProgramListTest, InputsPolarisationsAndIntermediateFrequencies) {
    // Inputs marked "open" load nothing, so only those set below contribute entries.
    for (int i = 0; i < 16; ++i)
        SetInput(i, "open", 'h');
    // The intermediate frequency is the distance between transponder and LNB frequency without its
    // sign: 11000 - 9750 = 1250, and 9000 gives 750, padded to "0750". The case of the letter
    // counts: 'h' takes the low-band lines and 'H' the high-band line, where 12000 - 10600 = 1400.
    SetInput(0, "Astra", 'h', "09750");
    SetInput(1, "Astra", 'H', "0"); // no LNC frequency: 10600 on the high band
    // With no LNB text the low band falls back to 9750, so 11954 gives 2204.
    SetInput(3, "Astra", 'v', "");
    SetInput(4, "Astra", 'v', ""); // read already for input 3
    LoadUnitSatelliteDatabases(0);
    EXPECT_EQ(Entries(), (QStringList{"0:Low H:1250", "0:Below:0750", "1:High H:1400", "3:Vertical:2204"}));
    const uint8_t* below = unitProgramLists[0].entries[1]->bytes;
    EXPECT_EQ(below[1], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(below + 233), "27500");
    EXPECT_STREQ(reinterpret_cast<const char*>(below + 239), "3/4");
    EXPECT_STREQ(reinterpret_cast<const char*>(below + 244), "1");
    // Stream names are 21 bytes apart from byte 44, so this is the second one.
    EXPECT_STREQ(reinterpret_cast<const char*>(below + 44 + 21), "S2");
    const uint8_t* analog = unitProgramLists[0].entries[0]->bytes;
    EXPECT_STREQ(reinterpret_cast<const char*>(analog + 29), "7,020");
    EXPECT_EQ(analog[41], 'S');
}

TEST_F(UnitProgramListTest, BadDatabasesStopTheUnit) {
    Write("Broken", "SAT-Datei ORVAN\r\n***Digitale Programme***\r\n");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"Missing", "Unable to open SAT-File:"},
        {"Broken", "The SAT-File is invalid!"},
        {"../Satelliten/Astra", "Unable to open SAT-File:"}, // no paths out of the folder
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 16; ++i)
            SetInput(i, "open", 'h');
        SetInput(0, c.name, 'h');
        // Would add two entries if it were read, so a count of 0 shows that loading ended at input
        // 0.
        SetInput(1, "Astra", 'h'); // not read after the failure
        // Declared inside the loop so that each case has its own script with exactly one box.
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(c.message, platform::IDOK, "File Error!");
        LoadUnitSatelliteDatabases(0);
        EXPECT_EQ(unitProgramLists[0].count, 0) << c.name;
    }
}

TEST_F(UnitProgramListTest, SynchronisationUpdatesMatchingCards) {
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    for (int i = 0; i < 16; ++i)
        SetInput(i, "open", 'h');
    SetInput(0, "Astra", 'h', "09750");
    // Card indices start at 0 while the box counts from 1, so this is "2. Card" in the question.
    CardRecord& card = Card(0, 1);
    card.cardType = 0x60;
    std::strcpy(card.programNameA, "Below");
    CardRecord& other = Card(0, 2); // a program the lists do not have
    other.cardType = 0x60;
    std::strcpy(other.programNameA, "Unknown");
    testing_support::ScriptedMessageBoxes boxes;
    boxes
        .Expect("Should the actual card parameters be updated by\nthe parameters of the satellite database?",
                platform::IDYES, "1. Unit, 2. Card / Program: Below")
        .Expect("The program parameters of 1 channel was updated!", platform::IDOK, "Information!");
    EXPECT_EQ(SynchronizeProgramData(), 1);
    // Frequencies and symbol rates are stored as BCD with the low byte first: 0750 is 0x50, 0x07.
    // The symbol rate 27500 has 0x27 in its upper byte, and the code rate 3/4 becomes 0x34.
    EXPECT_EQ(BcdBytesToInt(card.inputFrequencyA[1], card.inputFrequencyA[0]), 750);
    EXPECT_EQ(card.inputSymbolRateA[1], 0x27);
    EXPECT_EQ(card.codeRateA, 0x34);
    EXPECT_EQ(card.bytes()[246], 2);
    boxes.Verify();
    // In step with the database now: nothing to ask.
    boxes.Expect("No cards were updated!");
    // The first run wrote the database values into the card, so the comparison finds no difference
    // and no question is asked.
    EXPECT_EQ(SynchronizeProgramData(), 0);
}

TEST_F(UnitProgramListTest, SynchronisationComparesInputsThreeAndFour) {
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    for (int i = 0; i < 16; ++i)
        SetInput(i, "open", 'h');
    SetInput(0, "Astra", 'h', "09750");
    struct Case {
        uint8_t type;
        const char *input3, *input4;
    } cases[] = {{0x95, "(Channel B1)", "(Channel B2)"}, {0x97, "(Channel A3)", "(Channel A4)"}};
    for (const Case& c : cases) {
        CardRecord& card = Card(0, 0);
        // Both passes use the same card. Without clearing, the values accepted in the first pass
        // would already match and the second would ask nothing for input 3.
        std::memset(&card, 0, sizeof card);
        std::memset(Extended(0, 0).bytes(), 0, 512);
        card.cardType = c.type;
        uint8_t* ext = Extended(0, 0).bytes();
        // Indices 2 and 3 are inputs 3 and 4. Their name records are 28 bytes apart, so input 3
        // starts at 86 + 56 = 142, with the unit input, counted from 1, at byte 164.
        for (int i = 2; i < 4; ++i) {
            std::strcpy(reinterpret_cast<char*>(ext + 86 + 28 * i), "Below");
            ext[86 + 28 * i + 22] = 1; // the unit's input 1
        }
        ext[78 + 2 * 3] = 0x0C; // input 4 searches DVB-S2 only ...
        testing_support::ScriptedMessageBoxes boxes;
        boxes
            .Expect("Should the actual card parameters be updated", platform::IDYES,
                    QStringLiteral("1. Unit, 1. Card %1 / Program: Below").arg(c.input3))
            .Expect("Should the actual card parameters be updated", platform::IDNO,
                    QStringLiteral("1. Unit, 1. Card %1 / Program: Below").arg(c.input4))
            .Expect("The program parameters of 1 channel was updated!");
        EXPECT_EQ(SynchronizeProgramData(), 1);
        boxes.Verify();
        const uint8_t* input3 = ext + kExtInputTableOffset + 2 * kExtTableEntrySize;
        EXPECT_EQ(BcdWordToInt(uint16_t(input3[0] | input3[1] << 8)), 750);
        // Only four BCD digits fit the word, so 27500 is stored as 2750.
        EXPECT_EQ(BcdWordToInt(uint16_t(input3[2] | input3[3] << 8)), 2750);
        EXPECT_EQ(ext[86 + 28 * 2 + 24], 1) << "TS-ID";
        EXPECT_EQ(ext[86 + 28 * 2 + 26], 2) << "ON-ID";
        EXPECT_EQ(ext[86 + 28 * 3 + 24], 0) << "input 4 declined";
        // Bit 0x08 goes although the question for input 4 was answered with No: the search mode is
        // adjusted apart from the parameters.
        EXPECT_EQ(ext[78 + 2 * 3], 0x04) << "... and follows the DVB-S entry";
    }
}

} // namespace
