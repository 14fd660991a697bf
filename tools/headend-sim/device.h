#pragma once
// The devices on the control bus, each answering the commands it knows from
// its own memory: base units with their cards, SAT IF splitters and the bus
// controller.
#include "tools/headend-sim/classic_card.h"
#include "tools/headend-sim/dvb_pal_card.h"
#include "tools/headend-sim/qpsk_pal_card.h"
#include "tools/headend-sim/septra_card.h"
#include "tools/headend-sim/telegram.h"
#include "tools/headend-sim/terr_card.h"
#include "tools/headend-sim/tlv_card.h"
#include "tools/headend-sim/twin4_card.h"
#include "tools/headend-sim/xml_card.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace headend_sim {

// Misbehaviour switched on per device.
struct Faults {
    bool silent = false;      // never answers
    bool echoOnly = false;    // sends the request back instead of an answer
    bool badChecksum = false; // answers with a wrong CHK
    bool fragments = false;   // sends only the start of each answer
    int busyCount = 0;        // this many answers are "busy" first; -1 = always
    uint8_t busyStatus = 2;   // 2, 3 or 4
    uint8_t refusal = 0;      // STATUS above 128 answered instead of the work; 0 = none
    int refusalCommand = -1;  // wire command refused; -1 = every command
    int refusalSub = -1;      // with 0xE7: only this card sub-command; -1 = every one
    int delayMs = 0;          // answers leave this much later
};

struct Reply {
    uint8_t status = 0;
    QByteArray data;
};

class Device {
public:
    Device(uint8_t address, uint16_t deviceCode, std::array<uint8_t, 2> firmware)
        : address(address), deviceCode(deviceCode), firmware(firmware) {}
    virtual ~Device() = default;

    // Answers the commands every device knows, then those of its kind; no
    // value for a command the device does not take (it stays silent).
    std::optional<Reply> Handle(const Request& request);
    virtual QString Kind() const = 0;

    uint8_t address;
    uint16_t deviceCode;             // answered to 0x40, high byte first
    std::array<uint8_t, 2> firmware; // answered to 0x42
    Faults faults;

protected:
    virtual std::optional<Reply> HandleOwn(const Request& request) = 0;
};

// One satellite input entry: 16 name bytes, the polarisation/band letter and
// the five characters of the LNB frequency.
struct InputEntry {
    std::array<uint8_t, 16> name{};
    uint8_t band = 'h';
    std::array<uint8_t, 5> lnb{};
};

struct Card {
    uint8_t type = 0; // 0 = slot empty
    uint8_t hardware = 0;
    uint8_t software = 0;
    uint8_t option = 0;
    uint8_t extra = 0;
    // The card's parameters at their telegram data positions 1 ... 27 of
    // program card (0x03) and read card (0x00); position 1 is the card type.
    std::array<uint8_t, 28> parameters{};
    ClassicCardMemory classic;    // what its sub-commands store
    std::shared_ptr<TlvCard> tlv; // the parameter-stream side of the card types that have one
    // Four-input decoder cards (0xC6-0xCE) speak XML documents over 0x05.
    std::shared_ptr<XmlCard> xml;
    // The twin-4 QAM cards report the streams they receive.
    std::shared_ptr<Twin4Card> twin4;
    // The twin decoder cards answer their channel sub-commands themselves.
    std::shared_ptr<DvbPalCard> dvbPal;
    // DVB-T-to-PAL cards (0x69-0x6C): search, program choice and option blocks.
    std::shared_ptr<TerrPalCard> terrPal;
    // Satellite-to-PAL and -FM cards (0x66, 0x68): programs, search and selection.
    std::shared_ptr<QpskPalState> qpsk;
    // Multi-output FM cards (0x80, 0x82-0x84, 0xDC, 0xDD): search and selection.
    std::shared_ptr<SeptraState> septra;
};

// How many parameters a card of this type answers to read card: 27 for the
// twin cards and the types from 0x60 (but 0x69-0x6C), 14 for the others.
int ReadCardParameterCount(uint8_t type);

class BaseUnit : public Device {
public:
    // Models by device code: 0x6001, 0x6004, 0x6005, 0x6006, 0x6008.
    static bool IsModel(uint16_t code);
    BaseUnit(uint8_t address, uint16_t model, std::array<uint8_t, 2> firmware = {21, 0x40});
    QString Kind() const override { return QStringLiteral("unit"); }

    int SlotCount() const { return int(cards.size()); }
    int InputCount() const { return int(inputs.size()); }
    bool HasConfigurationWord() const { return deviceCode != 0x6008; }
    // Installs a card in slot 1 ... SlotCount().
    void Install(int slot, const Card& card);

    std::vector<Card> cards;
    std::vector<InputEntry> inputs;
    std::array<uint8_t, 16> description{};
    std::array<uint8_t, 2> configuration{0x08, 0x15}; // the configuration word of 0xF0/0xF1
    bool twoPowerSupplies = false;                    // bit 7 of the word's first byte
    uint8_t busSpeed = 0;                             // rate code of the last bus-speed switch (0 = 19200)
    std::array<uint8_t, 2> temperatures{30, 30};      // the two sensors answered to 0xF4, in degrees
    uint8_t unitStatus = 0; // fault bits answered to 0xF2: 0 and 1 power supplies, 3 fan
    // The multiswitch box in front of the unit's external inputs: DiSEqC 2.0
    // mode, Extern 1-5 (bits 0-1 voltage and tone, bit 2 satellite B) and one
    // byte more. It is no card: programmed on slot 1 with its own type
    // (kMultiswitchBox) where a card's type stands. Its read is the read of
    // slot 1 and answers the card there: the request names no box.
    std::array<uint8_t, 7> multiswitch{};
    static constexpr uint8_t kMultiswitchBox = 0x30;

protected:
    std::optional<Reply> HandleOwn(const Request& request) override;

private:
    Card* CardAt(uint8_t wireSlot);
    std::optional<Reply> HandleCardFrame(const Request& request);
};

class Splitter : public Device {
public:
    explicit Splitter(uint8_t address, std::array<uint8_t, 2> firmware = {0x01, 0x20});
    QString Kind() const override { return QStringLiteral("splitter"); }

    std::array<InputEntry, 2> inputs{}; // X and Y
    std::array<uint8_t, 14> settings{}; // the configuration block of 0x00/0x03
    uint8_t configuration = 0;          // 0xF0; bit 2: second SAT module present
    uint8_t currentX = 0;               // 10 mA units
    uint8_t currentY = 0;
    uint8_t maxCurrent = 30;               // 50 mA units
    std::array<uint8_t, 2> temperatures{}; // sensors of the first and second module (0xF4)
    uint8_t status = 0;                    // fault bits answered to 0xF2

protected:
    std::optional<Reply> HandleOwn(const Request& request) override;
};

class BusController : public Device {
public:
    static constexpr uint8_t kAddress = 242;
    explicit BusController(uint16_t type = 0x1004, std::array<uint8_t, 2> firmware = {0x01, 0x40})
        : Device(kAddress, type, firmware) {}
    QString Kind() const override { return QStringLiteral("controller"); }

    QByteArray identificationCode; // 8 bytes; empty = any code is accepted
    uint8_t busSpeed = 0;          // rate code of the last bus-speed switch (0 = 19200)

    // What the NIT telegrams programmed, answered back by the reads.
    struct Nit {
        QByteArray parameters =
            QByteArray(10, 0); // flags, rows, source, output, PID, network id, LCN count, mode
        QByteArray staticRows = QByteArray(14 * 16, 0); // 14 pages of 8 rows, high byte first
        QByteArray lcnEntries = QByteArray(26 * 80, 0); // 26 pages of 10 entries (up to 255)
        QByteArray descriptor = QByteArray(16 * 16, 0); // network_name_descriptor pages
        int closed = 0;                                 // closing telegrams received
    } nit;

    // What the settings commands program, in the controller's own order.
    QByteArray settings = QByteArray(20, '\0'); // code 8, rings, modem, PIN 6, alarm, limit, reference 2
    QByteArray unitAddresses = QByteArray(20, char(0xFF));
    QByteArray splitterAddresses = QByteArray(20, char(0xFF));
    std::array<QByteArray, 3> smsNumbers;
    QByteArray infoText;                    // the short info text
    std::array<QByteArray, 10> timeEntries; // 24 bytes each, times high byte first
    std::array<QByteArray, 2> infoParts;    // 30 bytes each
    QByteArray emailNumber;
    std::array<QByteArray, 3> emailAddresses;

protected:
    std::optional<Reply> HandleOwn(const Request& request) override;
};

} // namespace headend_sim
