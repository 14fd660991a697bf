// The system overview of one base unit: the unit, its satellite inputs and a
// block per slot with card type, programs, input and output frequencies.
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/decoder_record.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "services/printout_common.h"
#include "services/printouts.h"

#include <QFileInfo>

namespace printout {
namespace {

using namespace detail;
using printing::Cell;
using project::TypeSet;

// Four digits, high byte first.
QString Digits(uint8_t high, uint8_t low) {
    // The length is given explicitly below, so exactly four digits are taken from the buffer
    // whatever follows them.
    char d[5];
    project::BcdToDigits(high, low, d);
    return QString::fromLatin1(d, 4);
}

// Bytes 12 34 print as 1.234 and 09 50 as 950. A high byte above 9 means that the thousands digit
// is not zero; otherwise that leading zero is dropped.
QString SatelliteForm(uint8_t high, uint8_t low) {
    const QString d = Digits(high, low);
    return high > 9 ? d.left(1) + QLatin1Char('.') + d.mid(1) : d.mid(1);
}
// The last digit is the decimal place: 47 45 prints as 474,5. With a high byte of 0 the four
// digits stay as they are, without a comma.
QString TvForm(uint8_t high, uint8_t low) {
    const QString d = Digits(high, low);
    return high != 0 ? d.left(3) + QLatin1Char(',') + d.mid(3) : d;
}
// Adds a fixed second decimal place to the TV form, so 47 45 prints as 474,55. A value with a high
// byte of 0 gets neither comma nor 5.
QString CarrierForm(uint8_t high, uint8_t low) {
    return high != 0 ? TvForm(high, low) + QLatin1Char('5') : Digits(high, low);
}
// Lays the bytes out low before high and passes the address of the high one, as the formatter is
// used for radio frequencies elsewhere.
QString FmForm(uint8_t high, uint8_t low) {
    const uint8_t bytes[2] = {low, high};
    return project::FormatBcdFrequency(bytes + 1, 1);
}
// Keeps the placeholder "----" free of a unit, so callers can pass on whatever SatText returns.
QString WithMhz(const QString& text) {
    return text.startsWith(QLatin1Char('-')) ? text : text + QStringLiteral(" MHz");
}

// A short-lived view of one slot, so that the helpers below need not look up the records again. It
// owns nothing: both pointers lead into the open project and must not be kept beyond the call that
// built it.
struct Card {
    int unit, slot;
    const uint8_t* b; // the card record
    uint8_t* e;       // its extended record
    uint8_t t;
    QString Name(int offset, int size = 21) const { return Text(b, offset, size); }
    // The satellite input and card input ("%d(In%d)") that feed channel c (A1, A2, B1, B2).
    QString Wiring(int c) const {
        // The low two bits of the channel's byte choose one of four card inputs, whose entries lie
        // 28 bytes apart. For channel 2 the byte is e[83]; if it selects 1, the satellite input
        // comes from the word at e + 136 and the text ends in (In2).
        const int k = e[79 + 2 * c] & 0x03;
        return QString::asprintf("%d(In%d)", Word(e + 108 + 28 * k) & 0x1F, k + 1);
    }
    // Returns a reference into the project's extended record and not a copy, so writing through it
    // would change the project.
    project::DecoderBlock& Decoder(int d) const {
        return project::Decoder(project::g_project.extendedFor(unit, slot), d);
    }
    // "[%X]>" with the decoder's service input letter and its service name.
    QString DecoderText(int d) const {
        const project::DecoderBlock& block = Decoder(d);
        // Adding 9 before the hexadecimal output turns the input value 1 into A and 2 into B.
        return QString::asprintf("[%X]>", ((block.flags >> project::kDecInputShift) & 0x07) + 9) +
               platform::FieldText(block.serviceName);
    }
};

QString KindReference(uint8_t kind) {
    // The low half is tested first, so a value of 0x14 gives ASI although it is also above 15.
    if ((kind & 0x0F) == 4) return QStringLiteral("ASI");
    return kind >= 16 ? QStringLiteral("DVB-T") : QStringLiteral("DVB-C");
}

// The reference in brackets of program line 1 or 2; empty: the default.
QString Reference(const Card& c, int line) {
    // The tests run from top to bottom and the first match decides. Types whose two lines differ
    // carry a condition on the line number; for them the other line falls through to the later
    // tests or to the default.
    const uint8_t t = c.t;
    const uint8_t* b = c.b;
    if (TypeSet{{0x95, 0x97}, {0xC0, 0xC3}, 0xC8, 0xC9}.Has(t)) return c.Wiring(line);
    // The inner brackets complete the pair that ProgramLines puts around the result: a stored 2
    // gives "Terr][3" and prints as [Terr][3].
    if (TypeSet{0x4C, 0x4D, 0x54, 0xA0, 0xA1}.Has(t) || (t == 0x6D && line == 0))
        return QString::asprintf("Terr][%d", b[line == 0 ? 38 : 850] + 1);
    if (TypeSet{0x53, 0x58, 0x5B, 0x5C}.Has(t) || (TypeSet{0x6E, 0x6F}.Has(t) && line == 0))
        return QStringLiteral("AV");
    if (TypeSet{0x7A, 0x80, 0x9C, 0xD8, 0xDC}.Has(t)) return QStringLiteral("ASI");
    if (TypeSet{0x69, 0x90, 0x91, 0xD0, 0xD4, 0xDF, 0xE0, 0xE3}.Has(t)) return QStringLiteral("DVB-T");
    if (TypeSet{0x6A, {0x92, 0x94}, 0xD5, 0xD7, 0xDA, 0xDE, 0xE1, 0xE7}.Has(t))
        return QStringLiteral("DVB-C");
    if (TypeSet{0x9A, 0x9B, 0xCC, 0xCD}.Has(t))
        return c.e[72 + line] >= 16 ? QStringLiteral("DVB-T") : QStringLiteral("DVB-C");
    // These cards hold a kind for each line. A low half of 0 gives no reference here, and the
    // default one is used.
    if (TypeSet{0xC4, {0xF8, 0xFC}}.Has(t) && (c.e[72 + line] & 0x0F) != 0)
        return KindReference(c.e[72 + line]);
    return QString();
}

// Used when Reference returns nothing. The stored input counts from 0 and the printed one from 1.
QString DefaultReference(const Card& c, int line) {
    return line == 0 ? QString::asprintf("%d(A)", c.b[38] + 1) : QString::asprintf("%d(B)", c.b[850] + 1);
}

// Builds the program column in steps that depend on each other: first the names, then the input
// reference in brackets, then the stream or decoder name behind it. Moving the reference to the
// end would put it after the stream name.
void ProgramLines(const Card& c, uint8_t unitType, SlotBlock& block) {
    const uint8_t t = c.t;
    const uint8_t* b = c.b;
    QString line[2] = {c.Name(0), QString()};
    const bool streamPair = TypeSet{{0xD1, 0xD8}, {0xE0, 0xE7}}.Has(t);
    // With this bit set, both outputs come from channel A. The second line then repeats the first
    // name, and its reference below reads "Kanal A".
    const bool channelA = streamPair && (b[835] & 0x20) && !line[0].isEmpty();
    if (channelA) line[1] = line[0];
    if (!c.Name(806).isEmpty() || !line[1].isEmpty()) {
        if (line[1].isEmpty()) line[1] = c.Name(806);
        if (t == 0x58) line[1] = c.Name(46);
    }
    // These two unit types print names without references, in step with the shorter column title
    // in PrintSystemOverview. For the others both lines hold at least a bracket from here on, so
    // the tests for an empty line further down only matter for these two.
    if (unitType != project::kUnitTypeQ5 && unitType != project::kUnitTypeQ2Twin) {
        for (int k = 0; k < 2; ++k) {
            QString ref = (channelA && k == 1) ? QStringLiteral("Kanal A") : Reference(c, k);
            if (ref.isEmpty()) ref = DefaultReference(c, k);
            line[k] += QStringLiteral(" [") + ref + QLatin1Char(']');
        }
    }
    // The first matching branch decides where the added name comes from. The size stored in
    // programFont is applied later, when PrintSystemOverview draws the line.
    for (int k = 0; k < 2; ++k) {
        if (TypeSet{0x80, {0x82, 0x84}, 0xDC, 0xDD}.Has(t)) {
            block.programFont[k] = 31;
            const QString name = c.Name(k == 0 ? 46 : 67);
            if (!line[k].isEmpty() && !name.isEmpty()) line[k] += QStringLiteral("-> ") + name;
        } else if (TypeSet{0x81, {0xD1, 0xDB}, {0xDE, 0xE7}}.Has(t)) {
            block.programFont[k] = 31;
            const QString name = c.Name(k == 0 ? 852 : 936);
            if (!line[k].isEmpty() && !name.isEmpty()) line[k] += QStringLiteral("-> ") + name;
        } else if (project::IsDecoderCardType(t)) {
            block.programFont[k] = 28;
            const QString name = platform::FieldText(c.Decoder(k).serviceName);
            // Gives, for example, a program name and reference followed by "-[A]>" and the service
            // name.
            if (!line[k].isEmpty() && !name.isEmpty()) line[k] += QLatin1Char('-') + c.DecoderText(k);
        } else if (t == 0xA2) {
            const QString name = c.Name(k == 0 ? 46 : 67);
            // Replaces the whole line, including the reference added above, and only when the
            // program has a name.
            if (!name.isEmpty()) line[k] = name;
        }
    }
    // Also replaces the line and does not append to it, so the program name and reference of the
    // second line disappear in favour of the stream.
    if ((t == 0x66 || TypeSet{{0x68, 0x6C}}.Has(t)) && !line[1].isEmpty() && !c.Name(852).isEmpty())
        line[1] = QStringLiteral("Stream-> ") + c.Name(852);
    block.program[0] = line[0];
    block.program[1] = line[1];

    // Lines 3 and 4.
    for (int k = 2; k < 4; ++k) {
        // k = 2 and 3 stand for the third and fourth input entry, counted from 0 like the tables
        // of the extended record.
        const int bName = int(project::ExtInputEntryNameOffset(k)); // B1, B2
        QString text;
        if (t == 0x58) {
            text = c.Name(k == 2 ? 806 : 852) + QStringLiteral(" [AV]");
        } else if (TypeSet{{0x95, 0x97}, {0xC0, 0xC3}}.Has(t)) {
            text = Text(c.e, bName, 22) + QStringLiteral(" [") + c.Wiring(k) + QLatin1Char(']');
        } else if (TypeSet{0xC6, 0xC7, 0xCE}.Has(t)) {
            block.programFont[k] = 28;
            text = c.DecoderText(k);
        } else if (TypeSet{0xC8, 0xC9}.Has(t)) {
            block.programFont[k] = 28;
            text = Text(c.e, bName, 22) + QStringLiteral(" [") + c.Wiring(k) + QStringLiteral("]-") +
                   c.DecoderText(k);
        } else if (t == 0xA2) {
            text = c.Name(k == 2 ? 88 : 109);
        } else if (t == 0x83) {
            block.programFont[k] = 31;
            const QString name = c.Name(k == 2 ? 88 : 109);
            if (!name.isEmpty()) text = QStringLiteral("-> ") + name;
        }
        // Types without a branch above store an empty text, which the drawing loop skips.
        block.program[k] = text;
    }
}

// SatLines and HfLines both ask this, so that the input and output columns agree on whether a card
// has a second row.
bool DrawsSecondLine(uint8_t t) {
    return TypeSet{{0x50, 0x58}, 0x5B, 0x5C}.Has(t) || t >= 0x70;
}

// Picks the notation of an input frequency by card type. Types without a tuned input give "----",
// and those not named in a set use the satellite form.
QString SatText(const Card& c, int line, uint8_t high, uint8_t low) {
    const uint8_t t = c.t;
    if (TypeSet{0x4A, 0x4C, 0x4D, 0x56, 0x6D, 0xA0, 0xA1}.Has(t)) return CarrierForm(high, low);
    if (TypeSet{0x69,
                0x6A,
                {0x90, 0x94},
                0x9A,
                0x9B,
                0xCC,
                0xCD,
                0xD0,
                {0xD4, 0xD7},
                0xDA,
                {0xDE, 0xE1},
                0xE3,
                0xE7}
            .Has(t))
        return TvForm(high, low);
    if (TypeSet{0x4B, 0x52, 0x53, 0x58, 0x5B, 0x5C, 0x6E, 0x6F, 0x7A, 0x9C, 0xD8}.Has(t))
        return QStringLiteral("----");
    if (TypeSet{0xC4, {0xF8, 0xFC}}.Has(t)) {
        // For these cards the notation can differ between the two lines, since each has its own
        // kind byte: 0 is satellite, 4 has no frequency, and the rest use the TV form. Reference
        // reads the same byte, so text and reference match.
        const int kind = c.e[72 + line] & 0x0F;
        if (kind == 0) return SatelliteForm(high, low);
        if (kind == 4) return QStringLiteral("----");
        return TvForm(high, low);
    }
    if (t == 0x54 || t == 0xA2) return FmForm(high, low);
    return SatelliteForm(high, low);
}

void SatLines(const Card& c, SlotBlock& block) {
    const uint8_t* b = c.b;
    const uint8_t t = c.t;
    block.satFrequency[0] = WithMhz(SatText(c, 0, b[28], b[27]));
    if (DrawsSecondLine(t)) {
        // Type A2 keeps its second input frequency in bytes 41 and 40, because 834 and 833 hold
        // its third.
        const int low = t == 0xA2 ? 40 : 833;
        block.satFrequency[1] = WithMhz(SatText(c, 1, b[low + 1], b[low]));
    }
    if (t == 0x58) {
        block.satFrequency[2] = block.satFrequency[3] = QStringLiteral("----");
    } else if (TypeSet{{0x95, 0x97}, 0xC0, 0xC3, 0xC8, 0xC9}.Has(t)) {
        for (int k = 2; k < 4; ++k) {
            // Entry k of the input table starts with the frequency word, which is split into high
            // and low byte for the formatter.
            const uint16_t w =
                Word(c.e + project::kExtInputTableOffset + project::kExtTableEntrySize * size_t(k));
            block.satFrequency[k] = WithMhz(SatelliteForm(uint8_t(w >> 8), uint8_t(w)));
        }
    } else if (t == 0xA2) {
        block.satFrequency[2] = FmForm(b[834], b[833]) + QStringLiteral(" MHz");
        block.satFrequency[3] = FmForm(b[843], b[842]) + QStringLiteral(" MHz");
    }
}

// Output frequencies always carry the comma and keep the leading zero (0070
// prints as 007,0), unlike the input column's TV form.
QString HfForm(uint8_t high, uint8_t low) {
    const QString d = Digits(high, low);
    return d.left(3) + QLatin1Char(',') + d.mid(3);
}

// The text after the dash is the channel label, so a result reads like "474,5 MHz - " followed by
// that label.
QString HfText(bool fm, uint8_t high, uint8_t low, const QString& label) {
    return (fm ? FmForm(high, low) : HfForm(high, low)) + QStringLiteral(" MHz - ") + label;
}

// Fills the output column. For each line the off bit is tested before anything else, so a
// switched-off ASI output prints "no RF" and not "ASI".
void HfLines(const Card& c, SlotBlock& block) {
    const uint8_t* b = c.b;
    const uint8_t t = c.t;
    const QString noRf = QStringLiteral("no RF");
    const bool asi = TypeSet{0x81, 0xC4, 0xD9, 0xDE, 0xDF}.Has(t);
    // Type A2 has its flags in the four-byte groups from 286 that CollectRadio also reads, and
    // there the off bit is 0x80.
    const bool off1 = t == 0xA2 ? (b[286] & 0x80) : (b[29] & 0x10);
    const bool fm1 = TypeSet{0x51, 0x52, 0x54, 0x66, 0x80, {0x82, 0x84}, 0xA2, {0xDA, 0xDD}}.Has(t);
    block.hfFrequency[0] = off1  ? noRf
                           : asi ? QStringLiteral("ASI")
                                 : HfText(fm1, b[37], b[36], c.Name(21, 5));
    if (DrawsSecondLine(t)) {
        const bool off2 = t == 0x58 ? (b[30] & 0x10) : t == 0xA2 ? (b[290] & 0x80) : (b[835] & 0x10);
        // Type 66 is in the first set but not in this one, since DrawsSecondLine returns false for
        // it.
        const bool fm2 = TypeSet{0x51, 0x52, 0x54, 0x80, {0x82, 0x84}, 0xA2, {0xDA, 0xDD}}.Has(t);
        // The second output of type 58 lies in bytes 33 and 32 with its label at 67. What other
        // cards keep as their second output, from 827 on, is its third line below.
        const int low = t == 0x58 ? 32 : 848;
        const QString label = t == 0x58 ? c.Name(67) : c.Name(827, 5);
        block.hfFrequency[1] = off2  ? noRf
                               : asi ? QStringLiteral("ASI")
                                     : HfText(fm2, b[low + 1], b[low], label);
    }
    if (t == 0x58) {
        block.hfFrequency[2] = (b[835] & 0x10) ? noRf : HfText(false, b[849], b[848], c.Name(827, 5));
        block.hfFrequency[3] = (b[836] & 0x10) ? noRf : HfText(false, b[839], b[838], c.Name(873));
    } else if (TypeSet{{0x95, 0x97}, 0xC0, 0xC3, {0xC6, 0xC9}, 0xCE}.Has(t)) {
        for (int k = 2; k < 4; ++k) {
            const bool on = Word(c.e + project::ExtOutputFlagsOffset(k)) & 1;
            // Decoder cards store the frequency in a modulator block, the others in the output
            // table. The on flag and the label are found the same way for both.
            const uint16_t w =
                project::IsDecoderCardType(t)
                    ? project::Modulator(project::g_project.extendedFor(c.unit, c.slot), k).outFrequency
                    : Word(c.e + project::kExtOutputTableOffset + project::kExtTableEntrySize * size_t(k));
            block.hfFrequency[k] = on ? HfText(false, uint8_t(w >> 8), uint8_t(w),
                                               Text(c.e, int(project::ExtOutputLabelOffset(k)), 5))
                                      : noRf;
        }
    } else if (t == 0xA2 || t == 0x83) {
        for (int k = 2; k < 4; ++k) {
            // Third and fourth group of the list from 286: 286 + 8 = 294 and 286 + 12 = 298. The
            // frequency lies in bytes 2 and 3 of the group.
            const int at = k == 2 ? 294 : 298;
            block.hfFrequency[k] =
                (b[at] & 0x80) ? noRf : FmForm(b[at + 3], b[at + 2]) + QStringLiteral(" MHz - FM");
        }
    }
}

// Number of blocks in the card table. Unknown unit types get eight, like the larger known ones.
int SlotsShown(uint8_t unitType) {
    switch (unitType) {
    case project::kUnitTypeP1:
        return 1;
    case project::kUnitTypeQ2Twin:
        return 2;
    case project::kUnitTypeQ5:
        return 5;
    default:
        return 8;
    }
}

} // namespace

// Collects the texts of one slot without drawing, so the caller knows the block's height before it
// draws the frame. Types 0 and 1 return the block as constructed. The three helpers fill separate
// fields and don't depend on each other's results.
SlotBlock DescribeSlot(int unit, int slot) {
    SlotBlock block;
    const project::CardRecord& card = project::Card(unit, slot);
    const uint8_t t = card.cardType;
    if (t <= 1) return block;
    // Cards with four outputs or programs get a taller block; the others keep the line count the
    // block starts with.
    if (TypeSet{0x58, 0x83, {0x95, 0x97}, 0xA2, {0xC0, 0xC3}, {0xC6, 0xC9}, 0xCE}.Has(t)) block.lines = 4;
    const Card c{unit, slot, card.bytes(), project::g_project.extendedFor(unit, slot).bytes(), t};
    ProgramLines(c, project::Unit(unit).unitType, block);
    SatLines(c, block);
    HfLines(c, block);
    return block;
}

// Draws one unit on a single page and returns 1 in each case, as even a unit without cards has a
// page to show. The number counts from 1 and must name an existing unit, since the records are
// indexed with one less.
int PrintSystemOverview(PageCanvas& canvas, int unitNumber) {
    const int u = unitNumber - 1;
    const project::BaseUnitRecord& unit = project::Unit(u);
    const project::ProjectHeader& header = project::Header();
    const project::UnitIdentRecord& ident = project::g_project.unitIdent[u];
    const uint8_t type = unit.unitType;
    const bool pair = type == project::kUnitTypeQ5 || type == project::kUnitTypeQ2Twin;
    canvas.StartPage();

    TitleFont(canvas);
    canvas.Text(1000, 0, QStringLiteral("System overview"), PageCanvas::Centre);
    QString unitLine = QStringLiteral("%1. Unit").arg(unitNumber);
    switch (type) {
    case 0:
        unitLine += QStringLiteral(" Q-5 Serie");
        break;
    case 1:
        unitLine += QStringLiteral(" W16");
        break;
    case 2:
        unitLine += QStringLiteral(" Q-8");
        break;
    case 3:
        unitLine += QStringLiteral(" P1");
        break;
    case 4:
        unitLine += QStringLiteral(" Q-2 twin");
        break;
    case 16:
        unitLine += QStringLiteral(" Extern");
        break;
    default:
        break;
    }
    const uint8_t* fw = ident.firmwareVersion;
    // Each half byte is one digit: 0x12 and 0x34 print as 12.34. A first byte of 0 means that no
    // version is known, and the text is left out.
    if (fw[0] != 0)
        unitLine += QString::asprintf(" - Version %d%d.%d%d", fw[0] >> 4, fw[0] & 15, fw[1] >> 4, fw[1] & 15);
    // The address needs a bus controller in the project and a name in at least one of the first
    // two satellite inputs.
    if (header.busControllerPresent &&
        (unit.satInputs[0].satelliteName[0] || unit.satInputs[1].satelliteName[0]))
        unitLine += QString::asprintf(" (Bus address: %d)", header.busAddress[u]);
    canvas.SetFont(60, 900, true);
    canvas.Text(1000, -70, unitLine, PageCanvas::Centre);

    // Satellite inputs.
    const printing::PrintTable inputs{200, 400, 1000, 1500, 1800};
    HeadFont(canvas);
    inputs.Row(canvas, -150, -200,
               {Cell{300, QStringLiteral("Input"), PageCanvas::Centre},
                Cell{700, QStringLiteral("Satellite name"), PageCanvas::Centre},
                Cell{1250, QStringLiteral("Polarisation / Frequency"), PageCanvas::Centre},
                Cell{1650, QStringLiteral("LNC-Frequency"), PageCanvas::Centre}});
    RowFont(canvas);
    QStringList labels;
    if (type == project::kUnitTypeQ5)
        labels = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Extern 1"),
                  QStringLiteral("Extern 2")};
    else if (type == project::kUnitTypeQ2Twin)
        labels = {QStringLiteral("1-A"), QStringLiteral("2-A"), QStringLiteral("1-B"), QStringLiteral("2-B")};
    else
        for (int i = 1; i <= (type == project::kUnitTypeP1 ? 2 : 16); ++i)
            labels << QString::number(i);
    // Draws only the label box of each row. The other three boxes follow in a loop of their own
    // because the number of rows can differ: type Q5 has four labels but twelve rows.
    for (int i = 0; i < labels.size(); ++i) {
        const int top = -200 - 50 * i;
        inputs.Boxes(canvas, top, top - 50, 0, 0);
        printing::Texts(canvas, top, {Cell{300, labels[i], PageCanvas::Centre}});
    }
    const int rows = type == project::kUnitTypeQ5 ? 12 : type == project::kUnitTypeQ2Twin ? 4 : 16;
    for (int i = 1; i <= rows; ++i) {
        const int top = -200 - 50 * (i - 1);
        inputs.Boxes(canvas, top, top - 50, 1, 3);
        // Rows 15 and 16 are filled only if one of the two low option bits is set, and a P1 shows
        // only its first two inputs. The remaining rows keep their empty boxes.
        const bool filled = (i <= 14 || (unit.unitOptionFlags & 0x03)) &&
                            !(type == project::kUnitTypeQ2Twin && i > 4) &&
                            !(type == project::kUnitTypeP1 && i > 2);
        if (!filled) continue;
        const project::SatInputEntry& in = unit.satInputs[i - 1];
        const QString name = platform::FieldText(in.satelliteName);
        // An input named "open" counts as unused, so its polarisation and frequency are left out
        // too.
        if (name == QLatin1String("open")) continue;
        QString polarisation;
        // The letter gives the polarisation and its case the band: capitals are high, small
        // letters low. Another value leaves the cell empty.
        switch (in.polarisation) {
        case 'H':
            polarisation = QStringLiteral("horizontal / high");
            break;
        case 'V':
            polarisation = QStringLiteral("vertical / high");
            break;
        case 'h':
            polarisation = QStringLiteral("horizontal / low");
            break;
        case 'v':
            polarisation = QStringLiteral("vertical / low");
            break;
        default:
            break;
        }
        printing::Texts(
            canvas, top,
            {Cell{700, name, PageCanvas::Centre}, Cell{1250, polarisation, PageCanvas::Centre},
             Cell{1650, platform::FieldText(in.lnbFrequency) + QStringLiteral(" MHz"), PageCanvas::Centre}});
    }
    if (pair) {
        // Directly below the input table: 12 rows of 50 from -200 end at -800, and 4 rows end at
        // -400. A change to the row counts above has to be carried over here.
        const int top = type == project::kUnitTypeQ5 ? -800 : -400;
        const printing::PrintTable line{200, 1800};
        HeadFont(canvas);
        line.Row(canvas, top, top - 50,
                 {Cell{230, QStringLiteral("LNC-Power for ") +
                                (type == project::kUnitTypeQ5 ? QStringLiteral("X/Y inputs: ")
                                                              : QStringLiteral("input 1-A: ")) +
                                (unit.lnbPower == 'E' ? QStringLiteral("ON") : QStringLiteral("OFF"))}});
    }

    // Cards.
    const printing::PrintTable cards{200, 300, 650, 1260, 1530, 1860};
    HeadFont(canvas);
    cards.Row(canvas, -1040, -1090,
              {Cell{250, QStringLiteral("Nr."), PageCanvas::Centre},
               Cell{475, QStringLiteral("Card type"), PageCanvas::Centre},
               Cell{950, pair ? QStringLiteral("Program name") : QStringLiteral("Program name / [Input]"),
                    PageCanvas::Centre},
               Cell{1405, QStringLiteral("SAT-Freq."), PageCanvas::Centre},
               Cell{1710, QStringLiteral("HF-Freq. - Chan."), PageCanvas::Centre}});
    // Running upper edge of the next block. Blocks differ in height, so it can't be calculated
    // from the slot number.
    int top = -1090;
    for (int s = 0; s < SlotsShown(type); ++s) {
        const project::CardRecord& card = project::Card(u, s);
        const SlotBlock block = DescribeSlot(u, s);
        const int bottom = top - 50 * block.lines;
        RowFont(canvas);
        cards.Boxes(canvas, top, bottom);
        canvas.Text(280, top - 8, QStringLiteral("%1.").arg(s + 1), PageCanvas::Right);
        if (card.cardType <= 1) {
            canvas.Text(325, top - 8, QStringLiteral("unplugged"));
        } else {
            canvas.Text(325, top - 8, project::CardTypeName(card.cardType, card.cardSubtype));
            const project::UnitIdentSlot& v = ident.cards[s];
            // The version goes into the second line of the block, 50 below the type name, in a
            // smaller font. A hardware version of 0 means none is known.
            if (v.hardwareVersion != 0) {
                canvas.SetFont(28, 400);
                canvas.Text(325, top - 58,
                            QString::asprintf("Version %d%d.%d%d", v.hardwareVersion >> 4,
                                              v.hardwareVersion & 15, v.cardVersion >> 4,
                                              v.cardVersion & 15));
            }
            for (int k = 0; k < block.lines; ++k) {
                const int y = top - 8 - 50 * k;
                // The program text may need a smaller size. The row font is restored straight
                // afterwards, so the two frequency columns keep theirs.
                canvas.SetFont(block.programFont[k], 400);
                if (!block.program[k].isEmpty()) canvas.Text(675, y, block.program[k]);
                RowFont(canvas);
                if (!block.satFrequency[k].isEmpty())
                    canvas.Text(1405, y, block.satFrequency[k], PageCanvas::Centre);
                if (!block.hfFrequency[k].isEmpty())
                    canvas.Text(1690, y, block.hfFrequency[k], PageCanvas::Centre);
            }
        }
        top = bottom;
    }

    // Footer.
    RowFont(canvas);
    const QString name1 = platform::FieldText(header.customerName1);
    const QString name2 = platform::FieldText(header.customerName2);
    const QString street = platform::FieldText(header.customerStreet);
    const QString city = platform::FieldText(header.customerCity);
    // The second name appears only together with the first, and the city below only together with
    // the street.
    if (!name1.isEmpty()) {
        canvas.Text(200, -2700, QStringLiteral("Project: "));
        canvas.Text(440, -2700, name2.isEmpty() ? name1 : name1 + QStringLiteral(" / ") + name2);
    }
    if (!street.isEmpty()) {
        canvas.Text(200, -2750, QStringLiteral("Address: "));
        canvas.Text(440, -2750, city.isEmpty() ? street : street + QStringLiteral(" / ") + city);
    }
    canvas.Text(200, -2800, printing::PrintedOnText());
    const QString file = QFileInfo(project::projectPath).fileName();
    // Drops the last four characters, a dot and a three-letter extension. The lower limit of 0
    // matters for names shorter than four, because left() with a negative count returns the whole
    // string.
    canvas.Text(1800, -2800,
                QStringLiteral("Project File: ") + file.left(std::max<qsizetype>(0, file.size() - 4)),
                PageCanvas::Right);
    return 1;
}

} // namespace printout
