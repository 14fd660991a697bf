#pragma once
// Card XML documents, moved in frames of at most 128 bytes over bus command
// 0x05 with a CRC-32.
#include <cstdint>

namespace bus {

// Sections of a card document, with a 1-based number.
enum XmlSectionCode : int {
    kXmlDecoder = 1,
    kXmlInput = 2,
    kXmlModulator = 3,
    kXmlCam = 7,
};

inline constexpr int kXmlTransferCapacity = 32000;

// 0 done, 1 failed, 255 the user cancelled the choice of a test file.
// `write` sends a <write> document, otherwise a <read> is sent and the answer read.
int TransferXmlDocument(int unit, int slot, bool write, int section, int number);

// The transfer buffer: the last document built (or received) and its length.
char* XmlTransferBuffer();
int XmlTransferLength();
void SetXmlTransferLength(int length);

} // namespace bus
