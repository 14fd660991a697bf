/*
 * Classifies card types by their codes and routes the parameter tables and XML documents of
 * project files through one codec. ExtendedSections returns the installed codec or, without one, a
 * raw store that keeps the bytes per card position together with a card type. On building, the raw
 * store compares that type with the slot's present one and gives the bytes back only on a match.
 */
#include "project/extended_sections.h"
#include "project/project_record.h"

namespace project {

bool IsExtendedCardType(uint8_t t) {
    return t == 0x6E || t == 0x6F || (t >= 0x95 && t <= 0x9C) || (t >= 0xC0 && t <= 0xC4) ||
           (t >= 0xC6 && t <= 0xCE) || (t >= 0xF8 && t <= 0xFC);
}

bool IsCamCardType(uint8_t t) {
    return t == 0xC4 || (t >= 0xF9 && t <= 0xFC);
}

bool IsXmlCardType(uint8_t t) {
    return t >= 0xC6 && t <= 0xCE;
}

std::vector<XmlSectionRef> XmlLoadSections(uint8_t t) {
    std::vector<XmlSectionRef> sections;
    const bool fourInputs = t == 0xC8 || t == 0xC9;
    const bool fourOutputs = (t >= 0xC6 && t <= 0xC9) || t == 0xCE;
    // Type 0xC8 gets four of each kind, 12 sections in all; 0xCA gets two of each plus two CAM
    // slots, 8 in all.
    for (int i = 0; i < (fourInputs ? 4 : 2); ++i)
        sections.push_back({XmlSection::Input, i});
    for (int i = 0; i < (fourOutputs ? 4 : 2); ++i)
        sections.push_back({XmlSection::Modulator, i});
    for (int i = 0; i < (fourOutputs ? 4 : 2); ++i)
        sections.push_back({XmlSection::Decoder, i});
    if (t >= 0xCA && t <= 0xCD) {
        sections.push_back({XmlSection::Cam, 0});
        sections.push_back({XmlSection::Cam, 1});
    }
    return sections;
}

void ExtendedSectionCodec::LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) {
    for (const XmlSectionRef& ref : XmlLoadSections(cardType))
        ReadXmlSection(unit, slot, ref.section, ref.index, document);
}

bool RawSectionStore::BuildTlvTables(int unit, int slot, QByteArray& message) {
    const Kept& kept = tlv_[unit * kSlotsPerUnit + slot];
    if (kept.present && kept.cardType == Card(unit, slot).cardType) {
        message = kept.bytes;
        return true;
    }
    // The explicit size is needed because the literal starts with a zero byte. With the type set,
    // the message is 3, 0, 0, 0: a head with length zero.
    message = QByteArray("\0\0\0\0", 4);
    message[0] = char(kTlvParameterMessage);
    return true;
}

bool RawSectionStore::ParseTlvTables(int unit, int slot, const QByteArray& message) {
    // The type is taken from the record, so the record must hold its card type before the tables
    // are parsed.
    tlv_[unit * kSlotsPerUnit + slot] = {true, Card(unit, slot).cardType, message};
    return true;
}

bool RawSectionStore::BuildXmlDocument(int unit, int slot, QByteArray& document) {
    const Kept& kept = xml_[unit * kSlotsPerUnit + slot];
    if (kept.present && kept.cardType == Card(unit, slot).cardType)
        document = kept.bytes;
    else
        document.clear();
    return true;
}

void RawSectionStore::LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) {
    // Here the type comes from the caller, while BuildXmlDocument compares it with the record's.
    xml_[unit * kSlotsPerUnit + slot] = {true, cardType, document};
}

void RawSectionStore::ProjectCleared() {
    for (Kept& kept : tlv_)
        kept = Kept();
    for (Kept& kept : xml_)
        kept = Kept();
}

namespace {
RawSectionStore& RawStore() {
    static RawSectionStore store;
    return store;
}
ExtendedSectionCodec* installedCodec = nullptr;
} // namespace

void SetExtendedSectionCodec(ExtendedSectionCodec* codec) {
    // Only the pointer is kept, so the codec must outlive its use here.
    installedCodec = codec;
}

ExtendedSectionCodec& ExtendedSections() {
    return installedCodec ? *installedCodec : RawStore();
}

} // namespace project
