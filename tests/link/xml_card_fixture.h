/*
 * Fills both records of one decoder card, the card record and the extended record, with values
 * that mostly differ from channel to channel, so that a value stored under a wrong index shows up
 * in a comparison. FillDecoderCard clears the card record and then makes three passes: inputs,
 * outputs, decoder blocks. Inputs and outputs 1 and 2 live largely in the card record at the
 * places of kChannelAt, 3 and 4 in the extended record, and the decoder blocks lie wholly in the
 * extended record. The card type picks the variant fields, so it has to be the type the document
 * is later built or read for.
 */
#pragma once
// A four-input decoder card with every value of its document set, chosen so
// that the document carries each of them back unchanged (carriers that a
// float holds, test lines only where their flag is set, ...).
#include "project/decoder_record.h"

#include <cstring>

namespace xml_fixture {

// Copies through memcpy, so the target may lie at an odd address; the word is stored in the byte
// order of the machine.
inline void PutWord(uint8_t* bytes, std::size_t at, uint16_t w) {
    std::memcpy(bytes + at, &w, 2);
}

// Card-record positions of channels A and B (input and output 1 and 2).
struct ChannelAt {
    std::size_t name, label, inputFrequency, flags, outputFrequency, inputIndex, symbolRate, tsId, onId;
};
inline constexpr ChannelAt kChannelAt[2] = {{0, 21, 27, 29, 36, 38, 40, 244, 246},
                                            {806, 827, 833, 835, 848, 850, 842, 1050, 1052}};

inline void FillDecoderCard(int unit, int slot, uint8_t type) {
    using namespace project;
    CardRecord& card = Card(unit, slot);
    std::memset(&card, 0, sizeof card);
    card.cardType = type;
    uint8_t* r = card.bytes();
    ExtendedCardRecord& ext = Extended(unit, slot);
    // Only the header is cleared here. The modulator and decoder blocks are cleared in their own
    // passes, and other extended bytes that no pass writes keep what they held before.
    std::memset(ext.header, 0, sizeof ext.header);
    uint8_t* x = ext.bytes();
    const bool cam = IsCamDecoderType(type);
    const bool terrestrial = IsTerrestrialDecoderType(type);
    const bool cardInputs = type == 0xC8 || type == 0xC9;

    for (int i = 0; i < 4; ++i) {
        // For inputs 3 and 4 this yields the row of channel B, but the branches that use it run
        // only for the first two inputs.
        const ChannelAt& at = kChannelAt[i == 0 ? 0 : 1];
        uint16_t flags = 1; // input on
        if (cardInputs) {
            // The input's index goes into bits 8 and 9: the third input gets 0x200 on top of the
            // "on" bit.
            flags |= uint16_t((i & 3) << 8);
            PutWord(x, ExtInputConnectionWord(i), uint16_t(0x11 + i));
        }
        if (terrestrial) {
            // Inputs 1 and 2 terrestrial with remote power; 3 and 4 cable.
            if (i < 2) {
                x[ExtSearchModeByte(i)] = uint8_t((i + 1) << 4);
                flags |= 4;
                // The bandwidth code starts at bit 3 of the symbol rate's second byte. That is why
                // the BCD symbol rate is left out for terrestrial types: it would overwrite the
                // code.
                r[at.symbolRate + 1] = uint8_t((3 + i) << 3); // 7 and 6 MHz
            }
        } else {
            flags |= uint16_t((i % 3) << 2); // auto, DVB-S, DVB-S2
        }
        PutWord(x, ExtInputFlagsWord(i), flags);
        uint8_t* table = x + kExtInputTableOffset + kExtTableEntrySize * std::size_t(i);
        if (i < 2) {
            // Markup characters and a byte above ASCII make the names depend on escaping and
            // character conversion in both directions.
            std::strcpy(reinterpret_cast<char*>(r + at.name), i ? "Sat & <Two>" : "Das Erste \xE4");
            r[at.inputIndex] = uint8_t(i + 2);
            IntToBcdBytes(1234 + i, r + at.inputFrequency + 1, r + at.inputFrequency);
            if (!terrestrial) IntToBcdBytes(2750 + i, r + at.symbolRate + 1, r + at.symbolRate);
            PutWord(r, at.tsId, uint16_t(1000 + i));
            PutWord(r, at.onId, uint16_t(2000 + i));
        } else {
            std::strcpy(reinterpret_cast<char*>(x + ExtInputEntryNameOffset(i)),
                        i == 2 ? "Third" : "Fourth 'q'");
            uint16_t w = 0;
            IntToBcdWord(3000 + i, &w);
            PutWord(table, 0, w);
            if (!terrestrial) {
                IntToBcdWord(2200 + i, &w);
                PutWord(table, 2, w);
            }
            // Ids above 32767 come back changed if a step on the way treats them as signed 16-bit
            // numbers.
            PutWord(x, ExtInputTsIdWord(i), uint16_t(40000 + i));
            PutWord(x, ExtInputOnIdWord(i), uint16_t(50000 + i));
        }
    }

    const bool filter = type == 0xC7 || type == 0xC9 || type == 0xCB || type == 0xCD;
    for (int o = 0; o < 4; ++o) {
        const ChannelAt& at = kChannelAt[o == 0 ? 0 : 1];
        ModulatorBlock& m = Modulator(ext, o);
        std::memset(&m, 0, sizeof m);
        m.norm = uint8_t(o == 1);
        m.audioMode = uint8_t(o == 0 ? 3 : o + 3); // dual switched, auto, 2pid fixed, 2pid auto
        m.audio1Deviation = uint8_t(25 + o);
        m.audio2Deviation = uint8_t(15 - o);
        m.audioModulation = uint8_t(o % 3);
        // Halves and quarters are exact in binary, so 5.5 or 5.75 survives a trip through float;
        // 5.74 held as a double would not compare equal afterwards.
        m.audio1Carrier = 5.5 + o;
        m.audio2Carrier = 5.75;
        m.audio1Level = -123 + o;
        m.audio2Level = 7;
        static const std::size_t kAttenuation[] = {396, 397, 401, 402};
        r[kAttenuation[o]] = uint8_t(7 + o);
        char* label = o < 2 ? reinterpret_cast<char*>(r + at.label)
                            : reinterpret_cast<char*>(x + kExtOutputTextBlockOffset +
                                                      kExtOutputTextBlockSize * std::size_t(o));
        std::strcpy(label, o == 0 ? "S 21" : o == 1 ? "K 5" : o == 2 ? "K 12" : "&<>");
        if (o < 2) {
            IntToBcdBytes(4712 + 80 * o, r + at.outputFrequency + 1, r + at.outputFrequency);
            // Type 0xCB, a filter type, gives 0x00 for output 1 and 0x50 for output 2; 0xCA gives
            // 0x40 and 0x50.
            r[at.flags] = uint8_t((o ? 0x10 : 0) | (filter && o == 0 ? 0 : 0x40)); // output 2 off
        } else {
            IntToBcdWord(6000 + o, &m.outFrequency);
            PutWord(x, ExtOutputFlagsWord(o), uint16_t((o == 2 ? 1 : 0) | (filter && o == 3 ? 4 : 0)));
        }
    }

    for (int k = 0; k < 4; ++k) {
        DecoderBlock& d = Decoder(ext, k);
        std::memset(&d, 0, sizeof d);
        const bool byPids = k == 1;
        d.flags = kDecVpsOn | kDecTeletextOn | (kDecTestLine0 << k) | (kDecTestLine0 << 5) |
                  uint32_t(k + 1) << kDecInputShift | uint32_t(cam ? k % 3 : 0) << kDecCamShift;
        if (byPids) d.flags |= kDecByPids | kDecCniManual | kDecSubtitleOn;
        if (k == 2) d.flags |= kDecOsdOn | kDecOsdTimer | kDecErrorTextOn;
        if (k == 3) d.flags |= kDecOsdOn;
        d.cni = uint16_t(0x0DC1 + k);
        // The upper four bits repeat the CAM value from the flags, so k = 2 gives 0x22 on a CAM
        // type and 0x02 otherwise.
        d.wssConv = uint8_t(k + (cam ? (k % 3) << 4 : 0));
        d.testLineValue[k] = uint16_t(17 + k);
        d.testLineValue[5] = 330;
        // The decoder selected by PIDs has no service id, so it stays 0 there.
        d.sid = byPids ? 0 : uint16_t(28106 + k);
        d.videoPid = uint16_t(101 + k);
        d.audio1Pid = uint16_t(102 + k);
        d.audio2Pid = uint16_t(103 + k);
        // Counts down from the largest 13-bit PID.
        d.pcrPid = uint16_t(0x1FFF - k);
        d.teletextPid = uint16_t(104 + k);
        std::strcpy(d.videoType, byPids ? "h264" : "mpeg2");
        std::strcpy(d.serviceName, k == 0 ? "Das Erste HD" : "A&B \"<\xE4>\"");
        std::strcpy(d.audio1Lang, k == 3 ? "???" : "deu");
        std::strcpy(d.audio1Type, "mpg");
        std::strcpy(d.audio1PidType, byPids ? "ac3" : "mpg");
        std::strcpy(d.audio2Lang, "eng");
        std::strcpy(d.audio2Type, "ac3");
        std::strcpy(d.audio2PidType, byPids ? "mpg" : "ac3");
        std::strcpy(d.subtitleLang, "fra");
        // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so mixing
        // up the two conversions changes this text.
        std::strcpy(d.osdText, "Ticker: <b> & 'quotes' \x80 \xFC");
        std::strcpy(d.errorText, "Kein Signal!");
        d.osdDirection = uint8_t(k & 1);
        d.osdYPos = uint8_t(k + 1);
        d.osdSpeed = uint8_t(5 + k);
        d.txtColour = uint8_t(2 + k);
        d.borderColour = uint8_t(8 - k);
        d.bkgColour = uint8_t(k);
        d.txtAlpha = uint8_t(4 - k);
        d.borderAlpha = uint8_t(k);
        d.bkgAlpha = uint8_t(1 + k % 4);
        d.borderThickness = uint8_t(k + 1);
        d.errorTime = uint16_t(5 * (k + 1));
        d.timeSyncSource = uint8_t(k == 0 ? 2 : 0);
        d.period = uint16_t(60 + k);
        d.duration = uint16_t(2 + k);
        d.dateOn = {uint8_t(1 + k), 12, 2026};
        d.timeOn = {8, uint8_t(5 * k)};
        d.dateOff = {31, 12, uint16_t(2027 + k)};
        d.timeOff = {23, 59};
        d.quality = cam ? uint8_t(0x54 + k) : 0;
    }
}

} // namespace xml_fixture
