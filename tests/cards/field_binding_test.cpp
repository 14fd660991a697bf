// Field tables: each codec shown from and stored back to its bytes, and a
// table that binds the card record, the router plan header of the extended
// record and a modulator block of it at once.
#include "cards/field_binding.h"
#include "cards/routing/router_plan_record.h"
#include "project/decoder_record.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/qt_app_fixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using cards::Codec;
using cards::ControlKind;
using cards::FieldBinding;
using cards::Record;

constexpr int kReversed[] = {3, 2, 1, 0};

struct CodecCase {
    const char* name;
    FieldBinding row; // binds position 4 of the card record
    std::vector<uint8_t> before;
    QString shown;   // text controls: the text shown; combos and boxes: the index as a number
    QString entered; // what the user leaves in the control
    std::vector<uint8_t> after;
    bool hexIds = true; // the program-wide number base of StreamId
};

FieldBinding Row(ControlKind kind, Codec codec) {
    return FieldBinding{7001, kind, "Value:", 4, -1, codec};
}
FieldBinding WithSize(FieldBinding b, int size, int shift = 0, int width = 1) {
    b.size = size;
    b.shift = shift;
    b.width = width;
    return b;
}
FieldBinding Numeric(int size, int decimals, bool isSigned) {
    FieldBinding b = WithSize(Row(ControlKind::Edit, Codec::Number), size);
    b.decimals = decimals;
    b.isSigned = isSigned;
    return b;
}
FieldBinding Listed(int shift, int width, int fallback) {
    FieldBinding b = WithSize(Row(ControlKind::Combo, Codec::ListValue), 1, shift, width);
    b.values = kReversed;
    b.fallback = fallback;
    return b;
}

const std::vector<CodecCase>& Cases() {
    static const std::vector<CodecCase> cases = {
        // Bit flags of a 16-bit word: bit 14 lives in the second byte.
        {"word bit 14 set, unticked",
         WithSize(Row(ControlKind::Check, Codec::Bit), 2, 14),
         {0x07, 0x40},
         "1",
         "0",
         {0x07, 0x00}},
        {"word bit 2 clear, ticked",
         WithSize(Row(ControlKind::Check, Codec::Bit), 2, 2),
         {0x01, 0x40},
         "0",
         "1",
         {0x05, 0x40}},
        {"inverted bit",
         [] {
             FieldBinding b = Row(ControlKind::Check, Codec::Bit);
             b.shift = 4;
             b.invert = true;
             return b;
         }(),
         {0x10},
         "0",
         "1",
         {0x00}},
        // Bits 8-9 of a word as a list index; the other bits stay.
        {"word bit field",
         WithSize(Row(ControlKind::Combo, Codec::BitField), 2, 8, 2),
         {0xFF, 0xFE},
         "2",
         "1",
         {0xFF, 0xFD}},
        {"list index of a byte", Row(ControlKind::Combo, Codec::ListIndex), {0x03}, "3", "0", {0x00}},
        {"list index beyond the list",
         [] {
             FieldBinding b = Row(ControlKind::Combo, Codec::ListIndex);
             b.beyond = 0;
             return b;
         }(),
         {0x07},
         "0",
         "2",
         {0x02}},
        // A byte rebuilt from its rows: the high half is cleared, bit 0 always set.
        {"bit of a rebuilt byte",
         [] {
             FieldBinding b = WithSize(Row(ControlKind::Check, Codec::Bit), 1, 6);
             b.clear = 0xF0;
             b.set = 0x01;
             return b;
         }(),
         {0xB2},
         "0",
         "1",
         {0x43}},
        // Stored 2 - index (bandwidth) in the high nibble; 7 is not in the list.
        {"list value", Listed(4, 4, 2), {0x15}, "2", "0", {0x35}},
        {"list value not in the list", Listed(4, 4, 2), {0x75}, "2", "3", {0x05}},
        // kbit/s shown in Mbit/s; a short fraction is filled with zeros.
        {"scaled 32-bit rate",
         Numeric(4, 3, true),
         {0x40, 0x86, 0x00, 0x00},
         "34,368",
         "27,5",
         {0x6C, 0x6B, 0x00, 0x00}},
        {"negative scaled rate",
         Numeric(4, 3, true),
         {0x24, 0xFA, 0xFF, 0xFF},
         "-1,-500",
         "2.25",
         {0xCA, 0x08, 0x00, 0x00}},
        {"16-bit number in decimal", Numeric(2, 0, false), {0xFF, 0xFF}, "65535", " 4660", {0x34, 0x12}},
        {"signed 16-bit number", Numeric(2, 0, true), {0xF6, 0xFF}, "-10", "-2", {0xFE, 0xFF}},
        {"number that does not parse", Numeric(2, 0, false), {0x34, 0x12}, "4660", "abc", {0x34, 0x12}},
        {"frequency in 0.1 MHz",
         Row(ControlKind::Edit, Codec::Frequency),
         {0x12, 0x47},
         "471,2",
         "98,5",
         {0x85, 0x09}},
        {"stream ID in hexadecimal",
         Row(ControlKind::Edit, Codec::StreamId),
         {0x0A, 0x04},
         "040A",
         "ffff",
         {0xFF, 0xFF}},
        {"stream ID in decimal",
         Row(ControlKind::Edit, Codec::StreamId),
         {0x0A, 0x04},
         "1034",
         "85",
         {0x55, 0x00},
         false},
        {"stream ID that does not parse",
         Row(ControlKind::Edit, Codec::StreamId),
         {0x0A, 0x04},
         "1034",
         "x1",
         {0x0A, 0x04},
         false},
        {"hexadecimal word",
         Row(ControlKind::Edit, Codec::Hex16),
         {0xCD, 0xAB},
         "ABCD",
         "0x12",
         {0x12, 0x00}},
    };
    return cases;
}

class FieldBindingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::EnsureQApplication(); }
    // The tests switch the program-wide base; the next suite finds it as it was.
    void SetUp() override { keptBase_ = project::idFormatHex; }
    void TearDown() override { project::idFormatHex = keptBase_; }
    int keptBase_ = 0;
};

QString Shown(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

void Enter(QWidget* w, const QString& value) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(value.toInt());
    if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(value == QLatin1String("1"));
}

TEST_F(FieldBindingTest, EachCodecShowsAndStoresItsBytes) {
    for (const CodecCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        project::idFormatHex = c.hexIds ? 1 : 0;
        const cards::FieldTable table = {c.row};
        QWidget page;
        auto* grid = new QGridLayout(&page);
        cards::FieldBinder binder(table, 0);
        binder.Build(&page, grid);
        if (auto* combo = qobject_cast<QComboBox*>(binder.Control(7001)))
            combo->addItems({"a", "b", "c", "d"});

        project::CardRecord card{};
        std::memset(card.bytes(), 0x5A, sizeof card);
        std::memcpy(card.bytes() + 4, c.before.data(), c.before.size());
        project::CardRecord expected = card;
        std::memcpy(expected.bytes() + 4, c.after.data(), c.after.size());

        binder.Show(card);
        EXPECT_EQ(Shown(binder.Control(7001)), c.shown);
        Enter(binder.Control(7001), c.entered);
        binder.Store(card);
        EXPECT_EQ(std::memcmp(card.bytes(), expected.bytes(), sizeof card), 0)
            << "bytes 4-7: "
            << QByteArray(reinterpret_cast<const char*>(card.bytes() + 4), 4).toHex().constData();
    }
}

// The program-wide base changes while a page keeps its texts (a dec/hex
// button on another page, manual insertion): the page still stores what it
// shows, and a value typed there counts in the base the field shows.
TEST_F(FieldBindingTest, StreamIdIsReadInTheBaseItWasShownIn) {
    const cards::FieldTable table = {Row(ControlKind::Edit, Codec::StreamId)};
    for (const bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "shown in hexadecimal" : "shown in decimal");
        QWidget page;
        auto* grid = new QGridLayout(&page);
        cards::FieldBinder binder(table, 0);
        binder.Build(&page, grid);
        auto* edit = static_cast<QLineEdit*>(binder.Control(7001));
        project::CardRecord card{};
        card.bytes()[4] = 0x01;
        card.bytes()[5] = 0x04;

        project::idFormatHex = hex ? 1 : 0;
        binder.Show(card);
        EXPECT_EQ(edit->text(), hex ? "0401" : "1025");
        project::idFormatHex = hex ? 0 : 1;
        binder.Store(card);
        EXPECT_EQ(card.bytes()[4] | card.bytes()[5] << 8, 0x0401);

        edit->setText(hex ? QStringLiteral("0800") : QStringLiteral("2048"));
        binder.Store(card);
        EXPECT_EQ(card.bytes()[4] | card.bytes()[5] << 8, 0x0800);
        // Shown again, the field takes the base of the day.
        binder.Show(card);
        EXPECT_EQ(edit->text(), hex ? "2048" : "0800");
    }
}

TEST_F(FieldBindingTest, NumberTextsRoundTrip) {
    for (const int64_t v : {int64_t(0), int64_t(7), int64_t(100000), int64_t(34368), int64_t(999)}) {
        int64_t back = -1;
        ASSERT_TRUE(cards::FieldBinder::ParseNumber(cards::FieldBinder::NumberText(v, 3), 3, back));
        EXPECT_EQ(back, v);
    }
    int64_t value = 5;
    EXPECT_FALSE(cards::FieldBinder::ParseNumber(QStringLiteral(",5"), 3, value));
    EXPECT_EQ(value, 5);
    // Digits beyond the decimals are dropped, not rounded.
    ASSERT_TRUE(cards::FieldBinder::ParseNumber(QStringLiteral("1,23456"), 3, value));
    EXPECT_EQ(value, 1234);
}

// A page of three records: the card record, the router plan header and one
// modulator block. Each row reaches its own record and nothing else moves;
// a record left out and a hidden row store nothing.
TEST_F(FieldBindingTest, TableBindsExtendedRecords) {
    project::idFormatHex = 1;
    constexpr int kModulator = 2;
    const std::size_t rate = routing::OutputSettings(2) + 4;
    const std::size_t flags = routing::OutputSettings(2);
    const std::size_t tsId = routing::InputBlockTsId(2);
    // clang-format off
    const cards::FieldTable table = {
        {8001, ControlKind::Edit, "Name:", 0, -1, Codec::Text, 0, 21},
        {.control = 8002, .kind = ControlKind::Edit, .label = "Data rate:", .fieldA = int(rate), .fieldB = -1,
         .codec = Codec::Number, .record = Record::Extended, .size = 4, .decimals = 3, .isSigned = true},
        {.control = 8003, .kind = ControlKind::Check, .label = "204 Bytes", .fieldA = int(flags), .fieldB = -1,
         .codec = Codec::Bit, .shift = 2, .record = Record::Extended, .size = 2},
        {.control = 8004, .kind = ControlKind::Edit, .label = "TS-ID:", .fieldA = int(tsId), .fieldB = -1,
         .codec = Codec::StreamId, .record = Record::Extended},
        {.control = 8005, .kind = ControlKind::Combo, .label = "Norm:",
         .fieldA = int(offsetof(project::ModulatorBlock, norm)), .fieldB = -1, .codec = Codec::ListIndex,
         .record = Record::Modulator},
        {.control = 8006, .kind = ControlKind::Combo, .label = "Deviation:",
         .fieldA = int(offsetof(project::ModulatorBlock, audio1Deviation)), .fieldB = -1,
         .codec = Codec::ListValue, .width = 8, .record = Record::Modulator, .values = kReversed},
    };
    // clang-format on
    QWidget page;
    auto* grid = new QGridLayout(&page);
    cards::FieldBinder binder(table, 0);
    binder.Build(&page, grid);
    for (int n : {8005, 8006})
        static_cast<QComboBox*>(binder.Control(n))->addItems({"a", "b", "c", "d"});

    project::CardRecord card{};
    auto ext = std::make_unique<project::ExtendedCardRecord>();
    std::memset(ext->bytes(), 0, sizeof *ext);
    std::memcpy(card.bytes(), "Packet", 7);
    const int32_t stored = 120000;
    std::memcpy(ext->bytes() + rate, &stored, 4);
    ext->bytes()[flags] = 0x05;
    ext->bytes()[tsId] = 0x34;
    ext->bytes()[tsId + 1] = 0x12;
    project::ModulatorBlock& m = project::Modulator(*ext, kModulator);
    m.norm = 1;
    m.audio1Deviation = 0;

    cards::Records records(card, *ext);
    records.Block(Record::Modulator, &m);
    binder.Show(records);
    EXPECT_EQ(static_cast<QLineEdit*>(binder.Control(8001))->text(), "Packet");
    EXPECT_EQ(static_cast<QLineEdit*>(binder.Control(8002))->text(), "120,000");
    EXPECT_TRUE(static_cast<QCheckBox*>(binder.Control(8003))->isChecked());
    EXPECT_EQ(static_cast<QLineEdit*>(binder.Control(8004))->text(), "1234");
    EXPECT_EQ(static_cast<QComboBox*>(binder.Control(8005))->currentIndex(), 1);
    EXPECT_EQ(static_cast<QComboBox*>(binder.Control(8006))->currentIndex(), 3);

    auto expectedExt = std::make_unique<project::ExtendedCardRecord>(*ext);
    const int32_t typed = 27500;
    std::memcpy(expectedExt->bytes() + rate, &typed, 4);
    expectedExt->bytes()[flags] = 0x01;
    expectedExt->bytes()[tsId] = 0xCD;
    expectedExt->bytes()[tsId + 1] = 0xAB;
    project::Modulator(*expectedExt, kModulator).norm = 0;
    project::Modulator(*expectedExt, kModulator).audio1Deviation = 2;
    project::CardRecord expectedCard = card;

    static_cast<QLineEdit*>(binder.Control(8001))->setText("Kept");
    binder.SetRowVisible(8001, false);
    static_cast<QLineEdit*>(binder.Control(8002))->setText("27,500");
    static_cast<QCheckBox*>(binder.Control(8003))->setChecked(false);
    static_cast<QLineEdit*>(binder.Control(8004))->setText("abcd");
    static_cast<QComboBox*>(binder.Control(8005))->setCurrentIndex(0);
    static_cast<QComboBox*>(binder.Control(8006))->setCurrentIndex(1);
    binder.Store(records);
    EXPECT_EQ(std::memcmp(card.bytes(), expectedCard.bytes(), sizeof card), 0);
    EXPECT_EQ(std::memcmp(ext->bytes(), expectedExt->bytes(), sizeof *ext), 0);

    // Without the extended records only the card's rows are reached.
    binder.SetRowVisible(8001, true);
    static_cast<QLineEdit*>(binder.Control(8002))->setText("1,000");
    binder.Store(card);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes()), 5), QByteArray("Kept", 5));
    EXPECT_EQ(std::memcmp(ext->bytes(), expectedExt->bytes(), sizeof *ext), 0);
}

// Adopted controls are the page's own: a page never shown, or a control the
// page hid, still stores; a number the page lacks is skipped.
TEST_F(FieldBindingTest, AdoptedControlsStoreWhileHidden) {
    const cards::FieldTable table = {
        {9001, ControlKind::Edit, "Word:", 2, -1, Codec::Hex16},
        {9002, ControlKind::Check, "bit", 0, -1, Codec::Bit, 3},
        {9003, ControlKind::Edit, "Absent:", 6, -1, Codec::Hex16},
    };
    QWidget page;
    auto* edit = new QLineEdit(&page);
    edit->setObjectName(QStringLiteral("9001"));
    auto* check = new QCheckBox(&page);
    check->setObjectName(QStringLiteral("9002"));
    cards::FieldBinder binder(table, 0);
    binder.Adopt(&page);
    EXPECT_EQ(binder.Control(9001), edit);
    EXPECT_EQ(binder.Control(9003), nullptr);

    project::CardRecord card{};
    card.bytes()[2] = 0x34;
    card.bytes()[3] = 0x12;
    card.bytes()[6] = 0x77;
    binder.Show(card);
    EXPECT_EQ(edit->text(), QStringLiteral("1234"));
    check->hide();
    edit->setText(QStringLiteral("BEEF"));
    check->setChecked(true);
    binder.Store(card);
    EXPECT_EQ(card.bytes()[2], 0xEF);
    EXPECT_EQ(card.bytes()[3], 0xBE);
    EXPECT_EQ(card.bytes()[0], 0x08);
    EXPECT_EQ(card.bytes()[6], 0x77);
}

// Rows the page hides store nothing; a table built into a page that is
// already on screen stores before its controls are first painted.
TEST_F(FieldBindingTest, OnlyRowsThePageHidStoreNothing) {
    const cards::FieldTable table = {
        {9101, ControlKind::Edit, "Shown:", 2, -1, Codec::Hex16},
        {9102, ControlKind::Edit, "Hidden:", 6, -1, Codec::Hex16},
    };
    QWidget page;
    page.show();
    auto* grid = new QGridLayout(&page);
    cards::FieldBinder binder(table, 0);
    binder.Build(&page, grid);
    binder.SetRowVisible(9102, false);

    project::CardRecord card{};
    binder.Show(card);
    static_cast<QLineEdit*>(binder.Control(9101))->setText(QStringLiteral("BEEF"));
    static_cast<QLineEdit*>(binder.Control(9102))->setText(QStringLiteral("1234"));
    binder.Store(card);
    EXPECT_EQ(card.bytes()[2], 0xEF);
    EXPECT_EQ(card.bytes()[3], 0xBE);
    EXPECT_EQ(card.bytes()[6], 0x00);
    EXPECT_EQ(card.bytes()[7], 0x00);
}

// A flags word rebuilt from a radio pair and a check box around a value the
// page checks itself: the pair shows the bit both ways, and a refusal stops
// the store before the rows after it.
TEST_F(FieldBindingTest, RadioPairsAndAHookThatRefuses) {
    // clang-format off
    const cards::FieldTable table = {
        {.control = 9201, .kind = ControlKind::Radio, .label = "Packet", .fieldA = 0, .fieldB = -1,
         .codec = Codec::Bit, .shift = 1, .size = 2, .clear = 0xFFFF, .set = 0x0001, .partner = 9202},
        {.control = 9203, .kind = ControlKind::Edit, .label = "Rate:", .fieldA = -1, .fieldB = -1,
         .codec = Codec::Hook},
        {.control = 9204, .kind = ControlKind::Check, .label = "B", .fieldA = 0, .fieldB = -1,
         .codec = Codec::Bit, .shift = 14, .size = 2},
    };
    // clang-format on
    QWidget page;
    auto* packet = new QRadioButton(&page);
    packet->setObjectName(QStringLiteral("9201"));
    auto* continuous = new QRadioButton(&page);
    continuous->setObjectName(QStringLiteral("9202"));
    auto* pair = new QButtonGroup(&page);
    pair->addButton(packet);
    pair->addButton(continuous);
    auto* streamB = new QCheckBox(&page);
    streamB->setObjectName(QStringLiteral("9204"));
    cards::FieldBinder binder(table, 0);
    binder.Adopt(&page);

    project::CardRecord card{};
    card.bytes()[0] = 0x0A; // packet, and a bit nobody owns
    binder.Show(card);
    EXPECT_TRUE(packet->isChecked());
    EXPECT_FALSE(continuous->isChecked());
    card.bytes()[0] = 0x00;
    binder.Show(card);
    EXPECT_FALSE(packet->isChecked());
    EXPECT_TRUE(continuous->isChecked());

    packet->setChecked(true);
    streamB->setChecked(true);
    std::vector<int> asked;
    const auto refuse = [&](const FieldBinding& row) {
        asked.push_back(row.control);
        return false;
    };
    card.bytes()[0] = 0x08;
    EXPECT_FALSE(binder.Store(cards::Records(card), refuse));
    EXPECT_EQ(asked, std::vector<int>{9203});
    EXPECT_EQ(card.bytes()[0], 0x03) << "rebuilt before the hook";
    EXPECT_EQ(card.bytes()[1], 0x00) << "nothing stored after it";
    EXPECT_TRUE(binder.Store(cards::Records(card), [](const FieldBinding&) { return true; }));
    EXPECT_EQ(card.bytes()[0], 0x03);
    EXPECT_EQ(card.bytes()[1], 0x40);
}

} // namespace
