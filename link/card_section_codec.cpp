#include "link/card_section_codec.h"

#include "link/card_sequences.h"
#include "link/card_xml.h"
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "link/xml_transfer.h"

#include "project/project_record.h"

#include <memory>
#include <string_view>
#include <vector>

namespace bus {

namespace {

// The card's records as they were before a message was built for the file:
// the steps mark what they send as stored in the card and fill defaults, which
// a save must not do to the project.
class KeepCardRecords {
public:
    KeepCardRecords(int unit, int slot) : unit_(unit), slot_(slot), card_(project::Card(unit, slot)) {
        // One buffer serves every build of a save; a nested keeper gets its own.
        static const auto shared = std::make_unique<project::ExtendedCardRecord>();
        static bool sharedInUse = false;
        if (!sharedInUse) {
            sharedInUse = true;
            extended_ = shared.get();
            release_ = [] { sharedInUse = false; };
        } else {
            own_ = std::make_unique<project::ExtendedCardRecord>();
            extended_ = own_.get();
        }
        *extended_ = project::Extended(unit, slot);
    }
    ~KeepCardRecords() {
        project::Card(unit_, slot_) = card_;
        project::Extended(unit_, slot_) = *extended_;
        if (release_) release_();
    }
    KeepCardRecords(const KeepCardRecords&) = delete;
    KeepCardRecords& operator=(const KeepCardRecords&) = delete;

private:
    int unit_;
    int slot_;
    project::CardRecord card_;
    std::unique_ptr<project::ExtendedCardRecord> own_;
    project::ExtendedCardRecord* extended_ = nullptr;
    void (*release_)() = nullptr;
};

} // namespace

bool CardSectionCodec::BuildTlvTables(int unit, int slot, QByteArray& message) {
    const KeepCardRecords keep(unit, slot);
    if (WriteTlvCardParameters(nullptr, 0, unit, slot, false) != 0) return false;
    message = QByteArray(reinterpret_cast<const char*>(TlvMessage()), TlvMessageLength());
    return true;
}

bool CardSectionCodec::ParseTlvTables(int unit, int slot, const QByteArray& message) {
    // The parse works in place; the file's bytes stay as read.
    std::vector<uint8_t> copy(message.begin(), message.end());
    bool complete = true;
    ParseTlvMessage(unit, slot, copy.data(), int(copy.size()), nullptr, 0, &complete);
    return complete;
}

bool CardSectionCodec::BuildXmlDocument(int unit, int slot, QByteArray& document) {
    const KeepCardRecords keep(unit, slot);
    if (WriteXmlCardConfiguration(nullptr, 0, unit, slot, false) != 0) return false;
    document = QByteArray(XmlTransferBuffer(), XmlTransferLength());
    return true;
}

void CardSectionCodec::LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) {
    const XmlNode root = ParseCardXml(true, std::string_view(document.constData(), document.size()));
    if (root.IsEmpty()) return;
    for (const project::XmlSectionRef& ref : project::XmlLoadSections(cardType))
        ReadCardXmlSection(root, unit, slot, int(ref.section), ref.index);
}

void CardSectionCodec::ReadXmlSection(int unit, int slot, project::XmlSection section, int index,
                                      const QByteArray& document) {
    ReadCardXml(unit, slot, true, int(section), index,
                std::string_view(document.constData(), document.size()));
}

void InstallCardSectionCodec() {
    static CardSectionCodec codec;
    project::SetExtendedSectionCodec(&codec);
}

} // namespace bus
