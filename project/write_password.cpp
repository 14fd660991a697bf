/*
 * Sets and checks the project's write password, scrambling each character by its position. A check
 * does not undo the scrambling: the entry is converted and scrambled in the same way and compared
 * with the stored bytes. Changing the conversion, factors or shifts would therefore make passwords
 * in existing projects stop matching.
 */
#include "project/write_password.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_record.h"

#include <cstring>

namespace project {
namespace {

// The limit of six ends the count even if no zero byte follows.
int StoredLength(const char (&stored)[7]) {
    int n = 0;
    while (n < kWritePasswordMaxLength && stored[n] != 0)
        ++n;
    return n;
}

} // namespace

uint8_t ScrambleWritePasswordChar(uint8_t ch, int position) {
    // An odd factor and a rotation: both map 0 to 0 and nothing else to 0,
    // and each position mixes differently.
    static constexpr uint8_t kFactor[kWritePasswordMaxLength] = {0x25, 0x3B, 0x5D, 0x67, 0x8F, 0xC3};
    const auto mixed = static_cast<uint8_t>(ch * kFactor[position % kWritePasswordMaxLength]);
    // The shift stays between 1 and 7, so both halves of the rotation are valid. 'A' (0x41) at
    // position 0 is mixed to 0x65 and rotated by 1 to 0xCA.
    const int shift = (position % 7) + 1;
    return static_cast<uint8_t>((mixed << shift) | (mixed >> (8 - shift)));
}

QByteArray WritePasswordBytes(const QString& entered) {
    return platform::ToCp1252(entered);
}

bool WritePasswordMatches(const char (&stored)[7], const QString& entered) {
    const QByteArray bytes = WritePasswordBytes(entered);
    const int length = StoredLength(stored);
    if (bytes.size() != length) return false;
    for (int i = 0; i < length; ++i)
        if (static_cast<uint8_t>(stored[i]) != ScrambleWritePasswordChar(static_cast<uint8_t>(bytes[i]), i))
            return false;
    return true;
}

int VerifyProjectPassword(const char (&stored)[7], const QString& entered) {
    if (WritePasswordMatches(stored, entered)) return 1;
    platform::MessageBox(QStringLiteral("The input password is incorrect!"), QStringLiteral("Information"),
                         platform::MB_ICONWARNING);
    return 0;
}

bool SetWritePassword(const QString& entered) {
    const QByteArray bytes = WritePasswordBytes(entered);
    // The length is counted in converted bytes. A zero character would be stored as 0 and end the
    // password early.
    if (bytes.isEmpty() || bytes.size() > kWritePasswordMaxLength || bytes.contains('\0')) return false;
    ProjectHeader& header = Header();
    // Clears the rest of a longer earlier password, which would otherwise count towards the stored
    // length.
    std::memset(header.writePassword, 0, sizeof header.writePassword);
    for (int i = 0; i < bytes.size(); ++i)
        header.writePassword[i] =
            static_cast<char>(ScrambleWritePasswordChar(static_cast<uint8_t>(bytes[i]), i));
    header.writePasswordSet = 1;
    return true;
}

} // namespace project
