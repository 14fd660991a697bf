// The routing configuration file, byte for byte: the layout worked out by
// hand from the section table, the round trip of a full plan, the swap of
// input blocks between outputs, and damaged files that must change nothing.
#include "project/gvl_file.h"
#include "project/project_record.h"
#include "project/record_words.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using project::ApplyGvlFile;
using project::BuildGvlFile;
using project::ExtendedCardRecord;
using project::GvlLoad;

namespace {

// Record positions worked out by hand: the 504-byte header (repetition rates
// of output o at 232 + 24 o, SI configuration at 328 + 44 o), then 16 blocks
// (output-major, input-minor) of each table in the record's order.
constexpr std::size_t kServices = 504;         // 16904 each
constexpr std::size_t kPids = 270968;          // 512
constexpr std::size_t kPidRemaps = 279160;     // 1022
constexpr std::size_t kServiceRemaps = 295512; // 514
constexpr std::size_t kCaPass = 303736;        // 34
constexpr std::size_t kCaOperators = 304280;   // 66

std::unique_ptr<ExtendedCardRecord> NewRecord() {
    auto e = std::make_unique<ExtendedCardRecord>();
    std::memset(e.get(), 0, sizeof *e);
    return e;
}

// Every block gets its own byte value, chosen so that each count stays
// within its table (services 16-31 with as many components, CA lists 1-16).
void FillPlan(ExtendedCardRecord& e) {
    uint8_t* r = e.bytes();
    for (int b = 0; b < 16; ++b) {
        std::memset(r + kServices + 16904 * b, 0x10 + b, 16904);
        std::memset(r + kPids + 512 * b, 0x40 + b, 512);
        std::memset(r + kPidRemaps + 1022 * b, 0x60 + b, 1022);
        std::memset(r + kServiceRemaps + 514 * b, 0x20 + b, 514);
        std::memset(r + kCaPass + 34 * b, 1 + b, 34);
        std::memset(r + kCaOperators + 66 * b, 1 + b, 66);
    }
    for (int o = 0; o < 4; ++o) {
        for (int k = 0; k < 24; ++k)
            r[232 + 24 * o + k] = uint8_t(0xA0 + o * 24 + k);
        uint8_t* si = r + 328 + 44 * o;
        for (int k = 0; k < 44; ++k)
            si[k] = uint8_t(0x90 + k); // odd words: no source names input A or B
        for (int w : {1, 3, 7, 9, 11, 13, 15, 17, 18, 20})
            project::SetWord(si + 2 * w, 0x0B);
        project::SetWord(si, 0x0077);      // flags: everything on
        project::SetWord(si + 10, 0x0003); // NIT source input C, the same on every output
        project::SetWord(si + 12, 0x0010);
    }
}

struct Piece {
    std::size_t fileAt;
    std::size_t recordAt; // SIZE_MAX: text
    std::size_t size;
    const char* text;
};

// The file of output B, by hand: inputs in the order B, A, C, D.
std::vector<Piece> OutputBLayout() {
    const std::size_t none = SIZE_MAX;
    std::vector<Piece> p = {
        {0, none, 10, "[Header]\r\n"},
        {12, none, 15, "\r\n[SI-Config]\r\n"},
        {27, 372, 44, nullptr},
        {71, none, 16, "\r\n[Repetition]\r\n"},
        {87, 256, 24, nullptr},
        {111, none, 20, "\r\n[Service-Filter]\r\n"},
        {67747, none, 16, "\r\n[PID-Filter]\r\n"},
        {69811, none, 19, "\r\n[Service-Remap]\r\n"},
        {71886, none, 15, "\r\n[PID-Remap]\r\n"},
        {75989, none, 18, "\r\n[CA_ID_Select]\r\n"},
        {76143, none, 16, "\r\n[OP_ID_List]\r\n"},
        {76423, none, 7, "\r\n[END]"},
    };
    const int order[4] = {1, 0, 2, 3};
    const struct {
        std::size_t fileAt, base, size;
    } blocks[] = {{131, kServices, 16904},   {67763, kPids, 512},  {69830, kServiceRemaps, 514},
                  {71901, kPidRemaps, 1022}, {76007, kCaPass, 34}, {76159, kCaOperators, 66}};
    for (const auto& b : blocks)
        for (int k = 0; k < 4; ++k)
            p.push_back({b.fileAt + b.size * k, b.base + b.size * (4 + order[k]), b.size, nullptr});
    return p;
}

} // namespace

TEST(GvlFile, OutputBIsWrittenInTheLayoutOfTheSectionTable) {
    auto e = NewRecord();
    FillPlan(*e);
    const QByteArray file = BuildGvlFile(*e, 1);
    ASSERT_EQ(file.size(), 76430);
    EXPECT_EQ(uint8_t(file[10]), 1);
    EXPECT_EQ(uint8_t(file[11]), 0x55);
    for (const Piece& p : OutputBLayout()) {
        const QByteArray got = file.mid(qsizetype(p.fileAt), qsizetype(p.size));
        if (p.text)
            EXPECT_EQ(got, QByteArray(p.text)) << "at " << p.fileAt;
        else
            EXPECT_EQ(got,
                      QByteArray(reinterpret_cast<const char*>(e->bytes() + p.recordAt), qsizetype(p.size)))
                << "at " << p.fileAt;
    }
}

TEST(GvlFile, AFullPlanComesBackByteIdentical) {
    for (int output : {0, 1, 2, 3}) {
        auto e = NewRecord();
        FillPlan(*e);
        const auto before = std::vector<uint8_t>(e->bytes(), e->bytes() + sizeof *e);
        const QByteArray file = BuildGvlFile(*e, output);
        // Clear the output's part, then load it back.
        std::memset(e->bytes() + 328 + 44 * output, 0, 44);
        std::memset(e->bytes() + 232 + 24 * output, 0, 24);
        for (int i = 0; i < 4; ++i) {
            const int b = output * 4 + i;
            std::memset(e->bytes() + kServices + 16904 * b, 0, 16904);
            std::memset(e->bytes() + kPids + 512 * b, 0, 512);
            std::memset(e->bytes() + kPidRemaps + 1022 * b, 0, 1022);
            std::memset(e->bytes() + kServiceRemaps + 514 * b, 0, 514);
            std::memset(e->bytes() + kCaPass + 34 * b, 0, 34);
            std::memset(e->bytes() + kCaOperators + 66 * b, 0, 66);
        }
        ASSERT_EQ(ApplyGvlFile(file, *e, output), GvlLoad::Loaded);
        EXPECT_EQ(0, std::memcmp(before.data(), e->bytes(), before.size())) << "output " << output;
    }
}

// Saved from output B, loaded into output A: B's input-B blocks become A's
// input A, B's input-A blocks A's input B, and "Input B" sources "Input A".
TEST(GvlFile, OutputBIntoOutputASwapsTheInputBlocksAndSources) {
    auto e = NewRecord();
    FillPlan(*e);
    project::SetWord(e->bytes() + 372 + 2, 2); // PAT of output B: input B
    const QByteArray file = BuildGvlFile(*e, 1);
    auto target = NewRecord();
    ASSERT_EQ(ApplyGvlFile(file, *target, 0), GvlLoad::Loaded);
    const uint8_t* t = target->bytes();
    EXPECT_EQ(t[kServices + 16904 * 0 + 100], 0x10 + 5); // A/A from B/B
    EXPECT_EQ(t[kServices + 16904 * 1 + 100], 0x10 + 4); // A/B from B/A
    EXPECT_EQ(t[kPidRemaps + 1022 * 0 + 9], 0x60 + 5);
    EXPECT_EQ(t[kCaOperators + 66 * 3 + 1], 1 + 7); // D stays D
    EXPECT_EQ(project::Word(t + 328 + 2), 1);
}

// Sources that name input A or B point to the loading output's own input;
// the others stay.
TEST(GvlFile, LoadingIntoOutputCRepointsOnlyInputsAAndB) {
    const struct {
        uint16_t pat, eitOther, wantPat, wantEitOther;
    } cases[] = {
        {1, 0x0021, 3, 0x0033}, {2, 0x0012, 3, 0x0033}, {3, 0x0043, 3, 0x0043},   {4, 0x0004, 4, 0x0004},
        {0, 0x0008, 0, 0x0008}, {8, 0x0038, 8, 0x0038}, {16, 0x0010, 16, 0x0030},
    };
    for (const auto& c : cases) {
        auto e = NewRecord();
        project::SetWord(e->bytes() + 328 + 2, c.pat);
        project::SetWord(e->bytes() + 328 + 30, c.eitOther);
        const QByteArray file = BuildGvlFile(*e, 0);
        auto target = NewRecord();
        ASSERT_EQ(ApplyGvlFile(file, *target, 2), GvlLoad::Loaded);
        const uint8_t* si = target->bytes() + 328 + 88;
        EXPECT_EQ(project::Word(si + 2), c.wantPat) << "PAT " << c.pat;
        EXPECT_EQ(project::Word(si + 30), c.wantEitOther) << "EITother " << c.eitOther;
    }
}

// A damaged file is refused whole: no table of the record changes.
TEST(GvlFile, DamagedFilesChangeNothing) {
    auto source = NewRecord();
    FillPlan(*source);
    const QByteArray good = BuildGvlFile(*source, 1);
    const struct {
        const char* what;
        int cutAt;   // -1: whole file
        int patchAt; // -1: none
        QByteArray patch;
    } cases[] = {
        {"no header", -1, 0, "X"},
        {"header without its bytes", 11, -1, {}},
        {"short SI-Config", 50, -1, {}},
        {"short Repetition", 100, -1, {}},
        {"short Service-Filter", 60000, -1, {}},
        {"short PID-Filter", 69000, -1, {}},
        {"short Service-Remap", 70000, -1, {}},
        {"short PID-Remap", 73000, -1, {}},
        {"short CA_ID_Select", 76100, -1, {}},
        {"short OP_ID_List", 76300, -1, {}},
        {"129 services", -1, 137, QByteArray(1, char(129))},
        {"count word 65535", -1, 137, QByteArray(2, char(0xFF))},
        {"33 components", -1, 141, QByteArray(1, char(33))},
        {"129 service remaps", -1, 69830, QByteArray(1, char(129))},
        {"17 CA systems", -1, 76008, QByteArray(1, char(17))},
        {"17 Operator_IDs", -1, 76159, QByteArray(1, char(17))},
    };
    for (const auto& c : cases) {
        QByteArray file = c.cutAt >= 0 ? good.left(c.cutAt) : good;
        if (c.patchAt >= 0) file.replace(c.patchAt, c.patch.size(), c.patch);
        auto e = NewRecord();
        FillPlan(*e);
        std::memset(e->bytes() + kServices + 16904 * 4, 0x7E, 64); // something the file would change
        const std::vector<uint8_t> before(e->bytes(), e->bytes() + sizeof *e);
        EXPECT_EQ(ApplyGvlFile(file, *e, 1), GvlLoad::Invalid) << c.what;
        EXPECT_EQ(0, std::memcmp(before.data(), e->bytes(), before.size())) << c.what;
    }
}

// A file with only its header keeps every table; the NIT of output A still
// reaches the others as after any load into A.
TEST(GvlFile, AHeaderAloneKeepsTheTables) {
    auto e = NewRecord();
    FillPlan(*e);
    const std::vector<uint8_t> before(e->bytes(), e->bytes() + sizeof *e);
    EXPECT_EQ(ApplyGvlFile(QByteArray("[Header]\r\n\x00\x55", 12), *e, 0), GvlLoad::Loaded);
    EXPECT_EQ(0, std::memcmp(before.data(), e->bytes(), before.size()));
}

// Card-wide choices in force before a load stay: global SDTother with
// SI/PSI processing, and a static or dynamic NIT with NIT processing.
TEST(GvlFile, CardWideChoicesInForceAreKept) {
    auto e = NewRecord();
    uint8_t* si = e->bytes() + 328 + 44; // output B
    project::SetWord(si, 0x0055);        // SI/PSI and NIT processing and buffering
    project::SetWord(si + 18, 8);        // SDTother: global
    project::SetWord(si + 10, 16);       // NIT: dynamic
    project::SetWord(si + 12, 0x0123);
    auto other = NewRecord();
    const QByteArray file = BuildGvlFile(*other, 1); // all zero
    ASSERT_EQ(ApplyGvlFile(file, *e, 1), GvlLoad::Loaded);
    EXPECT_EQ(project::Word(si), 0x0044);
    EXPECT_EQ(project::Word(si + 18), 8);
    EXPECT_EQ(project::Word(si + 10), 16);
    EXPECT_EQ(project::Word(si + 12), 0x0123);
}

// The fuzz corpus of the file: each input loads into every output without
// leaving a count beyond its table, or is refused.
TEST(GvlFile, CorpusLoadsWithinTheTables) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/gvl_file"));
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (int output = 0; output < 4; ++output) {
            auto e = NewRecord();
            if (ApplyGvlFile(bytes, *e, output) != GvlLoad::Loaded) continue;
            for (int b = 0; b < 16; ++b) {
                EXPECT_LE(e->bytes()[kServices + 16904 * b + 6], 128) << name.toStdString();
                EXPECT_LE(e->bytes()[kServiceRemaps + 514 * b], 128) << name.toStdString();
                EXPECT_LE(e->bytes()[kCaPass + 34 * b + 1], 16) << name.toStdString();
                EXPECT_LE(e->bytes()[kCaOperators + 66 * b], 16) << name.toStdString();
            }
        }
    }
    auto e = NewRecord();
    QFile seed(dir.filePath(QStringLiteral("seed-header-repetition.gvl")));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    EXPECT_EQ(ApplyGvlFile(seed.readAll(), *e, 1), GvlLoad::Loaded);
    EXPECT_EQ(project::Word(e->bytes() + 256 + 2), 300); // PAT of output B
}
