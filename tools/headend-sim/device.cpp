#include "tools/headend-sim/device.h"

#include "tools/headend-sim/analog_card.h"
#include "tools/headend-sim/ct_source_card.h"
#include "tools/headend-sim/fmq_card.h"
#include "tools/headend-sim/status_answers.h"

#include <algorithm>

namespace headend_sim {
namespace {

constexpr uint8_t kNoCard = 144; // refusal: no card addressable

Reply Done(QByteArray data = {}) {
    return Reply{0, std::move(data)};
}

QByteArray TwoBytes(uint8_t first, uint8_t second) {
    QByteArray bytes(2, '\0');
    bytes[0] = char(first);
    bytes[1] = char(second);
    return bytes;
}

template <size_t N> QByteArray Bytes(const std::array<uint8_t, N>& a, size_t count = N) {
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(std::min(count, N)));
}

template <size_t N> void Store(std::array<uint8_t, N>& a, const QByteArray& from, int offset) {
    for (size_t i = 0; i < N; ++i)
        a[i] = i + offset < size_t(from.size()) ? uint8_t(from[qsizetype(i + offset)]) : 0;
}

// Read answer: index, 16 name bytes, letter, 5 LNB characters. A missing entry
// answers 0xFF in place of the name.
QByteArray EntryAnswer(uint8_t index, const InputEntry* entry) {
    QByteArray data(23, '\0');
    data[0] = char(index);
    if (!entry) {
        data[1] = char(0xFF);
        return data;
    }
    data.replace(1, 16, Bytes(entry->name));
    data[17] = char(entry->band);
    data.replace(18, 5, Bytes(entry->lnb));
    return data;
}

// Write request: index, 15 name bytes, letter, 5 LNB characters.
bool StoreEntry(InputEntry& entry, const QByteArray& data) {
    if (data.size() != 22) return false;
    entry.name.fill(0);
    for (int i = 0; i < 15; ++i)
        entry.name[i] = uint8_t(data[1 + i]);
    entry.band = uint8_t(data[16]);
    Store(entry.lnb, data, 17);
    return true;
}

struct Model {
    uint16_t code;
    int slotCount;
    int inputCount;
};
constexpr Model kModels[] = {
    {0x6001, 5, 0},  // five slots, X/Y inputs
    {0x6004, 8, 16}, // sixteen inputs
    {0x6005, 8, 16}, // eight slots
    {0x6006, 2, 0},  // two slots, X/Y inputs
    {0x6008, 1, 2},  // one slot
};

const Model* FindModel(uint16_t code) {
    for (const Model& m : kModels)
        if (m.code == code) return &m;
    return nullptr;
}

} // namespace

std::optional<Reply> Device::Handle(const Request& request) {
    switch (request.command) {
    case 0x10: // read bus address
        return Done(QByteArray(1, char(address)));
    case 0x11: // set bus address; the answer still leaves from the old one
        if (request.data.size() != 1) return std::nullopt;
        address = uint8_t(request.data[0]);
        return Done();
    case 0x40: // device code
        return Done(TwoBytes(uint8_t(deviceCode >> 8), uint8_t(deviceCode)));
    case 0x42: // firmware
        return Done(Bytes(firmware));
    default:
        return HandleOwn(request);
    }
}

int ReadCardParameterCount(uint8_t type) {
    const bool twin = (type >= 0x50 && type <= 0x58) || type == 0x5B || type == 0x5C;
    // Types 0x60-0x6F are programmed with 14 parameters and answer those.
    return twin || type >= 0x70 ? 27 : 14;
}

bool BaseUnit::IsModel(uint16_t code) {
    return FindModel(code) != nullptr;
}

BaseUnit::BaseUnit(uint8_t address, uint16_t model, std::array<uint8_t, 2> firmware)
    : Device(address, model, firmware) {
    const Model* m = FindModel(model);
    cards.resize(m ? m->slotCount : 0);
    inputs.resize(m ? m->inputCount : 0);
}

void BaseUnit::Install(int slot, const Card& card) {
    Card& c = cards.at(size_t(slot - 1));
    c = card;
    c.parameters[1] = card.type;
    SetAnalogDefaults(c);
    SetFmqDefaults(c);
    SetSeptraDefaults(c);
    SetDvbPalDefaults(c.type, c.parameters);
    if (!c.tlv && TlvCard::Speaks(card.type)) c.tlv = std::make_shared<TlvCard>(card.type);
    if (card.type >= 0xC6 && card.type <= 0xCE && !c.xml) c.xml = std::make_shared<XmlCard>(card.type);
    if (!c.twin4 && Twin4Card::Speaks(card.type)) {
        c.twin4 = std::make_shared<Twin4Card>();
        // Channel B (the barker source) has no RF output of its own, and its
        // dialog stores it off (bit 4) with the spectrum bit (5) set, as a
        // programmed card holds it.
        c.parameters[17] |= 0x30;
    }
    if (DvbPalCard::Speaks(card.type) && !c.dvbPal) c.dvbPal = std::make_shared<DvbPalCard>(card.type);
    if (TerrPalCard::Speaks(card.type) && !c.terrPal) c.terrPal = std::make_shared<TerrPalCard>();
    if (IsQpskPalCard(card.type) && !c.qpsk) c.qpsk = std::make_shared<QpskPalState>();
    if (IsSeptraCard(card.type) && !c.septra) c.septra = std::make_shared<SeptraState>();
}

std::optional<Reply> BaseUnit::HandleCardFrame(const Request& request) {
    const QByteArray& d = request.data;
    if (d.isEmpty()) return std::nullopt;
    Card* card = CardAt(uint8_t(d[0]));
    if (!card) return std::nullopt;
    if (card->type == 0) return Reply{kNoCard, {}};
    if (request.command == 0xE8) {
        if (d.size() != 1) return std::nullopt;
        if (card->terrPal) card->classic.status[0] = card->terrPal->Status(card->parameters);
        return Done(d + Bytes(card->classic.status));
    }
    if (request.command == 0xEA) {
        if (d.size() != 1) return std::nullopt;
        ++card->classic.restarts;
        return Done(d);
    }
    if (d.size() < 3 || uint8_t(d[1]) != d.size() - 2) return std::nullopt;
    const uint8_t sub = uint8_t(d[2]);
    uint8_t answered = sub;
    if (card->dvbPal)
        if (std::optional<QByteArray> frame = card->dvbPal->Frame(sub, d.mid(3), card->classic))
            return Done(d.left(1) + *frame);
    if (card->terrPal) {
        if (const std::optional<TerrReply> own = card->terrPal->Answer(card->parameters, sub, d.mid(3))) {
            if (own->status) return Reply{own->status, {}};
            // The count covers the sub-command too: one byte more than the data.
            return Done(d.left(1) + char(own->data.size() + 1) + char(sub) + own->data + QByteArray(1, '\0'));
        }
    }
    if (const std::optional<SeptraReply> own = SeptraSubAnswer(*card, sub, d.mid(3))) {
        if (own->status) return Reply{own->status, {}};
        // The count covers the sub-command too: one byte more than the data.
        return Done(d.left(1) + char(own->data.size() + 1) + char(sub) + own->data + QByteArray(1, '\0'));
    }
    if (const std::optional<QByteArray> own = QpskPalSubAnswer(*card, sub, d.mid(3)))
        // As the DVB-T-to-PAL cards: the count covers the sub-command too.
        return Done(d.left(1) + char(own->size() + 1) + char(sub) + *own + QByteArray(1, '\0'));
    std::optional<QByteArray> reply = AnalogSubAnswer(*card, sub, d.mid(3));
    if (!reply) reply = CtSourceAnswer(*card, sub, d.mid(3));
    if (!reply)
        reply = sub == 0x70                ? LogBookAnswer(*card, d.mid(3))
                : sub == 0x50 && card->tlv ? ServiceListAnswer(*card, d.mid(3))
                : card->twin4              ? card->twin4->Answer(sub, d.mid(3), card->classic, &answered)
                                           : card->classic.Answer(sub, d.mid(3));
    if (!reply || reply->size() > 140) return std::nullopt;
    QByteArray data = d.left(1);
    data += char(reply->size());
    data += char(answered);
    return Done(data + *reply);
}

Card* BaseUnit::CardAt(uint8_t wireSlot) {
    return wireSlot >= 1 && wireSlot <= cards.size() ? &cards[wireSlot - 1] : nullptr;
}

std::optional<Reply> BaseUnit::HandleOwn(const Request& request) {
    const QByteArray& d = request.data;
    switch (request.command) {
    case 0xE6: { // card identification: slot, type, hardware, software, option, fifth byte
        if (d.size() != 1) return std::nullopt;
        QByteArray data(6, '\0');
        data[0] = d[0];
        if (const Card* card = CardAt(uint8_t(d[0]))) {
            data[1] = char(card->type);
            data[2] = char(card->hardware);
            data[3] = char(card->software);
            data[4] = char(card->option);
            data[5] = char(card->extra);
        }
        return Done(data);
    }
    case 0x00: { // read card: slot, then parameters 1-14, or 1-27 for twins and types from 0x70
        if (d.size() != 1) return std::nullopt;
        const Card* card = CardAt(uint8_t(d[0]));
        const uint8_t type = card ? card->type : 0;
        const int count = ReadCardParameterCount(type);
        QByteArray data(1 + count, '\0');
        data[0] = d[0];
        if (card) data.replace(1, count, Bytes(card->parameters).mid(1, count));
        if (card) PatchAnalogReadAnswer(*this, *card, data);
        if (card && card->terrPal) data[14] = char(card->terrPal->Status(card->parameters));
        if (card) PatchQpskPalReadAnswer(*card, data);
        return Done(data);
    }
    case 0x03: { // program card: slot, parameters 1-14 or 1-27; the installed type stays
        if (d.size() == 15 && uint8_t(d[1]) == kMultiswitchBox) {
            // The box's seven bytes, the rest of the block zeros; the card in slot 1 is not told.
            if (uint8_t(d[0]) != 1) return std::nullopt;
            Store(multiswitch, d, 2);
            return Done();
        }
        Card* card = d.size() == 15 || d.size() == 28 ? CardAt(uint8_t(d[0])) : nullptr;
        if (!card) return std::nullopt;
        if (card->type == 0) return Reply{kNoCard, {}};
        for (int i = 2; i < d.size(); ++i)
            card->parameters[size_t(i)] = uint8_t(d[i]);
        if (card->terrPal) card->terrPal->Programmed(card->parameters);
        return Done();
    }
    case 0x04: { // parameter-stream frame for the card in data byte 0
        Card* card = d.isEmpty() ? nullptr : CardAt(uint8_t(d[0]));
        if (!card || !card->tlv) return std::nullopt;
        return card->tlv->Frame(d);
    }
    case 0x05: { // XML document frame: slot, frame
        Card* card = d.isEmpty() ? nullptr : CardAt(uint8_t(d[0]));
        if (!card || !card->xml) return std::nullopt;
        return Done(d.left(1) + card->xml->Handle(d.mid(1)));
    }
    case 0x50: { // read input entry
        if (d.size() != 1) return std::nullopt;
        const uint8_t index = uint8_t(d[0]);
        return Done(EntryAnswer(index, index < inputs.size() ? &inputs[index] : nullptr));
    }
    case 0x51: { // write input entry
        if (d.isEmpty() || uint8_t(d[0]) >= inputs.size() || !StoreEntry(inputs[uint8_t(d[0])], d))
            return std::nullopt;
        return Done();
    }
    case 0x52: { // read description: index, 16 bytes (0xFF on units that keep none)
        if (d.size() != 1) return std::nullopt;
        QByteArray data(17, '\0');
        data[0] = d[0];
        if (inputs.empty())
            data[1] = char(0xFF);
        else
            data.replace(1, 16, Bytes(description));
        return Done(data);
    }
    case 0x53: // write description: index, 16 bytes
        if (d.size() != 17 || inputs.empty()) return std::nullopt;
        Store(description, d, 1);
        return Done();
    case 0xF0: // configuration word; bit 7 of the first byte tells two power supplies
        if (!HasConfigurationWord()) return std::nullopt;
        return Done(
            TwoBytes(uint8_t((configuration[0] & 0x7F) | (twoPowerSupplies ? 0x80 : 0)), configuration[1]));
    case 0xE7: // sub-command frame: slot, n, sub-command, data
    case 0xE8: // card status
    case 0xEA: // card restart
        return HandleCardFrame(request);
    case 0xF1: {
        if (d.size() != 2) return std::nullopt;
        const uint8_t first = uint8_t(d[0]);
        // Bus speed (0 19200, 1 57600, 6 115200) is answered on every unit; a
        // pseudo-terminal has no speed to change.
        if (d[1] == 0 && (first == 0 || first == 1 || first == 6)) {
            busSpeed = first;
            return Done();
        }
        if (!HasConfigurationWord()) return std::nullopt;
        if (first & 0x08) { // the configuration word always carries bit 3
            configuration = {uint8_t(first & 0x7F), uint8_t(d[1])};
            return Done();
        }
        if (first & 0x40) { // power-supply configuration: 0x40, 0xC0 for two supplies
            twoPowerSupplies = (first & 0x80) != 0;
            return Done();
        }
        return std::nullopt; // the bus-speed switch has no meaning on a pseudo-terminal
    }
    default:
        return UnitStatusAnswer(*this, request);
    }
}

Splitter::Splitter(uint8_t address, std::array<uint8_t, 2> firmware) : Device(address, 0x7001, firmware) {}

std::optional<Reply> Splitter::HandleOwn(const Request& request) {
    const QByteArray& d = request.data;
    switch (request.command) {
    case 0x00: // read the configuration block
        return Done(Bytes(settings));
    case 0x03:
        if (d.size() != 14) return std::nullopt;
        Store(settings, d, 0);
        return Done();
    case 0x50: {
        if (d.size() != 1) return std::nullopt;
        const uint8_t index = uint8_t(d[0]);
        return Done(EntryAnswer(index, index < inputs.size() ? &inputs[index] : nullptr));
    }
    case 0x51:
        if (d.isEmpty() || uint8_t(d[0]) >= inputs.size() || !StoreEntry(inputs[uint8_t(d[0])], d))
            return std::nullopt;
        return Done();
    case 0xF0: // one configuration byte
        return Done(QByteArray(1, char(configuration)));
    case 0xF2:
        return Done(QByteArray(1, char(status)));
    case 0xF4: { // temperatures at 0 and 2; currents: X at 5, Y at 8 (10 mA), the maximum at 10 (50 mA)
        QByteArray data(11, '\0');
        data[0] = char(temperatures[0]);
        data[2] = char(temperatures[1]);
        data[5] = char(currentX);
        data[8] = char(currentY);
        data[10] = char(maxCurrent);
        return Done(data);
    }
    default:
        return std::nullopt;
    }
}

std::optional<Reply> BusController::HandleOwn(const Request& request) {
    switch (request.command) {
    case 0xF1: // bus speed: 0 19200, 1 57600, 2 115200
        if (request.data.size() != 2 || request.data[1] != 0 || uint8_t(request.data[0]) > 2)
            return std::nullopt;
        busSpeed = uint8_t(request.data[0]);
        return Done();
    case 0xE0: // identification code after a modem connect
        if (request.data.size() != 8) return std::nullopt;
        if (!identificationCode.isEmpty() && request.data != identificationCode) return Reply{224, {}};
        return Done();
    }
    const QByteArray& d = request.data;
    const auto indexed = [&](int count) { return !d.isEmpty() && uint8_t(d[0]) < count; };
    const auto withIndex = [&](const QByteArray& value) { return d.left(1) + value; };
    switch (request.command) {
    case 0x00: // settings
        if (!d.isEmpty()) return std::nullopt;
        return Done(settings);
    case 0x03:
        if (d.size() != 10 && d.size() != 20) return std::nullopt;
        settings.replace(0, d.size(), d);
        return Done();
    case 0xE1:
        if (d.size() != 20) return std::nullopt;
        unitAddresses = d;
        return Done();
    case 0xE2:
        if (!indexed(3)) return std::nullopt;
        return Done(withIndex(smsNumbers[uint8_t(d[0])] + QByteArray(1, '\0')));
    case 0xE3:
        if (!indexed(3)) return std::nullopt;
        smsNumbers[uint8_t(d[0])] = d.mid(1);
        return Done();
    case 0xE4:
        return Done(infoText + QByteArray(1, '\0'));
    case 0xE5:
        infoText = d;
        return Done();
    case 0xE6: // time-shared entry
        if (!indexed(10)) return std::nullopt;
        return Done(withIndex(timeEntries[uint8_t(d[0])].leftJustified(24, '\0', true)));
    case 0xE7:
        if (d.size() != 25 || !indexed(10)) return std::nullopt;
        timeEntries[uint8_t(d[0])] = d.mid(1);
        return Done();
    case 0xE8:
        if (!indexed(2)) return std::nullopt;
        return Done(withIndex(infoParts[uint8_t(d[0])].leftJustified(30, '\0', true) + QByteArray(1, '\0')));
    case 0xE9: // info-text part or, by its length, the splitter table
        if (d.size() == 20) {
            splitterAddresses = d;
            return Done();
        }
        if (d.size() != 31 || !indexed(2)) return std::nullopt;
        infoParts[uint8_t(d[0])] = d.mid(1);
        return Done();
    case 0xEA:
        return Done(emailNumber + QByteArray(1, '\0'));
    case 0xEB:
        emailNumber = d;
        return Done();
    case 0xEC:
        if (!indexed(3)) return std::nullopt;
        return Done(withIndex(emailAddresses[uint8_t(d[0])] + QByteArray(1, '\0')));
    case 0xED:
        if (!indexed(3)) return std::nullopt;
        emailAddresses[uint8_t(d[0])] = d.mid(1);
        return Done();
    case 0xD1: // NIT parameters
        if (request.data.size() != 10) return std::nullopt;
        nit.parameters = request.data;
        return Done();
    case 0xD0:
        return Done(nit.parameters);
    case 0xD3: // a page: number, then 16 bytes
    case 0xCF:
    case 0xD5: {
        QByteArray& area = request.command == 0xD3   ? nit.staticRows
                           : request.command == 0xCF ? nit.lcnEntries
                                                     : nit.descriptor;
        const int pageSize = request.command == 0xCF ? 80 : 16;
        if (request.data.size() != pageSize + 1) return std::nullopt;
        const int page = uint8_t(request.data[0]);
        if ((page + 1) * pageSize > area.size()) return Reply{129, {}};
        area.replace(page * pageSize, pageSize, request.data.mid(1));
        return Done();
    }
    case 0xD2:
    case 0xCE:
    case 0xD4: {
        const QByteArray& area = request.command == 0xD2   ? nit.staticRows
                                 : request.command == 0xCE ? nit.lcnEntries
                                                           : nit.descriptor;
        const int pageSize = request.command == 0xCE ? 80 : 16;
        if (request.data.size() != 1) return std::nullopt;
        const int page = uint8_t(request.data[0]);
        if ((page + 1) * pageSize > area.size()) return Reply{129, {}};
        return Done(request.data.left(1) + area.mid(page * pageSize, pageSize));
    }
    case 0xF2: // the read is over
        ++nit.closed;
        return Done();
    default:
        return std::nullopt;
    }
}

} // namespace headend_sim
