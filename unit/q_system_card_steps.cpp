// The card-family steps of Read and Program in the unit overview: status,
// sub-commands and the classic card blocks, by card type.
#include "unit/q_system_dlg.h"

#include "link/card_actions.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/decoder_hardware_check.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "project/card_families.h"
#include "project/card_hardware_check.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"

#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace {

constexpr TypeSet kClassicQam = kQamFamilyTypes | kTwin4SheetTypes;
constexpr TypeSet kPidRemapCards{0x79, 0x7B};

bool Identify(int unit, int slot) {
    return bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                             bus::UnitAddress(unit)) == bus::kResultOk;
}

// A raw sub-command; its reply stays in the frame buffer.
bool Exchange(int unit, int slot, uint8_t sub, const uint8_t* data = nullptr, int length = 0) {
    return bus::ExchangeCardSubFrame(unit, slot, sub, data, length) == bus::kResultOk;
}

void ReplyText(uint8_t* field, int size) {
    std::memset(field, 0, size_t(size));
    const int n = std::clamp(bus::CardSubFrame[0] - 1, 0, size - 1);
    std::memcpy(field, bus::CardSubFrame + 2, size_t(n));
}

} // namespace

// Steps 7-18 of reading one card; 0 when one failed (the slot keeps what was
// read so far).
int Q_SystemDlg::readCardSteps(int s) {
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    const uint8_t t = card.cardType;
    const bool statusTypes = (t >= 0x50 && t <= 0x58) || t == 0x5B || t == 0x5C || t == 0x62 || t >= 0x70;
    if (statusTypes) {
        if (bus::ReadCardStatus(unit, s, false) != bus::kResultOk) return 0;
        stepSlotProgress(s);
        if (!Identify(unit, s)) return 0;
        if (t == 0x58) {
            if (g_project.unitIdent[unit].cards[s].hardwareVersion >= 0x40)
                card.byte(field::kHardwareFlags) |= 1;
            else
                card.byte(field::kHardwareFlags) &= uint8_t(~1);
        }
    }
    if ((t == 0x50 || t == 0x55 || t == 0x57) && !bus::SendCardSubCommand(0xA0, unit, s)) return 0;
    if (!bus::SendCardSubCommand(0x44, unit, s)) return 0;

    if (kTransmodulatorTypes.Has(t)) {
        if (t != 0x66 && t != 0xDA && t != 0xDB) {
            if (!Exchange(unit, s, 0x20)) return 0;
            card.byte(field::kTvNorm) = bus::CardSubFrame[2];
            if (!Exchange(unit, s, 0x05)) return 0;
            ReplyText(card.area(field::kCurrentService), 21);
            if (!Exchange(unit, s, 0x06)) return 0;
            card.byte(field::kServiceFlags) = bus::CardSubFrame[2 + 11];
        }
        if (!bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit, s, 0)) return 0;
        if (t != 0x68 && t != 0x66) {
            if (!bus::SendCardSubCommand(bus::kSubReadSettingsBlock, unit, s) ||
                !bus::SendCardSubCommand(0x24, unit, s))
                return 0;
            card.byte(field::kOptionBlocksRead) = 1;
        }
        if (kTransmodulatorBTypes.Has(t)) {
            if (t != 0xDA && t != 0xDB) {
                if (!Exchange(unit, s, 0xA0)) return 0;
                card.byte(field::kTvNorm, Channel::B) = bus::CardSubFrame[2];
                if (!Exchange(unit, s, 0x85)) return 0;
                ReplyText(card.area(field::kCurrentService, Channel::B), 21);
                if (!Exchange(unit, s, 0x86)) return 0;
                card.byte(field::kServiceFlags, Channel::B) = bus::CardSubFrame[2 + 11];
            }
            if (!bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit, s, 1)) return 0;
        }
    }
    if (kSettingsBlockTypes.Has(t)) {
        if (bus::SendCardSubCommand(0xAA, unit, s) != 1) return 0;
        card.byte(field::kSoundStandardRead) = 1;
    }
    if (bus::ReadCardInfoBlock(unit, s) != 0) return 0;
    if (kFmProgramCardTypes.Has(t)) {
        if (!Identify(unit, s) || bus::ReadProgramSlots(unit, s) != 0 ||
            bus::ReadProgramSlotExtras(unit, s) != 0 || bus::ReadAuxBlock(unit, s) != 0)
            return 0;
        const uint8_t from[8] = {card.byte(field::kAudioMode),
                                 card.byte(field::kAudioDeviation),
                                 card.byte(field::kOutputFrequency, Channel::A, 0),
                                 card.byte(field::kOutputFrequency, Channel::A, 1),
                                 card.byte(field::kAudioMode, Channel::B),
                                 card.byte(field::kAudioDeviation, Channel::B),
                                 card.byte(field::kOutputFrequency, Channel::B, 0),
                                 card.byte(field::kOutputFrequency, Channel::B, 1)};
        std::memcpy(card.area(field::kFmProgram), from, sizeof from);
        if (bus::ReadProgramSlotSettings(unit, s) != 0 || bus::ReadOptionByte(unit, s) != 0) return 0;
    }
    if ((t == 0x51 || t == 0xDA || t == 0xDB) &&
        (!Identify(unit, s) || !bus::SendCardSubCommand(0xB0, unit, s) ||
         !bus::SendCardSubCommand(0xB1, unit, s)))
        return 0;
    if (kClassicQam.Has(t)) {
        const bool pidList = kKxpTypes.Has(t);
        std::memset(card.area(field::kLockIds), 0, 4);
        if (!pidList) std::memset(card.area(field::kLockIds, Channel::B), 0, 4);
        stepSlotProgress(s);
        if (pidList) {
            if (!bus::SetCardConfigMode(unit, s, true, false) || !bus::ReadServiceFilterList(unit, s, 0) ||
                !bus::ReadPidFilterList(unit, s, 0) || !bus::ReadCaSystemIdList(unit, s, 0) ||
                !bus::ReadBarkerSiFlags(unit, s))
                return 0;
        } else if (t == 0x75) {
            if (!bus::SendCardSubCommand(0x12, unit, s, 0)) return 0;
        } else if (!bus::SendCardSubCommand(0x10, unit, s) ||
                   (kPidRemapCards.Has(t) && !bus::ReadPidRemapList(unit, s, 0))) {
            return 0;
        }
        stepSlotProgress(s);
        if (pidList) {
            if (!bus::ReadPidFilterList(unit, s, 1) || !bus::ReadPidRemapList(unit, s, 1)) return 0;
        } else if (t == 0x75) {
            if (!bus::SendCardSubCommand(0x12, unit, s, 0x80)) return 0;
        } else if (t != 0x62 && (!bus::SendCardSubCommand(0x21, unit, s) ||
                                 (kPidRemapCards.Has(t) && !bus::ReadPidRemapList(unit, s, 1)))) {
            return 0;
        }
        stepSlotProgress(s);
        if (!bus::SendCardSubCommand(0x36, unit, s) || !bus::ReadNetworkName(unit, s) ||
            !Exchange(unit, s, 0x42))
            return 0;
        const uint8_t* r = bus::CardSubFrame + 2;
        auto bigEndian = [&](int at) { return uint16_t(r[at] << 8 | r[at + 1]); };
        if (r[4] & 0x01) { // valid; bit 1 alone means no signal yet
            const uint16_t ids[2] = {bigEndian(0), bigEndian(2)};
            std::memcpy(card.area(field::kLockIds), ids, 4);
        }
        if ((r[9] & 0x01) && !pidList) {
            const uint16_t ids[2] = {bigEndian(5), bigEndian(7)};
            std::memcpy(card.area(field::kLockIds, Channel::B), ids, 4);
        }
    }
    if (t == 0xF8 && !bus::SetCardConfigMode(unit, s, true, false)) return 0;
    const int limit = (s + 1) * progressFactor * 10 - 1;
    if (kTlvCardTypes.Has(t) && bus::ReadTlvCardParameters(this, limit, unit, s) != 0) return 0;
    if (kXmlCardTypes.Has(t) && (bus::ReadXmlCardConfiguration(this, limit, unit, s) != 0 ||
                                 bus::CheckDecoderHardware(unit, s, false) != 0))
        return 0;
    if (kConfigModeTypes.Has(t) && !bus::SetCardConfigMode(unit, s, false, false)) return 0;
    return 1;
}

// The steps of programming one card before its record is sent; 0 ends the
// run. `configMode`: the unit's own run switches the configuration mode on
// here (the head-end run does so while it prepares the network information).
int Q_SystemDlg::programCardSteps(int s, bool configMode) {
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    const uint8_t t = card.cardType;
    if (card.deviceParamsStored == 0 && bus::ReadCardInfoBlock(unit, s) != 0) return 0;
    if (t == 0x51 || t == 0xDA || t == 0xDB) {
        if (!Identify(unit, s) || !bus::SendCardSubCommand(0xB2, unit, s) ||
            !bus::SendCardSubCommand(0xB3, unit, s))
            return 0;
        bus::WaitInterruptible(500);
    }
    if (kFmProgramCardTypes.Has(t) &&
        (!Identify(unit, s) || bus::WriteProgramSlotExtras(unit, s) != 0 ||
         bus::WriteAuxBlock(unit, s) != 0 || bus::WriteProgramSlots(unit, s) != 0 ||
         bus::WriteProgramSlotSettings(unit, s) != 0 || bus::WriteOptionByte(unit, s) != 0))
        return 0;
    if ((t == 0x50 || t == 0x55 || t == 0x57) && !bus::SendCardSubCommand(0xA1, unit, s)) return 0;
    constexpr TypeSet kIdentified{0x66, {0x68, 0x6C}, 0x76, {0x80, 0x84}, 0xA2, {0xD1, 0xE7}};
    if (kIdentified.Has(t) && !Identify(unit, s)) return 0;
    if (kSettingsBlockTypes.Has(t)) {
        if (card.byte(field::kSoundStandardRead) == 0) {
            if (bus::SendCardSubCommand(0xAA, unit, s) != 1) return 0;
            card.byte(field::kSoundStandardRead) = 1;
        }
        if (bus::SendCardSubCommand(0xAB, unit, s) != 1) return 0;
    }
    if (kPalConverterTypes.Has(t)) {
        if (!Exchange(unit, s, 0x21, &card.byte(field::kTvNorm), 1)) return 0;
        if (card.byte(field::kStreamInfo) && card.byte(field::kStreamInfo, Channel::A, 1) &&
            !bus::SendCardSubCommand(bus::kSubWriteTunerBlock, unit, s, 0))
            return 0;
        if (t == 0x5B || t == 0x5C || (t >= 0xD1 && t <= 0xD8) || (t >= 0xE0 && t <= 0xE7)) {
            if (CheckChannelAStreamUse(unit, s) != 0) return 0;
            if (!Exchange(unit, s, 0xA1, &card.byte(field::kTvNorm, Channel::B), 1)) return 0;
            if (card.byte(field::kStreamInfo, Channel::B) && card.byte(field::kStreamInfo, Channel::B, 1) &&
                !bus::SendCardSubCommand(bus::kSubWriteTunerBlock, unit, s, 1))
                return 0;
        }
    }
    if (TypeSet{{0x69, 0x6C}, {0xD1, 0xD8}, 0xDA, 0xDB, {0xE0, 0xE7}}.Has(t)) {
        if (card.byte(field::kOptionBlocksRead) == 0) {
            if (!bus::SendCardSubCommand(bus::kSubReadSettingsBlock, unit, s) ||
                !bus::SendCardSubCommand(0x24, unit, s))
                return 0;
            card.byte(field::kOptionBlocksRead) = 1;
        } else if (!bus::SendCardSubCommand(0x23, unit, s) || !bus::SendCardSubCommand(0x25, unit, s)) {
            return 0;
        }
    }
    if (!bus::SendCardSubCommand(0x43, unit, s)) return 0;
    if (configMode && kConfigModeTypes.Has(t) && !bus::SetCardConfigMode(unit, s, true, false)) return 0;
    if (kClassicQam.Has(t)) {
        const bool pidList = kKxpTypes.Has(t);
        if (pidList) {
            if (!bus::CheckPidFilterConfiguration(unit, s, nullptr) || !bus::WritePidFilterList(unit, s, 0) ||
                !bus::WriteServiceFilterList(unit, s, 0) || !bus::WriteCollectedServiceFilters(unit, s) ||
                !bus::WriteCaSystemIdList(unit, s, 0) || !bus::WriteBarkerSiSettings(unit, s))
                return 0;
        } else if (t == 0x75) {
            if (!bus::SendCardSubCommand(0x13, unit, s, 0)) return 0;
        } else if (!bus::SendCardSubCommand(0x11, unit, s) ||
                   (kPidRemapCards.Has(t) && !bus::WritePidRemapList(unit, s, 0))) {
            return 0;
        }
        stepSlotProgress(s);
        if (pidList) {
            if (!bus::WritePidFilterList(unit, s, 1) || !bus::WritePidRemapList(unit, s, 1)) return 0;
        } else if (t == 0x75) {
            if (!bus::SendCardSubCommand(0x13, unit, s, 0x80)) return 0;
        } else if (t != 0x62 && (!bus::SendCardSubCommand(0x22, unit, s) ||
                                 (kPidRemapCards.Has(t) && !bus::WritePidRemapList(unit, s, 1)))) {
            return 0;
        }
        stepSlotProgress(s);
        if (!Identify(unit, s)) return 0;
        stepSlotProgress(s);
        if (!writeNetworkSteps(unit, s)) return 0;
    }
    if (kKxpTypes.Has(t) && !bus::WriteLockIds(unit, s, 0, 1)) return 0;
    const int limit = (s + 1) * progressFactor * 10;
    if (kTlvCardTypes.Has(t) && (!Identify(unit, s) || CheckFilterCardHardware(unit, s) != 0 ||
                                 bus::WriteTlvCardParameters(this, limit, unit, s, true) != 0))
        return 0;
    if (kXmlCardTypes.Has(t) && (!Identify(unit, s) || bus::CheckDecoderHardware(unit, s, true) != 0 ||
                                 bus::WriteXmlCardConfiguration(this, limit, unit, s, true) != 0))
        return 0;
    return bus::WriteCardInfoBlock(unit, s) == 0 ? 1 : 0;
}

int Q_SystemDlg::programOneSlot(int s, bool configMode) {
    const int unit = currentUnit;
    if (!programCardSteps(s, configMode)) return 0;
    setProgress((s + 1) * progressFactor * 10);
    if (bus::SendTelegram(0x03, unit, s, nullptr, bus::UnitAddress(unit)) != bus::kResultOk) return 0;
    if (configMode && kConfigModeTypes.Has(Card(unit, s).cardType) &&
        !bus::SetCardConfigMode(unit, s, false, false))
        return 0;
    return 1;
}

// ------------------------------------------------------------ head-end run
//
// Program System programs each card in an order of its own, family by family;
// the unit's Program above keeps the order the unit's cards were built for.

namespace system_steps {

constexpr TypeSet kPayTvModules{0x51, 0xDA, 0xDB};
constexpr TypeSet kFmDemodulators{0x50, 0x55, 0x57};
constexpr TypeSet kPalConverters{{0xD1, 0xD8}, {0xE0, 0xE7}};
constexpr TypeSet kTunedA{0x5B, 0x5C, {0x69, 0x6C}, {0xD1, 0xD8}, {0xE0, 0xE7}};
constexpr TypeSet kSettingsBlocks{{0x69, 0x6C}, {0xD1, 0xD8}, 0xDA, 0xDB, {0xE0, 0xE7}};
constexpr TypeSet kQamFamily{0x62, 0x70, 0x72, 0x73, {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kFilterQam{0x76, 0xF4, 0xF7};
constexpr TypeSet kIdentifiedLate{0x66, {0x68, 0x6C}, {0x80, 0x84}, 0xA2, {0xD1, 0xE7}};
constexpr TypeSet kTlvCards{0x6E, 0x6F, {0x95, 0x9C}, {0xC0, 0xC4}, {0xF8, 0xFC}};
constexpr TypeSet kXmlCards{{0xC6, 0xCE}};

// Pay-TV modules: identification and their two blocks.
bool PayTvModule(int unit, int s) {
    if (!Identify(unit, s) || !bus::SendCardSubCommand(0xB2, unit, s) ||
        !bus::SendCardSubCommand(0xB3, unit, s))
        return false;
    bus::WaitInterruptible(500);
    return true;
}

// Multi-output FM cards: identification and the program slots.
bool MultiOutputFm(int unit, int s) {
    return Identify(unit, s) && bus::WriteProgramSlotExtras(unit, s) == 0 &&
           bus::WriteAuxBlock(unit, s) == 0 && bus::WriteProgramSlots(unit, s) == 0 &&
           bus::WriteProgramSlotSettings(unit, s) == 0 && bus::WriteOptionByte(unit, s) == 0;
}

// Tuned transmodulators: channel A's tuning, and for the PAL converters
// channel B's as well.
bool TunedChannels(int unit, int s, uint8_t t) {
    uint8_t* b = Card(unit, s).bytes();
    if (!Exchange(unit, s, 0x21, b + 45, 1)) return false;
    if (b[406] && b[407] && !bus::SendCardSubCommand(bus::kSubWriteTunerBlock, unit, s, 0)) return false;
    if (!kPalConverters.Has(t)) return true;
    if (CheckChannelAStreamUse(unit, s) != 0 || !Exchange(unit, s, 0xA1, b + 847, 1)) return false;
    return !(b[1132] && b[1133]) || bus::SendCardSubCommand(bus::kSubWriteTunerBlock, unit, s, 1);
}

// Cards with a first-programming block: read from the card once, then written.
bool FirstProgrammingBlock(int unit, int s) {
    uint8_t* b = Card(unit, s).bytes();
    if (b[1160] == 0) {
        if (bus::SendCardSubCommand(0xAA, unit, s) != 1) return false;
        b[1160] = 1;
    }
    return bus::SendCardSubCommand(0xAB, unit, s) == 1;
}

// The two settings blocks: written once the card's own were read.
bool SettingsBlocks(int unit, int s) {
    uint8_t* b = Card(unit, s).bytes();
    if (b[1161] != 0) return bus::SendCardSubCommand(0x23, unit, s) && bus::SendCardSubCommand(0x25, unit, s);
    if (!bus::SendCardSubCommand(bus::kSubReadSettingsBlock, unit, s) ||
        !bus::SendCardSubCommand(0x24, unit, s))
        return false;
    b[1161] = 1;
    return true;
}

// QAM, filter QAM and 0x75: the main channel's PID sets.
bool QamMainChannel(int unit, int s, uint8_t t) {
    if (kFilterQam.Has(t))
        return bus::CheckPidFilterConfiguration(unit, s, nullptr) && bus::WritePidFilterList(unit, s, 0) &&
               bus::WriteServiceFilterList(unit, s, 0) && bus::WriteCollectedServiceFilters(unit, s) &&
               bus::WriteCaSystemIdList(unit, s, 0) && bus::WriteBarkerSiSettings(unit, s);
    if (t == 0x75) return bus::SendCardSubCommand(0x13, unit, s, 0);
    return bus::SendCardSubCommand(0x11, unit, s) &&
           (!kPidRemapCards.Has(t) || bus::WritePidRemapList(unit, s, 0));
}

// ... and the second (barker) channel.
bool QamSecondChannel(int unit, int s, uint8_t t) {
    if (t == 0x62) return true;
    if (t == 0x75) return bus::SendCardSubCommand(0x13, unit, s, 0x80);
    if (kFilterQam.Has(t)) return bus::WritePidFilterList(unit, s, 1) && bus::WritePidRemapList(unit, s, 1);
    return bus::SendCardSubCommand(0x22, unit, s) &&
           (!kPidRemapCards.Has(t) || bus::WritePidRemapList(unit, s, 1));
}

} // namespace system_steps

// The network name, the transport-stream list of a static NIT and the
// network-information request (0x35) of a QAM card.
int Q_SystemDlg::writeNetworkSteps(int unit, int s) {
    if (!bus::WriteNetworkName(unit, s)) return 0;
    stepSlotProgress(s);
    int streams = 0;
    if ((Header().nitOptions & 0x01) && !(Header().nitOptions & 0x08)) {
        streams = bus::SendTransportStreamList(unit, s);
        if (streams == 0xFF) return 0;
    }
    stepSlotProgress(s);
    if (!bus::SendCardSubCommand(0x35, unit, s, streams)) return 0;
    stepSlotProgress(s);
    return 1;
}

int Q_SystemDlg::programSystemSlot(int s) {
    using namespace system_steps;
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    const uint8_t t = card.cardType;
    if (card.deviceParamsStored == 0 && bus::ReadCardInfoBlock(unit, s) != 0) return 0;
    if (kPayTvModules.Has(t) && !PayTvModule(unit, s)) return 0;
    if (kFmProgramCardTypes.Has(t) && !MultiOutputFm(unit, s)) return 0;
    if (kFmDemodulators.Has(t) && !bus::SendCardSubCommand(0xA1, unit, s)) return 0;
    if ((t == 0x76 || kPalConverters.Has(t)) && !Identify(unit, s)) return 0;
    if (kTunedA.Has(t) && !TunedChannels(unit, s, t)) return 0;
    if (kSettingsBlockTypes.Has(t) && !FirstProgrammingBlock(unit, s)) return 0;
    if (kSettingsBlocks.Has(t) && !SettingsBlocks(unit, s)) return 0;
    if (!bus::SendCardSubCommand(0x43, unit, s)) return 0;

    if (kQamFamily.Has(t) || kFilterQam.Has(t) || t == 0x75) {
        if (!QamMainChannel(unit, s, t)) return 0;
        stepSlotProgress(s);
        if (!QamSecondChannel(unit, s, t)) return 0;
        stepSlotProgress(s);
    }
    if (kQamFamily.Has(t) || kFilterQam.Has(t)) {
        if (!Identify(unit, s)) return 0;
        stepSlotProgress(s);
        if (!writeNetworkSteps(unit, s)) return 0;
    }
    if (kIdentifiedLate.Has(t) && !Identify(unit, s)) return 0;
    if (kFilterQam.Has(t) && !bus::WriteLockIds(unit, s, 0, 1)) return 0;
    setProgress((s + 1) * progressFactor * 10);

    const int limit = (s + 1) * progressFactor * 10;
    if (kTlvCards.Has(t) && (!Identify(unit, s) || CheckFilterCardHardware(unit, s) != 0 ||
                             bus::WriteTlvCardParameters(this, limit, unit, s, true) != 0))
        return 0;
    if (kXmlCards.Has(t) && (!Identify(unit, s) || bus::CheckDecoderHardware(unit, s, true) != 0 ||
                             bus::WriteXmlCardConfiguration(this, limit, unit, s, true) != 0))
        return 0;
    if (bus::WriteCardInfoBlock(unit, s) != 0) return 0;
    return bus::SendTelegram(0x03, unit, s, nullptr, bus::UnitAddress(unit)) == bus::kResultOk ? 1 : 0;
}

// After a card status read: the status of the parameter-stream cards, and the
// configuration mode off that the head-end run switched on.
bool Q_SystemDlg::readStreamCardStatus(int unit, int s, bool configModeOff) {
    const uint8_t t = Card(unit, s).cardType;
    if (kTlvStatusTypes.Has(t) && bus::TransferTlvMessage(unit, s, bus::kTlvRead, 2, 2, 0, 0) != 0)
        return false;
    return !configModeOff || !kConfigModeTypes.Has(t) || bus::SetCardConfigMode(unit, s, false, false);
}
