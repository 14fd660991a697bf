#include "link/card_section_codec.h"

#include "link/card_sequences.h"
#include "link/card_xml.h"
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "link/xml_transfer.h"

#include "project/decoder_record.h"
#include "project/project_record.h"
#include "project/router_record.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace bus {

namespace {

// What building a card's message or document writes into its records: the
// steps fill defaults and mark what they send as stored in the card, which a
// save must not do to the project. Only these parts are kept aside around a
// build; the rest of the 480 KB record is only read.
class KeepWhatABuildWrites {
public:
    KeepWhatABuildWrites(int unit, int slot)
        : card_(project::Card(unit, slot)), saved_(card_), record_(project::Extended(unit, slot)) {
        std::memcpy(header_, record_.header, sizeof header_);
        std::memcpy(caLists_, record_.bytes() + project::kExtCaPassOffset, sizeof caLists_);
        for (int k = 0; k < kPairs; ++k)
            filterModes_[k] = project::ServiceFilter(record_, k / 4 + 1, k % 4 + 1).mode;
        for (int d = 0; d < project::kDecodersPerCard; ++d)
            sids_[d] = project::Decoder(record_, d).sid;
    }
    ~KeepWhatABuildWrites() {
        card_ = saved_;
        std::memcpy(record_.header, header_, sizeof header_);
        std::memcpy(record_.bytes() + project::kExtCaPassOffset, caLists_, sizeof caLists_);
        for (int k = 0; k < kPairs; ++k)
            project::ServiceFilter(record_, k / 4 + 1, k % 4 + 1).mode = filterModes_[k];
        for (int d = 0; d < project::kDecodersPerCard; ++d)
            project::Decoder(record_, d).sid = sids_[d];
    }
    KeepWhatABuildWrites(const KeepWhatABuildWrites&) = delete;
    KeepWhatABuildWrites& operator=(const KeepWhatABuildWrites&) = delete;

private:
    static constexpr int kPairs = 16; // outputs x inputs
    project::CardRecord& card_;
    const project::CardRecord saved_;
    project::ExtendedCardRecord& record_;
    // Defaults, the configuration bytes and the SI words built from the project's NIT options.
    uint8_t header_[project::kExtendedHeaderSize];
    // Defaults, and counts above the lists' room cut to 0.
    uint8_t caLists_[kPairs * (sizeof(project::CaPassList) + sizeof(project::CaOperatorList))];
    // The default routing of router outputs 1 and 2.
    uint8_t filterModes_[kPairs];
    // The service id of a decoder that selects by PIDs.
    uint16_t sids_[project::kDecodersPerCard];
};

} // namespace

bool CardSectionCodec::BuildTlvTables(int unit, int slot, QByteArray& message) {
    const KeepWhatABuildWrites keep(unit, slot);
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
    const KeepWhatABuildWrites keep(unit, slot);
    if (WriteXmlCardConfiguration(nullptr, 0, unit, slot, false) != 0) return false;
    document = QByteArray(XmlTransferBuffer(), XmlTransferLength());
    return true;
}

const CardXmlDocument& CardSectionCodec::Document(int position, const QByteArray& text) {
    if (parsed_.empty()) {
        parsed_.resize(std::size_t(project::kCardPositions) * kKeptPerCard);
        newest_.resize(std::size_t(project::kCardPositions));
    }
    Parsed* kept = &parsed_[std::size_t(position) * kKeptPerCard];
    for (int i = 0; i < kKeptPerCard; ++i)
        if (kept[i].valid && kept[i].text == text) return kept[i].document;
    const int older = (newest_[std::size_t(position)] + 1) % kKeptPerCard;
    Parsed& entry = kept[older];
    entry.document = CardXmlDocument(ParseCardXml(true, std::string_view(text.constData(), text.size())));
    entry.text = text;
    entry.valid = true;
    newest_[std::size_t(position)] = uint8_t(older);
    return entry.document;
}

void CardSectionCodec::LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) {
    if (unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return;
    const CardXmlDocument& read = Document(unit * project::kSlotsPerUnit + slot, document);
    if (read.IsEmpty()) return;
    for (const project::XmlSectionRef& ref : project::XmlLoadSections(cardType))
        ReadCardXmlSection(read, unit, slot, int(ref.section), ref.index);
}

void CardSectionCodec::ReadXmlSection(int unit, int slot, project::XmlSection section, int index,
                                      const QByteArray& document) {
    ReadCardXml(unit, slot, true, int(section), index,
                std::string_view(document.constData(), document.size()));
}

void CardSectionCodec::ProjectCleared() {
    parsed_.clear();
    newest_.clear();
}

void InstallCardSectionCodec() {
    static CardSectionCodec codec;
    project::SetExtendedSectionCodec(&codec);
}

} // namespace bus
