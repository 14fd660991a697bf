// The KXP filter file, byte for byte against files worked out by hand.
#include "cards/digital/kxp_filter_file.h"

#include "project/card_record_fields.h"
#include "project/project_record.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;
namespace field = project::card_field;

namespace {

// Section heads with their CR LF around them.
QByteArray Head(const char* tag) {
    // The leading CR LF closes the data of the section before and the trailing one ends the tag
    // line, so the binary data starts right behind what this returns.
    return QByteArray("\r\n") + tag + "\r\n";
}

// The header's length is given as 15: 12 for the tag, 2 for CR LF, 1 for the 0x55 byte. Each list
// section holds just a two-byte count of zero, and the operator section has a fixed five bytes and
// no count. Nothing follows [END], not even a line end.
const QByteArray kEmptyFile = QByteArray("[KXP_Header]\r\n\x55", 15) + Head("[SID_F_Nutz]") +
                              QByteArray(2, 0) + Head("[PID_F_Nutz]") + QByteArray(2, 0) +
                              Head("[PID_F_Barker]") + QByteArray(2, 0) + Head("[PID_RM_Barker]") +
                              QByteArray(2, 0) + Head("[CA_SYSTEM_ID]") + QByteArray(2, 0) + Head("[OP_ID]") +
                              QByteArray(5, 0) + "\r\n[END]";

// Service 0x6D66; drop PIDs 0x1389 and 0x8010 (bit 15 as the card marks it);
// barker pass 0x0100, remapping 0x0100 ==> 0x0200; CA_system_ID 0x0B00; CAT
// processing with CA_system_ID 0x0B00 and Operator_ID 0x0001.
const QByteArray kFilledFile =
    QByteArray("[KXP_Header]\r\n\x55", 15) + Head("[SID_F_Nutz]") + QByteArray("\x01\x00\x66\x6D", 4) +
    Head("[PID_F_Nutz]") + QByteArray("\x02\x00\x89\x13\x10\x80", 6) + Head("[PID_F_Barker]") +
    QByteArray("\x01\x00\x00\x01", 4) + Head("[PID_RM_Barker]") + QByteArray("\x01\x00\x00\x01\x00\x02", 6) +
    Head("[CA_SYSTEM_ID]") + QByteArray("\x01\x00\x00\x0B", 4) + Head("[OP_ID]") +
    QByteArray("\x80\x00\x0B\x01\x00", 5) + "\r\n[END]";

// The record that kFilledFile describes; the two must be changed together. Each list is a count
// word with its values right behind it.
CardRecord Filled() {
    CardRecord c{};
    // Writes words one after another from byte offset `at`: set(554, {2, 0x1389, 0x8010}) puts the
    // count 2 at 554 and the PIDs at 556 and 558.
    const auto set = [&](int at, std::initializer_list<uint16_t> words) {
        int i = 0;
        for (uint16_t w : words)
            field::SetWord(c, at + 2 * i++, w);
    };
    set(620, {1, 0x6D66});
    set(554, {2, 0x1389, 0x8010});
    set(1364, {1, 0x0100});
    set(1560, {1, 0x0100, 0x0200});
    set(784, {1, 0x0B00});
    // A single byte at an odd offset, so SetWord is not used. With the two words at 262 and 264 it
    // makes up the five bytes of the [OP_ID] section.
    c.bytes()[261] = 0x80;
    set(262, {0x0B00, 0x0001});
    return c;
}

kxp::LoadResult LoadBytes(const QByteArray& bytes, CardRecord& card, bool opId) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return kxp::Load(buffer, card, opId);
}

// Both sides are compared as spaced hex, so a failure shows the differing bytes readably. The
// empty file adds up to 15 + 18 + 18 + 20 + 21 + 20 + 16 + 7 = 135 bytes.
TEST(KxpFilterFileTest, WrittenByteForByte) {
    ASSERT_EQ(kEmptyFile.size(), kxp::kEmptyFileSize);
    const CardRecord empty{};
    EXPECT_EQ(kxp::FileBytes(empty).toHex(' '), kEmptyFile.toHex(' '));
    EXPECT_EQ(kxp::FileBytes(Filled()).toHex(' '), kFilledFile.toHex(' '));
}

TEST(KxpFilterFileTest, ReadBackAndTheOperatorSectionOnlyWithOpIdProcessing) {
    CardRecord card{};
    // Byte 261 starts with the value Filled() has, and 262 with one the file does not hold, so the
    // comparison of whole records shows whether the descriptor was overwritten.
    card.bytes()[261] = 0x80;
    field::SetWord(card, 262, 0x1234);
    ASSERT_EQ(LoadBytes(kFilledFile, card, false), kxp::LoadResult::Loaded);
    CardRecord expected = Filled();
    field::SetWord(expected, 262, 0x1234); // without OP-ID processing the descriptor stays
    field::SetWord(expected, 264, 0);
    EXPECT_EQ(std::memcmp(&card, &expected, sizeof card), 0);
    // The same card is loaded again, now with OP-ID processing: 0x1234 must give way to the file's
    // 0x0B00 and 0x0001.
    ASSERT_EQ(LoadBytes(kFilledFile, card, true), kxp::LoadResult::Loaded);
    expected = Filled();
    EXPECT_EQ(std::memcmp(&card, &expected, sizeof card), 0);
    // The empty file empties every list.
    ASSERT_EQ(LoadBytes(kEmptyFile, card, true), kxp::LoadResult::Loaded);
    for (int at : {620, 554, 1364, 1560, 784})
        EXPECT_EQ(field::Word(card, at), 0) << at;
}

// A damaged file changes nothing: a count above the list's capacity, a
// section that ends early, no header. A missing section keeps its list.
TEST(KxpFilterFileTest, DamagedFilesAreRefusedWithoutAChange) {
    // The lengths are explicit because the pattern contains a zero byte. The replacement is
    // equally long, so only the count changes and the later sections stay in place.
    QByteArray tooMany = kFilledFile;
    tooMany.replace(QByteArray("[SID_F_Nutz]\r\n\x01\x00", 16), QByteArray("[SID_F_Nutz]\r\n\x41\x00", 16));
    QByteArray tooManyPairs = kFilledFile;
    // Only the count's low byte is matched, 15 + 2 + 1 = 18 bytes; its high byte stays 0, so 1
    // becomes 9.
    tooManyPairs.replace(QByteArray("[PID_RM_Barker]\r\n\x01", 18),
                         QByteArray("[PID_RM_Barker]\r\n\x09", 18));
    // The cuts are counted from the tag. 15 + 2 + 2 = 19 ends right after the remapping count,
    // with its pair missing; 7 + 2 + 1 = 10 leaves one of the five operator bytes. Dropping 14
    // bytes takes the header tag and its CR LF.
    const struct {
        const char* what;
        QByteArray file;
        kxp::LoadResult result;
    } cases[] = {
        {"65 service IDs", tooMany, kxp::LoadResult::Damaged},
        {"9 remappings", tooManyPairs, kxp::LoadResult::Damaged},
        {"cut in the remapping", kFilledFile.left(kFilledFile.indexOf("[PID_RM_Barker]") + 19),
         kxp::LoadResult::Damaged},
        {"cut in [OP_ID]", kFilledFile.left(kFilledFile.indexOf("[OP_ID]") + 10), kxp::LoadResult::Damaged},
        {"no header", kFilledFile.mid(14), kxp::LoadResult::NoHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardRecord card = Filled();
        // The count is at 1364, so 1366 holds the list's first value, 0x0100 in the file. Making
        // it differ exposes a load that stores the pass list before it meets damage further on.
        field::SetWord(card, 1366, 0x0FFF); // a second word behind the pass list's entry
        const CardRecord before = card;
        EXPECT_EQ(LoadBytes(c.file, card, true), c.result);
        EXPECT_EQ(std::memcmp(&card, &before, sizeof card), 0);
    }
    QByteArray withoutCa = kEmptyFile;
    // The head takes 2 + 14 + 2 = 18 bytes and the count 2 more, so the [OP_ID] head follows the
    // section before directly.
    withoutCa.remove(withoutCa.indexOf("\r\n[CA_SYSTEM_ID]"), 18 + 2);
    CardRecord card = Filled();
    ASSERT_EQ(LoadBytes(withoutCa, card, true), kxp::LoadResult::Loaded);
    EXPECT_EQ(field::Word(card, 784), 1) << "the CA_system_ID list stays";
    // The service list did go from 1 to 0, which proves that the rest of the file was applied.
    EXPECT_EQ(field::Word(card, 620), 0);
}

TEST(KxpFilterFileTest, SaveReportsFailureAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("filter.kxp");
    ASSERT_TRUE(kxp::Save(path, Filled()));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kFilledFile);
    // Closed here because the same QFile object is opened again below, after the failed saves.
    written.close();
    EXPECT_FALSE(kxp::Save(dir.filePath("missing/filter.kxp"), CardRecord{}));
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kxp"));
    EXPECT_FALSE(kxp::Save(dir.filePath("taken.kxp"), CardRecord{})) << "a directory of that name";
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kFilledFile);
}

// The largest file there is, every list full, is read from its path whole:
// the bound the reader sets lets it in.
TEST(KxpFilterFileTest, AFileWithEveryListFullLoadsFromItsPath) {
    CardRecord full{};
    for (const field::ListArea& area : {field::kServiceFilterA, field::kPidDropList, field::kPidPassList,
                                        field::kPidRemapBarker, field::kCaSystemIdsA}) {
        // A remapping is a pair of PIDs, so that list takes two words per entry; it is recognised
        // by the offset of its values.
        const int words = area.capacity * (area.values == field::kPidRemapBarker.values ? 2 : 1);
        field::SetWord(full, area.count, uint16_t(area.capacity));
        // Rising values make a shifted or swapped entry visible in the comparison.
        for (int i = 0; i < words; ++i)
            field::SetWord(full, area.values + 2 * i, uint16_t(0x100 + i));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("full.kxp");
    ASSERT_TRUE(kxp::Save(path, full));
    // The limit is met exactly, so a new section or a larger capacity has to raise kMaxFileSize
    // too.
    ASSERT_EQ(QFile(path).size(), kxp::kMaxFileSize);
    CardRecord card{};
    ASSERT_EQ(kxp::LoadFile(path, card, false), kxp::LoadResult::Loaded);
    EXPECT_EQ(kxp::FileBytes(card), kxp::FileBytes(full));
    EXPECT_EQ(kxp::LoadFile(dir.filePath("gone.kxp"), card, false), kxp::LoadResult::Unreadable);
}

} // namespace
