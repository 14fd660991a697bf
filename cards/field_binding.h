#pragma once
// Field bindings: one table per page that says, for each control, what it
// shows of the card record and how. The table builds the controls (with
// their numbers and labels), shows the record in them and stores them back,
// for channel A or channel B of a twin card. A value that a row cannot say
// stays a small hand-written hook of the page, run beside the table.
//
// A row names the record position of channel A's field and of channel B's
// (twin cards keep channel B's copies at no fixed distance; -1 where the
// channel has none) and the codec that turns the bytes into the control's
// value:
//   Bit        one bit (`shift`) of a byte; `invert` shows the bit cleared as ticked
//   BitField   `width` bits from `shift` of a byte, as a list index
//   ListIndex  a whole byte as a list index
//   Bcd        four packed BCD digits, low byte first, with a comma after
//              `comma` digits (0: none)
//   Text       fixed-length text of `width` bytes (the last one 0)
//   Hex16      a 16-bit word as four upper-case hexadecimal digits; a text
//              that does not parse leaves the word unchanged
#include <QString>
#include <cstdint>
#include <vector>

class QGridLayout;
class QWidget;

namespace project {
struct CardRecord;
}

namespace cards {

enum class ControlKind {
    Edit,      // QLineEdit, `limit` characters
    Static,    // QLabel showing a value
    Check,     // QCheckBox with the label as its text
    Combo,     // drop-down list (QComboBox, not editable)
    EditCombo, // QComboBox with an edit field
};

enum class Codec { Bit, BitField, ListIndex, Bcd, Text, Hex16 };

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
};

using FieldTable = std::vector<FieldBinding>;

// The controls of one table on one page. Channel 0 uses fieldA, 1 fieldB.
class FieldBinder {
public:
    FieldBinder(const FieldTable& table, int channel) : table_(table), channel_(channel) {}

    // Creates the controls of every row into `grid` from `row` on (label,
    // control, unit text) and returns the next free row. List items of
    // combos are the page's to fill.
    int Build(QWidget* page, QGridLayout* grid, int row = 0);
    // Record -> controls, every row.
    void Show(const project::CardRecord& card) const;
    // Controls -> record, every row (rows without a field for the channel
    // are skipped).
    void Store(project::CardRecord& card) const;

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

private:
    int field(const FieldBinding& b) const { return channel_ == 0 ? b.fieldA : b.fieldB; }

    const FieldTable& table_;
    int channel_;
    std::vector<QWidget*> controls_;
    std::vector<QWidget*> labels_; // label and unit text of each row, null where none
    std::vector<QWidget*> units_;
};

} // namespace cards
