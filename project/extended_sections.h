#pragma once
// The contents of the project-file sections of the card types with an extended
// record. The 504-byte header ("-R") and the CAM information ("-R_CAM_Info")
// are record bytes and are copied by the file code itself; the parameter
// tables ("-R_Tab", one tag/length/value message) and the decoder-card
// document ("-XML_Tab") go through a codec that the card dialects supply.
// Until one is installed, the sections are kept as read, per card position,
// and written back unchanged.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace project {

// Card types with an extended record, with CAM information, with an XML document.
bool IsExtendedCardType(uint8_t type);
bool IsCamCardType(uint8_t type);
bool IsXmlCardType(uint8_t type);

// Section codes of the card XML documents.
enum class XmlSection : int { Decoder = 1, Input = 2, Modulator = 3, Cam = 7 };
struct XmlSectionRef {
    XmlSection section;
    int index; // 0-based
};
// The sections of a stored document handed to the reader on load, in order:
// inputs, modulators, decoders, CAM slots.
std::vector<XmlSectionRef> XmlLoadSections(uint8_t cardType);

inline constexpr uint32_t kTlvTablesLimit = 31996; // items behind the 4-byte head in a 32000-byte buffer
inline constexpr uint32_t kXmlDocumentLimit = 32000;
inline constexpr uint8_t kTlvParameterMessage = 3; // message type of parameter blocks

class ExtendedSectionCodec {
public:
    virtual ~ExtendedSectionCodec() = default;

    // The card's parameter message: 4-byte head (type, 24-bit big-endian
    // length) and the items. false: the message could not be built.
    virtual bool BuildTlvTables(int unit, int slot, QByteArray& message) = 0;
    // Stores a message read from a file into the records of the card.
    // false: the message is damaged.
    virtual bool ParseTlvTables(int unit, int slot, const QByteArray& message) = 0;

    // The whole <write> document of a decoder card (without its length).
    virtual bool BuildXmlDocument(int unit, int slot, QByteArray& document) = 0;
    // A stored document: by default every section of XmlLoadSections in turn.
    virtual void LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document);
    virtual void ReadXmlSection(int unit, int slot, XmlSection section, int index,
                                const QByteArray& document) {}

    // The project was cleared or is being replaced by a load.
    virtual void ProjectCleared() {}
};

// Keeps the sections as read. A kept section is written back only while the
// slot still holds the card type it was read for; any other card gets an
// empty message, since nothing here can build one from the record.
class RawSectionStore : public ExtendedSectionCodec {
public:
    bool BuildTlvTables(int unit, int slot, QByteArray& message) override;
    bool ParseTlvTables(int unit, int slot, const QByteArray& message) override;
    bool BuildXmlDocument(int unit, int slot, QByteArray& document) override;
    void LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) override;
    void ProjectCleared() override;

private:
    struct Kept {
        bool present = false;
        uint8_t cardType = 0;
        QByteArray bytes;
    };
    Kept tlv_[160];
    Kept xml_[160];
};

// The codec in use; nullptr restores the raw store.
void SetExtendedSectionCodec(ExtendedSectionCodec* codec);
ExtendedSectionCodec& ExtendedSections();

} // namespace project
