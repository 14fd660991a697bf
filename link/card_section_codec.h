#pragma once
// The project file's card sections through the card dialects: the parameter
// tables ("-R_Tab") are the card's whole parameter message, the decoder-card
// document ("-XML_Tab") its whole <write> document.
#include "link/card_xml.h"
#include "project/extended_sections.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace bus {

class CardSectionCodec : public project::ExtendedSectionCodec {
public:
    bool BuildTlvTables(int unit, int slot, QByteArray& message) override;
    bool ParseTlvTables(int unit, int slot, const QByteArray& message) override;
    bool BuildXmlDocument(int unit, int slot, QByteArray& document) override;
    // Parses the document once and reads every section of the card type from it.
    void LoadXmlDocument(int unit, int slot, uint8_t cardType, const QByteArray& document) override;
    void ReadXmlSection(int unit, int slot, project::XmlSection section, int index,
                        const QByteArray& document) override;
    void ProjectCleared() override;

private:
    // The documents last loaded for each card position, read, two each: a
    // save reads the document built from the project and, where it changes
    // on a reload, the next one; the next save and a load of the same file
    // read the same documents again. What is kept depends on the text alone.
    struct Parsed {
        QByteArray text;
        CardXmlDocument document;
        bool valid = false;
    };
    static constexpr int kKeptPerCard = 2;
    const CardXmlDocument& Document(int position, const QByteArray& text);
    std::vector<Parsed> parsed_;
    std::vector<uint8_t> newest_; // per position: the entry parsed last
};

// Makes the project file use the card dialects (once at start).
void InstallCardSectionCodec();

} // namespace bus
