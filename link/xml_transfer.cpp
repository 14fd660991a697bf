// One card document section over bus command 0x05: cut into frames of at
// most 128 text bytes, each with its CRC-32, and for a read the answer polled
// until its closing root tag.
#include "link/xml_transfer.h"

#include "link/card_xml.h"
#include "link/send_telegram.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace bus {

namespace {

constexpr int kMaxPiece = 128;
// 32000 bytes of answer in pieces of 128: a card that polls on past that
// never closes its document.
constexpr int kMaxPolls = kXmlTransferCapacity / kMaxPiece;

char g_buffer[kXmlTransferCapacity + 1];
int g_length = 0;
QString g_testFilePath;
XmlTestFileChooser g_chooser;

enum class Answer { Good, BadCrc, Refused };

void PutCrc(uint8_t* frame, int n) {
    const uint32_t crc = ComputeCrc32(frame + 1, std::size_t(n));
    frame[n + 1] = uint8_t(crc >> 24);
    frame[n + 2] = uint8_t(crc >> 16);
    frame[n + 3] = uint8_t(crc >> 8);
    frame[n + 4] = uint8_t(crc);
}

// The answer frame in the block: L, L - 4 text bytes, CRC-32 big-endian.
Answer CheckAnswer(const uint8_t* block) {
    const int l = block[0];
    if (l < 4) return Answer::BadCrc;
    const uint32_t sent =
        uint32_t(block[l - 3]) << 24 | uint32_t(block[l - 2]) << 16 | uint32_t(block[l - 1]) << 8 | block[l];
    if (ComputeCrc32(block + 1, std::size_t(l - 4)) != sent) return Answer::BadCrc;
    if (l == 5 && block[1] != 0) return Answer::Refused;
    return Answer::Good;
}

bool AskRetry(const char* title) {
    return platform::MessageBox(QStringLiteral("Retry function?"), QString::fromLatin1(title),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

int Invalid() {
    platform::MessageBox(QStringLiteral("The received configuration table is invalid?"),
                         QStringLiteral("Communication error!"), platform::MB_ICONINFORMATION);
    return 1;
}

// Appends an answer's text; false when it holds a zero byte or overflows.
bool Append(const uint8_t* block) {
    const int n = block[0] - 4;
    if (std::memchr(block + 1, 0, std::size_t(n))) return false;
    if (g_length + n > kXmlTransferCapacity) return false;
    std::memcpy(g_buffer + g_length, block + 1, std::size_t(n));
    g_length += n;
    g_buffer[g_length] = 0;
    return true;
}

bool Complete() {
    const std::string_view text(g_buffer, std::size_t(g_length));
    const std::size_t lt = text.rfind('<');
    return lt != std::string_view::npos && text.substr(lt + 1).substr(0, 6) == "/read>";
}

// Loads the test file into the buffer: 0, 1 (failed, told) or 255 (cancelled).
int LoadTestFile() {
    if (g_testFilePath.isEmpty()) g_testFilePath = project::programDirectory + QStringLiteral("/*.xml");
    QString path = g_testFilePath;
    if (!g_chooser || !g_chooser(path)) return 255;
    g_testFilePath = path;
    // Never a FIFO or a device: neither may hold the program up.
    QByteArray bytes;
    const platform::FileRead read = platform::ReadRegularFile(path, kXmlTransferCapacity, bytes);
    if (read == platform::FileRead::Missing) {
        platform::MessageBox(
            QStringLiteral("Projektdatei kann nicht ge\u00f6ffnet werden!\n\n\"%1\"").arg(path),
            QStringLiteral("Dateifehler!"), platform::MB_ICONWARNING);
        return 1;
    }
    if (read == platform::FileRead::TooLarge) return Invalid();
    std::memcpy(g_buffer, bytes.constData(), std::size_t(bytes.size()));
    g_length = int(bytes.size());
    g_buffer[g_length] = 0;
    return 0;
}

} // namespace

char* XmlTransferBuffer() {
    return g_buffer;
}
int XmlTransferLength() {
    return g_length;
}
void SetXmlTransferLength(int length) {
    g_length = length < 0 ? 0 : length > kXmlTransferCapacity ? kXmlTransferCapacity : length;
    g_buffer[g_length] = 0;
}

void SetXmlTestFileChooser(XmlTestFileChooser chooser) {
    g_chooser = std::move(chooser);
}
QString XmlTestFilePath() {
    return g_testFilePath;
}

int TransferXmlDocument(int unit, int slot, bool write, int section, int number) {
    if (unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return 1;
    const uint8_t address = project::Header().busAddress[unit];
    uint8_t block[kTransferBlock];
    // The record bytes a <write> carries, noted once the card took all of it.
    project::CarriedBytes carried(unit, slot);
    int telegrams = 0;

restart:
    std::memset(g_buffer, 0, sizeof g_buffer);
    g_length = 0;
    if (section == kXmlTestFile) {
        if (const int r = LoadTestFile()) return r;
    } else {
        carried.Clear();
        const int length =
            WriteCardXml(unit, slot, write, section, number - 1, g_buffer, 0, true, kXmlTransferCapacity,
                         project::ExchangesListened() ? &carried : nullptr);
        if (length < 0) return 1;
        g_length = length;
    }

    const int length = g_length;
    for (int p = 0; p < length;) {
        const int n = std::min(kMaxPiece, length - p);
        uint8_t frame[kMaxPiece + 5];
        frame[0] = uint8_t(n + 4);
        std::memcpy(frame + 1, g_buffer + p, std::size_t(n));
        PutCrc(frame, n);
        std::memset(block, 0, sizeof block);
        std::memcpy(block, frame, std::size_t(n + 5));
        if (SendTelegram(0x05, unit, slot, block, address) != kResultOk) return 1;
        if (project::TelegramHeldBack()) return HeldBackTransferResult(telegrams);
        ++telegrams;
        switch (CheckAnswer(block)) {
        case Answer::BadCrc:
            if (!AskRetry("CRC-Error!")) return 1;
            goto restart;
        case Answer::Refused:
            if (!AskRetry("Card answer != 0x00")) return 1;
            continue; // the same frame again
        case Answer::Good:
            p += n;
            break;
        }
    }
    if (write) {
        carried.Taken();
        return 0;
    }

    // The answer to the last request frame is the first piece of the answer.
    std::memset(g_buffer, 0, sizeof g_buffer);
    g_length = 0;
    if (!Append(block)) return Invalid();
    uint8_t flag = 0;
    for (int polls = 0; !Complete(); ++polls) {
        if (polls == kMaxPolls) return Invalid();
        std::memset(block, 0, sizeof block);
        block[0] = 5;
        block[1] = flag;
        PutCrc(block, 1);
        if (SendTelegram(0x05, unit, slot, block, address) != kResultOk) return 1;
        if (project::TelegramHeldBack()) return HeldBackTransferResult(telegrams);
        if (CheckAnswer(block) == Answer::BadCrc) {
            if (!AskRetry("CRC-Error!")) return 1;
            flag = 1; // send the last piece again
            continue;
        }
        flag = 0;
        if (!Append(block)) return Invalid();
    }
    // What the card told is noted, whatever the record held before.
    project::CarriedBytes told(unit, slot);
    ReadCardXml(unit, slot, false, section, number - 1, std::string_view(g_buffer, std::size_t(g_length)),
                project::ExchangesListened() ? &told : nullptr);
    project::NoteExchanged(unit, slot, told.Runs());
    return 0;
}

} // namespace bus
