#pragma once
// Field bindings: one table per page that says, for each control, what it
// shows of the card record and how. The table builds the controls (with
// their numbers and labels), shows the record in them and stores them back,
// for channel A or channel B of a twin card. A value that a row cannot say
// stays a small hand-written hook of the page, run beside the table.
//
// A row names the record it binds (the card record unless `record` says
// otherwise), the position in it of channel A's field and of channel B's
// (twin cards keep channel B's copies at no fixed distance; -1 where the
// channel has none) and the codec that turns the bytes into the control's
// value. Bit, BitField, ListIndex, ListValue and Number read a little-endian
// value of `size` bytes (1, 2 or 4):
//   Bit        one bit (`shift`); `invert` shows the bit cleared as ticked
//   BitField   `width` bits from `shift`, as a list index
//   ListIndex  the whole value as a list index
//   ListValue  `width` bits from `shift` as the list index at which `values`
//              holds them; a value not in the list shows entry `fallback`
//   Number     the value in decimal, `decimals` digits after a comma (kbit/s
//              shown as "34,368" Mbit/s); `isSigned` reads it signed. A text
//              that does not parse leaves the value unchanged
//   Bcd        four packed BCD digits, low byte first, with a comma after
//              `comma` digits (0: none)
//   Frequency  a packed BCD word (low byte first) in 0.1 MHz, shown and read
//              as the output frequency fields do ("471,2")
//   Text       fixed-length text of `width` bytes (the last one 0)
//   Hex16      a 16-bit word as four upper-case hexadecimal digits; a text
//              that does not parse leaves the word unchanged
//   StreamId   a 16-bit TS-ID, ON-ID or service ID in the program-wide number
//              base (project::idFormatHex: "%.4X" or "%.4d"), read back in the
//              base its text was written in (IdFieldHex); a text that does not
//              parse leaves the word unchanged
//   Hook       stored by the page's hook (Store's `hook`), which may refuse:
//              then the rows after it store nothing. Show leaves it to the
//              page.
// Where several rows rebuild one byte or word, the first one names the bits
// it rebuilds in `clear` (and any it always sets in `set`): Store clears and
// sets them before the row stores its own value.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QGridLayout;
class QWidget;

namespace project {
struct CardRecord;
struct ExtendedCardRecord;
} // namespace project

namespace cards {

enum class ControlKind {
    Edit,      // QLineEdit, `limit` characters
    Static,    // QLabel showing a value
    Check,     // QCheckBox with the label as its text
    Combo,     // drop-down list (QComboBox, not editable)
    EditCombo, // QComboBox with an edit field
    Radio,     // QRadioButton showing the set bit (list index 1); `partner`
               // names the page's button of the cleared bit (Adopt)
};

enum class Codec { Bit, BitField, ListIndex, Bcd, Text, Hex16, ListValue, Number, Frequency, StreamId, Hook };

// The record a row binds; positions count from the record's start (offsetof
// on its packed struct). A block record is one of several of its kind: the
// page names which when it shows or stores (Records::Block).
enum class Record : uint8_t {
    Card,      // project::CardRecord
    Extended,  // project::ExtendedCardRecord: the router plan header, the four-input records
    Decoder,   // one project::DecoderBlock of the extended record
    Modulator, // one project::ModulatorBlock of the extended record
};
inline constexpr int kRecordKinds = 4;

// The records one Show or Store reaches; the rows of a record left out are
// skipped.
class Records {
public:
    Records() = default;
    Records(project::CardRecord& card);
    Records(project::CardRecord& card, project::ExtendedCardRecord& extended);
    // `block` is a Decoder or Modulator block (or the card or extended record).
    Records& Block(Record record, void* block) {
        bytes_[int(record)] = static_cast<uint8_t*>(block);
        return *this;
    }
    uint8_t* Bytes(Record record) const { return bytes_[int(record)]; }

private:
    uint8_t* bytes_[kRecordKinds] = {};
};

struct FieldBinding {
    int control; // control number, the widget's objectName
    ControlKind kind;
    const char* label; // label text (the check box's own text for Check)
    int fieldA;        // record position for channel A, -1 none
    int fieldB;        // record position for channel B, -1 none
    Codec codec;
    int shift = 0;              // Bit, BitField: lowest bit
    int width = 1;              // BitField: bits; Text: bytes of the field
    int digits = 4;             // Bcd: digits
    int comma = 0;              // Bcd: digits before the comma
    bool invert = false;        // Bit: ticked means the bit is clear
    int limit = 0;              // Edit: characters, 0 no limit
    const char* unit = nullptr; // text right of the control ("MHz")
    Record record = Record::Card;
    int size = 1;                     // Bit, BitField, ListIndex, ListValue, Number: bytes of the value
    std::span<const int> values = {}; // ListValue: the value of each list entry
    int fallback = 0;                 // ListValue: the entry of a value not in `values`
    int decimals = 0;                 // Number: digits after the comma
    bool isSigned = false;            // Number: the value is signed
    uint32_t clear = 0;               // Store: bits of the value cleared first
    uint32_t set = 0;                 // Store: bits of the value set first
    int partner = 0;                  // Radio: the number of the button of the cleared bit
    int beyond = -1;                  // lists: the entry a value beyond the list shows (-1 none)

    // The same row in `r`: `{...}.In(Record::Extended)` in a table.
    FieldBinding In(Record r) const {
        FieldBinding b = *this;
        b.record = r;
        return b;
    }
};

using FieldTable = std::vector<FieldBinding>;

// A Hook row; `tag` (kept in fieldA) tells the page's hook which value it is.
inline FieldBinding HookRow(int control, int tag) {
    return {control, ControlKind::Edit, nullptr, tag, -1, Codec::Hook};
}

// Bit `shift` of the little-endian value of `size` bytes at `at` in the
// extended record: a check box, or with `partner` a radio pair. `clear` and
// `set` as in FieldBinding.
inline FieldBinding ExtendedBit(int control, int partner, std::size_t at, int shift, int size,
                                uint32_t clear = 0, uint32_t set = 0) {
    FieldBinding b{
        control, partner ? ControlKind::Radio : ControlKind::Check, nullptr, int(at), -1, Codec::Bit, shift};
    b.record = Record::Extended;
    b.size = size;
    b.clear = clear;
    b.set = set;
    b.partner = partner;
    return b;
}

// The controls of one table on one page. Channel 0 uses fieldA, 1 fieldB.
class FieldBinder {
public:
    FieldBinder(const FieldTable& table, int channel) : table_(table), channel_(channel) {}

    // Creates the controls of every row into `grid` from `row` on (label,
    // control, unit text) and returns the next free row. List items of
    // combos are the page's to fill.
    int Build(QWidget* page, QGridLayout* grid, int row = 0);
    // In place of Build: binds the rows to the controls the page built in a
    // layout of its own, found below `root` by their numbers. The page shows
    // and hides them as it likes; Store stores every row.
    void Adopt(const QWidget* root);
    // Records -> controls, every row.
    void Show(const Records& records) const;
    void Show(const project::CardRecord& card) const;
    // Controls -> records, every row (rows without a field for the channel
    // or without their record are skipped).
    // `hook` stores the Hook rows; when it refuses, Store stops there and
    // returns false.
    using Hook = std::function<bool(const FieldBinding& row)>;
    bool Store(const Records& records, const Hook& hook = {}) const;
    void Store(project::CardRecord& card) const { Store(Records(card)); }

    QWidget* Control(int number) const;
    // Shows or hides a row's control with its label and unit text.
    void SetRowVisible(int number, bool visible) const;
    // Retitles a row's label.
    void SetLabel(int number, const QString& text) const;
    const FieldTable& Table() const { return table_; }

    // The codecs on their own, for hooks and tests.
    static QString BcdText(const uint8_t* lowHigh, int digits, int comma);
    // Four digits; `comma` digits stand before the comma (0: all digits, right-aligned).
    static void StoreBcdText(const QString& text, uint8_t* lowHigh, int comma);
    static QString Hex16Text(uint16_t value);
    // false: not a hexadecimal number ("%hx" rules); `value` unchanged.
    static bool ParseHex16(const QString& text, uint16_t& value);
    // Number: "%d,%.3d" of value / 1000 and value % 1000 for three decimals.
    static QString NumberText(int64_t value, int decimals);
    // false: no digit before the comma; `value` unchanged. Digits after the
    // comma beyond `decimals` are dropped, missing ones count 0.
    static bool ParseNumber(const QString& text, int decimals, int64_t& value);
    // StreamId in the program-wide number base.
    static QString StreamIdText(uint16_t value);
    // "%hx" (`hex`) or "%hd"; false (value unchanged) when the text does not
    // parse.
    static bool ParseStreamId(const QString& text, uint16_t& value, bool hex);

private:
    int field(const FieldBinding& b) const { return channel_ == 0 ? b.fieldA : b.fieldB; }

    const FieldTable& table_;
    int channel_;
    std::vector<QWidget*> controls_;
    std::vector<QWidget*> labels_; // label and unit text of each row, null where none
    std::vector<QWidget*> units_;
    std::vector<QWidget*> partners_; // Radio: the button of the cleared bit
    bool adopted_ = false;
};

// Identifier fields (TS-ID, ON-ID, service ID, PID) show their value in the
// program-wide number base, which a dec/hex button or manual insertion on one
// page changes while the other pages keep their texts until they are shown
// again. So each field notes the base its text was written in and is read
// back in that base: storing a page never reads a text in a base other than
// the one it shows.
// `value` into the field ("%.4X" or "%.4d"), the base noted.
void ShowIdField(QWidget* field, uint16_t value);
// `text`, formatted by the caller in the program-wide base, the base noted.
void ShowIdField(QWidget* field, const QString& text);
// Whether the field's text is hexadecimal: the base noted when it was
// written, the program-wide one for a field never written.
bool IdFieldHex(const QWidget* field);

} // namespace cards
