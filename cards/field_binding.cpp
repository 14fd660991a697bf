/*
 * Moves values between the bytes of card records and dialog controls, as told by a table with one
 * FieldBinding per row. Build creates the controls, or Adopt finds existing ones; after that Show
 * decodes each row into its control and Store encodes it back. The vectors of controls, labels,
 * units and partners run parallel to the table, with null where a row has none. Input that cannot
 * be parsed as a number, hex value or identifier leaves the record's bytes alone. Identifier
 * fields also remember the number base they were written in, so that Store reads them back the
 * same way.
 */
#include "cards/field_binding.h"

#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVariant>
#include <cctype>
#include <cstdio>

namespace cards {

namespace {

// The little-endian value of the row's `size` bytes.
uint32_t ValueOf(const uint8_t* b, const FieldBinding& f) {
    // Starts at the highest byte: the bytes 34 12 with size 2 give 0x1234.
    uint32_t v = 0;
    for (int i = f.size - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

// Bits above the row's size are dropped: 0x12345 with size 2 stores 45 23.
void SetValue(uint8_t* b, const FieldBinding& f, uint32_t v) {
    for (int i = 0; i < f.size; ++i, v >>= 8)
        b[i] = uint8_t(v);
}

uint32_t MaskOf(const FieldBinding& f) {
    // A 32-bit shift of a 32-bit value is undefined in C++, hence the separate case for full
    // width. Width 3 at shift 2 gives 0x1C.
    return (f.width >= 32 ? ~0u : (1u << f.width) - 1) << f.shift;
}

int BitsOf(const uint8_t* b, const FieldBinding& f) {
    return int((ValueOf(b, f) & MaskOf(f)) >> f.shift);
}

// Neighbouring bits survive and a value too large for the field is cut to it. With width 3 and
// shift 2, storing 2 over 0xFF gives 0xE3 | 0x08 = 0xEB.
void SetBits(uint8_t* b, const FieldBinding& f, int value) {
    const uint32_t mask = MaskOf(f);
    SetValue(b, f, (ValueOf(b, f) & ~mask) | ((uint32_t(value) << f.shift) & mask));
}

int64_t NumberOf(const uint8_t* b, const FieldBinding& f) {
    const uint32_t v = ValueOf(b, f);
    if (!f.isSigned || f.size >= 4) return f.isSigned ? int64_t(int32_t(v)) : int64_t(v);
    // Sign extension for one to three bytes: flipping the sign bit and subtracting its weight. For
    // the byte 0xFE, 0xFE ^ 0x80 = 0x7E, and 0x7E - 0x80 = -2. Four bytes need only the cast
    // above.
    const uint32_t sign = 1u << (8 * f.size - 1);
    return int64_t(v ^ sign) - int64_t(sign);
}

QString TextOf(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

// A text that is not in the list leaves the combo without a selection; an editable one then still
// shows the text in its edit line.
void SetTextOf(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        const int index = c->findText(text);
        c->setCurrentIndex(index);
        if (index < 0 && c->isEditable()) c->setEditText(text);
    }
}

// The control's value as a list position or a tick: -1 when nothing is chosen.
int IndexOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex();
    return -1;
}

// `partner`: the radio button of the cleared bit, checked the other way.
void SetIndexOf(QWidget* w, int index, const FieldBinding& f, QWidget* partner) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Checking one button of an exclusive pair unchecks the other.
        b->setChecked(index != 0);
        if (auto* p = qobject_cast<QAbstractButton*>(partner)) p->setChecked(index == 0);
    }
    // A position outside the list becomes the row's `beyond`. The test uses the list as filled at
    // this moment, so the combo's entries must be there before Show runs.
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : f.beyond);
}

} // namespace

// Places the rows from `row` on and returns the first free row, so a caller can go on below. Every
// table row pushes exactly one entry to controls_, labels_ and units_, even a null one; the other
// methods index them by table row.
int FieldBinder::Build(QWidget* page, QGridLayout* grid, int row) {
    adopted_ = false;
    controls_.clear();
    labels_.clear();
    units_.clear();
    // Built pages get no partners; only Adopt looks them up.
    partners_.assign(table_.size(), nullptr);
    for (const FieldBinding& b : table_) {
        QWidget* control = nullptr;
        switch (b.kind) {
        case ControlKind::Edit: {
            auto* e = new QLineEdit(page);
            if (b.limit > 0) {
                e->setMaxLength(b.limit);
                // Room for every character the field takes.
                e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (b.limit + 2) + 12);
            }
            control = e;
            break;
        }
        case ControlKind::Static:
            control = new QLabel(page);
            break;
        case ControlKind::Check:
        case ControlKind::Radio:
            if (b.kind == ControlKind::Check)
                control = new QCheckBox(QString::fromLatin1(b.label), page);
            else
                control = new QRadioButton(QString::fromLatin1(b.label), page);
            control->setAccessibleName(AccessibleText(QString::fromLatin1(b.label)));
            break;
        case ControlKind::Combo:
        case ControlKind::EditCombo: {
            auto* c = new QComboBox(page);
            c->setEditable(b.kind == ControlKind::EditCombo);
            control = c;
            break;
        }
        }
        Numbered(control, b.control);
        controls_.push_back(control);
        QWidget* label = nullptr;
        QWidget* unit = nullptr;
        if (b.kind == ControlKind::Check || b.kind == ControlKind::Radio) {
            // The button carries its label itself, so it spans the control and unit columns and
            // leaves the label column empty.
            grid->addWidget(control, row, 1, 1, 2);
        } else {
            if (b.label) {
                label = LabelFor(QString::fromLatin1(b.label), control, page);
                grid->addWidget(label, row, 0);
            }
            grid->addWidget(control, row, 1);
            if (b.unit) {
                unit = new QLabel(QString::fromLatin1(b.unit), page);
                grid->addWidget(unit, row, 2);
            }
        }
        labels_.push_back(label);
        units_.push_back(unit);
        ++row;
    }
    return row;
}

// Binds to controls that already exist below `root`, found by the control number as object name.
// One that is not found stays null, and Show and Store pass over it except for hook rows. Labels
// and units are unknown here, so SetLabel has no effect and SetRowVisible reaches the control
// alone.
void FieldBinder::Adopt(const QWidget* root) {
    controls_.clear();
    labels_.assign(table_.size(), nullptr);
    units_.assign(table_.size(), nullptr);
    partners_.clear();
    for (const FieldBinding& b : table_) {
        controls_.push_back(root->findChild<QWidget*>(QString::number(b.control)));
        partners_.push_back(b.partner ? root->findChild<QWidget*>(QString::number(b.partner)) : nullptr);
    }
    // Tells Store to take hidden controls too; its visibility test holds only for pages made by
    // Build.
    adopted_ = true;
}

QWidget* FieldBinder::Control(int number) const {
    // The second bound covers a binder not yet built or adopted: its list is empty and the result
    // is null.
    for (std::size_t i = 0; i < table_.size() && i < controls_.size(); ++i)
        if (table_[i].control == number) return controls_[i];
    return nullptr;
}

void FieldBinder::SetRowVisible(int number, bool visible) const {
    // Runs through the whole table without stopping, so every row sharing the number is switched.
    for (std::size_t i = 0; i < table_.size() && i < controls_.size(); ++i) {
        if (table_[i].control != number) continue;
        for (QWidget* w : {controls_[i], labels_[i], units_[i]})
            if (w) w->setVisible(visible);
    }
}

void FieldBinder::SetLabel(int number, const QString& text) const {
    for (std::size_t i = 0; i < table_.size() && i < controls_.size(); ++i) {
        // Check boxes and radio buttons are skipped here, as their text is part of the control and
        // their label entry is null.
        if (table_[i].control != number || !labels_[i]) continue;
        static_cast<QLabel*>(labels_[i])->setText(text);
        controls_[i]->setAccessibleName(AccessibleText(text));
    }
}

Records::Records(project::CardRecord& card) {
    Block(Record::Card, card.bytes());
}

// Adds the second block to the card's. Rows bound to a record without a block have no base address
// and are skipped by Show and Store.
Records::Records(project::CardRecord& card, project::ExtendedCardRecord& extended) : Records(card) {
    Block(Record::Extended, extended.bytes());
}

void FieldBinder::Show(const project::CardRecord& card) const {
    // Show only reads the record.
    Show(Records(const_cast<project::CardRecord&>(card)));
}

void FieldBinder::Show(const Records& records) const {
    for (std::size_t i = 0; i < table_.size() && i < controls_.size(); ++i) {
        const FieldBinding& b = table_[i];
        const int at = field(b);
        const uint8_t* base = records.Bytes(b.record);
        // A negative position marks a row with no place in the record; its control keeps what it
        // shows.
        if (at < 0 || !base || !controls_[i]) continue;
        const uint8_t* r = base + at;
        QWidget* w = controls_[i];
        QWidget* partner = partners_[i];
        switch (b.codec) {
        case Codec::Hook:
            break;
        case Codec::Bit:
            // With `invert` the tick means a cleared bit: bit 1 gives 1 != 1, so unticked, and bit
            // 0 gives ticked.
            SetIndexOf(w, ((ValueOf(r, b) >> b.shift) & 1) != (b.invert ? 1u : 0u) ? 1 : 0, b, partner);
            break;
        case Codec::BitField:
            SetIndexOf(w, BitsOf(r, b), b, partner);
            break;
        case Codec::ListIndex:
            SetIndexOf(w, int(ValueOf(r, b)), b, partner);
            break;
        case Codec::ListValue: {
            const int value = BitsOf(r, b);
            // Used when the record holds a value missing from the row's list. The first match wins
            // if a value is listed twice.
            int index = b.fallback;
            for (std::size_t k = 0; k < b.values.size(); ++k)
                if (b.values[k] == value) {
                    index = int(k);
                    break;
                }
            SetIndexOf(w, index, b, partner);
            break;
        }
        case Codec::Number:
            SetTextOf(w, NumberText(NumberOf(r, b), b.decimals));
            break;
        case Codec::Bcd:
            SetTextOf(w, BcdText(r, b.digits, b.comma));
            break;
        case Codec::Frequency:
            // The digits begin one byte after the row's position. Store uses the same r + 1, and
            // the two must stay in step.
            SetTextOf(w, project::FormatBcdFrequency(r + 1, 0));
            break;
        case Codec::Text:
            // For text rows `width` counts bytes, not bits as in the bit-field codecs.
            SetTextOf(w, platform::FieldText(reinterpret_cast<const char*>(r), std::size_t(b.width)));
            break;
        case Codec::Hex16:
            SetTextOf(w, Hex16Text(uint16_t(r[0] | r[1] << 8)));
            break;
        case Codec::StreamId:
            ShowIdField(w, uint16_t(r[0] | r[1] << 8));
            break;
        }
    }
}

// Works through the table in order and writes straight into the records. When a hook returns false
// the rest is left out, but rows before it are already stored.
bool FieldBinder::Store(const Records& records, const Hook& hook) const {
    for (std::size_t i = 0; i < table_.size() && i < controls_.size(); ++i) {
        const FieldBinding& b = table_[i];
        if (b.codec == Codec::Hook) {
            // Hook rows bypass the position and visibility tests below; with no hook given they
            // are simply passed over.
            if (hook && !hook(b)) return false;
            continue;
        }
        const int at = field(b);
        uint8_t* base = records.Bytes(b.record);
        // A row the page hid is not the card's: it stores nothing. A control
        // that is only not shown yet (built into a page already on screen)
        // still stores.
        if (at < 0 || !base || b.kind == ControlKind::Static || !controls_[i] ||
            (!adopted_ && controls_[i]->isHidden() &&
             controls_[i]->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        uint8_t* r = base + at;
        const QWidget* w = controls_[i];
        // Fixed bits go in before the codec, so the control's own value wins where both touch the
        // same bits. They are written even if the codec then stores nothing.
        if (b.clear || b.set) SetValue(r, b, (ValueOf(r, b) & ~b.clear) | b.set);
        switch (b.codec) {
        case Codec::Hook:
            break;
        case Codec::Bit: {
            const int index = IndexOf(w);
            // Nothing is chosen, so the bit in the record stays as it is.
            if (index < 0) break;
            const bool set = (index != 0) != b.invert;
            const uint32_t bit = 1u << b.shift;
            SetValue(r, b, set ? ValueOf(r, b) | bit : ValueOf(r, b) & ~bit);
            break;
        }
        case Codec::BitField: {
            const int index = IndexOf(w);
            if (index >= 0) SetBits(r, b, index);
            break;
        }
        case Codec::ListIndex: {
            const int index = IndexOf(w);
            // Overwrites all bytes of the row, unlike BitField, which keeps the bits around its
            // field.
            if (index >= 0) SetValue(r, b, uint32_t(index));
            break;
        }
        case Codec::ListValue: {
            const int index = IndexOf(w);
            // The combo may hold more entries than the table has values; choosing such an entry
            // changes nothing.
            if (index >= 0 && std::size_t(index) < b.values.size())
                SetBits(r, b, b.values[std::size_t(index)]);
            break;
        }
        case Codec::Number: {
            int64_t value = 0;
            // Negative numbers are stored in two's complement, cut to the row's size: -2 in one
            // byte becomes 0xFE, which NumberOf turns back into -2.
            if (ParseNumber(TextOf(w), b.decimals, value)) SetValue(r, b, uint32_t(value));
            break;
        }
        case Codec::Bcd:
            StoreBcdText(TextOf(w), r, b.comma);
            break;
        case Codec::Frequency:
            project::TextToBcd(TextOf(w), r + 1, 0);
            break;
        case Codec::Text:
            platform::SetFieldText(reinterpret_cast<char*>(r), std::size_t(b.width), TextOf(w));
            break;
        case Codec::Hex16:
        case Codec::StreamId: {
            uint16_t value = uint16_t(r[0] | r[1] << 8);
            const QString text = TextOf(w);
            // An identifier is parsed in the base its text was written in, not in the one selected
            // now.
            if (b.codec == Codec::Hex16 ? ParseHex16(text, value)
                                        : ParseStreamId(text, value, IdFieldHex(w))) {
                r[0] = uint8_t(value);
                r[1] = uint8_t(value >> 8);
            }
            break;
        }
        }
    }
    return true;
}

// The low byte comes first and holds the last two digits. The bytes 34 12 with four digits and
// comma 2 read "12,34"; a comma of 0 or one at the end adds none.
QString FieldBinder::BcdText(const uint8_t* lowHigh, int digits, int comma) {
    QString text;
    for (int i = digits - 1; i >= 0; --i) {
        const uint8_t byte = lowHigh[i / 2];
        text += QChar(u'0' + ((i % 2) ? byte >> 4 : byte & 0x0F));
    }
    if (comma > 0 && comma < digits) text.insert(comma, QLatin1Char(','));
    return text;
}

// `comma` digits before the comma (0: the text is all digits, right-aligned).
void FieldBinder::StoreBcdText(const QString& text, uint8_t* lowHigh, int comma) {
    // Always four digits in two bytes, whatever the row's `digits` says.
    const int digits = 4;
    QString whole = text.trimmed(), fraction;
    const int at = whole.indexOf(QLatin1Char(','));
    if (at >= 0) {
        fraction = whole.mid(at + 1);
        whole = whole.left(at);
    }
    QString all;
    if (comma > 0) {
        // Aligns at the comma: with comma 2, "5,7" becomes "05" and "70", stored as 70 05. Surplus
        // digits go at the outer ends, so "123,456" gives "2345".
        all = whole.right(comma).rightJustified(comma, QLatin1Char('0')) +
              fraction.left(digits - comma).leftJustified(digits - comma, QLatin1Char('0'));
    } else {
        // The comma is ignored and the last four digits count: "1,5" gives "0015".
        all = (whole + fraction).right(digits).rightJustified(digits, QLatin1Char('0'));
    }
    int nibbles[4];
    for (int i = 0; i < digits; ++i) {
        const QChar c = all.at(i);
        // Anything but a digit counts as 0, so an empty field stores 0000 rather than keeping the
        // old value.
        nibbles[i] = c.isDigit() ? c.digitValue() : 0;
    }
    lowHigh[1] = uint8_t(nibbles[0] << 4 | nibbles[1]);
    lowHigh[0] = uint8_t(nibbles[2] << 4 | nibbles[3]);
}

QString FieldBinder::Hex16Text(uint16_t value) {
    return QString::asprintf("%.4X", unsigned(value));
}

// Accepts leading blanks, a sign and "0x", then reads hex digits up to the first other character.
// Without a digit it returns false and leaves `value` untouched.
bool FieldBinder::ParseHex16(const QString& text, uint16_t& value) {
    const QByteArray t = text.toLatin1();
    int i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        const char after = i + 2 < t.size() ? t[i + 2] : 0;
        // The prefix is skipped only if a hex digit follows. In "0xG" the 0 itself is the number,
        // and reading stops at the x.
        if (std::isxdigit(static_cast<unsigned char>(after))) i += 2;
    }
    unsigned long v = 0;
    int n = 0;
    for (; i < t.size() && std::isxdigit(static_cast<unsigned char>(t[i])); ++i, ++n) {
        const char c = t[i];
        v = v * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        // Keeps long input within 32 bits; the low 16 are what counts in the end, so "12345" gives
        // 0x2345 and "-1" gives 0xFFFF.
        v &= 0xFFFFFFFFul;
    }
    if (n == 0) return false;
    value = uint16_t(negative ? 0u - unsigned(v) : unsigned(v));
    return true;
}

// The fraction is padded with zeros to its full length: 1205 with two decimals is "12,05", not
// "12,5".
QString FieldBinder::NumberText(int64_t value, int decimals) {
    if (decimals <= 0) return QString::number(value);
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return QString::asprintf("%lld,%.*lld", static_cast<long long>(value / scale), decimals,
                             static_cast<long long>(value % scale));
}

// Returns the number scaled by ten for each decimal. A comma or a point is accepted, but at least
// one digit must stand before it, so ",5" is refused. Text behind the number is ignored.
bool FieldBinder::ParseNumber(const QString& text, int decimals, int64_t& value) {
    const QString t = text.trimmed();
    int i = 0;
    const bool negative = i < t.size() && t[i] == QLatin1Char('-');
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit() && digits < 12; ++i, ++digits)
        whole = whole * 10 + t[i].digitValue();
    if (digits == 0) return false;
    int64_t fraction = 0;
    int taken = 0;
    if (i < t.size() && (t[i] == QLatin1Char(',') || t[i] == QLatin1Char('.')))
        for (++i; i < t.size() && t[i].isDigit() && taken < decimals; ++i, ++taken)
            fraction = fraction * 10 + t[i].digitValue();
    // Scales both parts to the full number of decimals. "12,3" with two gives 1200 + 30 = 1230;
    // surplus decimals were not read, so "12,345" gives 1234 without rounding.
    for (int k = 0; k < decimals; ++k) {
        whole *= 10;
        if (k >= taken) fraction *= 10;
    }
    value = negative ? -(whole + fraction) : whole + fraction;
    return true;
}

// Follows the format selected at the moment: 18 is "0012" in hex and "0018" in decimal.
QString FieldBinder::StreamIdText(uint16_t value) {
    return project::idFormatHex ? QString::asprintf("%.4X", unsigned(value))
                                : QString::asprintf("%.4d", unsigned(value));
}

bool FieldBinder::ParseStreamId(const QString& text, uint16_t& value, bool hex) {
    const QByteArray t = text.toLatin1();
    unsigned short read = 0;
    // Leading blanks are skipped and reading ends at the first character that does not fit the
    // base. Without any number the caller's value stays.
    if (std::sscanf(t.constData(), hex ? "%hx" : "%hd", &read) != 1) return false;
    value = read;
    return true;
}

namespace {
// The base an identifier field's text was written in.
constexpr char kIdBaseProperty[] = "idFieldHex";
} // namespace

void ShowIdField(QWidget* field, uint16_t value) {
    ShowIdField(field, FieldBinder::StreamIdText(value));
}

void ShowIdField(QWidget* field, const QString& text) {
    SetTextOf(field, text);
    // Noted together with the text, because the format can be switched while the field is on
    // screen. "0012" written in hex still means 18 afterwards, where reading it as decimal would
    // store 12.
    field->setProperty(kIdBaseProperty, project::idFormatHex != 0);
}

bool IdFieldHex(const QWidget* field) {
    const QVariant noted = field->property(kIdBaseProperty);
    // A field never filled through ShowIdField has no note and is read in the current format.
    return noted.isValid() ? noted.toBool() : project::idFormatHex != 0;
}

} // namespace cards
