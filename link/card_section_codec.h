#pragma once
// The project file's card sections through the card dialects: the parameter
// tables ("-R_Tab") are the card's whole parameter message, the decoder-card
// document ("-XML_Tab") its whole <write> document.
#include "link/xml_dom.h"
#include "project/extended_sections.h"

#include <QByteArray>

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
    // The last document loaded and its tree.
    QByteArray parsedText_;
    XmlNode parsedRoot_;
    bool parsedValid_ = false;
};

// Makes the project file use the card dialects (once at start).
void InstallCardSectionCodec();

} // namespace bus
