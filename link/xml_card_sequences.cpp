// Configuration read and write of the decoder cards that speak XML.
#include "link/card_record_snapshot.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/card_xml.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "link/xml_transfer.h"
#include "project/extended_sections.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace bus {

using project::Card;

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 255;

// The name goes into the failure text in front of a number counted from 1: an Input section with
// index 1 is reported as "input 2".
const char* sectionName(project::XmlSection section) {
    switch (section) {
    case project::XmlSection::Decoder:
        return "decoder";
    case project::XmlSection::Input:
        return "input";
    case project::XmlSection::Modulator:
        return "modulator";
    case project::XmlSection::Cam:
        return "CAM";
    }
    return "";
}

// Identifies the card, raises the bus to 115200, moves one document for each section of the card's
// type and lowers the bus to 19200 again. The first step that fails ends the run and is named in
// the failure text.
int runXmlSequence(SequenceProgress* progress, int limit, int unit, int slot, bool write) {
    const uint8_t t = Card(unit, slot).cardType;
    auto& ident = project::g_project.unitIdent[unit].cards[slot];
    if (SendTelegram(0xE6, unit, slot, &ident.cardType, UnitAddress(unit)) != kResultOk) {
        SetSequenceFailure(QStringLiteral("card identification"));
        return kFailed;
    }
    if (SetBusSpeed(unit, slot, 115200) != 0) {
        SetSequenceFailure(QStringLiteral("bus speed"));
        return kFailed;
    }
    for (const project::XmlSectionRef& ref : project::XmlLoadSections(t)) {
        // The transfer takes the section number from 1, while the section list holds it from 0.
        if (TransferXmlDocument(unit, slot, write, int(ref.section), ref.index + 1) != 0) {
            SetSequenceFailure(
                QStringLiteral("%1 %2").arg(QLatin1String(sectionName(ref.section))).arg(ref.index + 1));
            // The bus goes back to 19200 after a failed document too. The result is not looked at,
            // since the sequence has failed already.
            SetBusSpeed(unit, slot, 19200);
            return kFailed;
        }
        StepProgressUpTo(progress, limit);
    }
    if (SetBusSpeed(unit, slot, 19200) != 0) {
        SetSequenceFailure(QStringLiteral("bus speed"));
        return kFailed;
    }
    return kDone;
}

} // namespace

// A card of another type counts as done. When a later document fails, earlier ones have been read
// already, so the snapshot taken before the first telegram is restored.
int ReadXmlCardConfiguration(SequenceProgress* progress, int limit, int unit, int slot) {
    SetSequenceFailure(QString());
    if (!project::IsXmlCardType(Card(unit, slot).cardType)) return kDone;
    const CardRecordSnapshot before(unit, slot);
    const int result = runXmlSequence(progress, limit, unit, slot, false);
    if (result != kDone) before.Restore();
    return result;
}

// With `program` set the documents go over the bus; otherwise one document is built in the
// transfer buffer and `progress` is not stepped.
int WriteXmlCardConfiguration(SequenceProgress* progress, int limit, int unit, int slot, bool program) {
    SetSequenceFailure(QString());
    const uint8_t t = Card(unit, slot).cardType;
    if (!project::IsXmlCardType(t)) return kDone;
    if (program) return runXmlSequence(progress, limit, unit, slot, true);
    // The whole <write> document for the project file, the last section
    // closing it.
    char* buffer = XmlTransferBuffer();
    // The buffer starts cleared. Its writers clear it before they write and
    // leave their bytes in front of the transfer length or in front of the
    // text's terminator: only that much is cleared again.
    const std::size_t used =
        std::max(std::size_t(XmlTransferLength()), strnlen(buffer, kXmlTransferCapacity));
    // The extra byte covers the terminator: 500 used bytes clear 501. A full buffer is held to its
    // capacity.
    std::memset(buffer, 0, std::min(std::size_t(kXmlTransferCapacity), used + 1));
    const auto sections = project::XmlLoadSections(t);
    int length = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Each call appends at the length so far and returns the new total, or a negative number
        // on failure.
        length = WriteCardXml(unit, slot, true, int(sections[i].section), sections[i].index, buffer, length,
                              i + 1 == sections.size());
        if (length < 0) {
            // An unfinished document must not count as content, so its length is set to 0.
            SetXmlTransferLength(0);
            SetSequenceFailure(QStringLiteral("%1 %2: document too long")
                                   .arg(QLatin1String(sectionName(sections[i].section)))
                                   .arg(sections[i].index + 1));
            return kFailed;
        }
    }
    SetXmlTransferLength(length);
    return kDone;
}

} // namespace bus
