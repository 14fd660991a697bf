/*
 * Turns the text of a head-end description into device objects, line by line. Run splits a line
 * into keyword, position, options and flags and calls the method for the keyword. Order matters:
 * last_ and lastCard_ name the device and the card that the following lines extend. Card options
 * that depend on lines further down wait in routes_ until the text ends; after them come the
 * finishing of the cards and the network settings. The first error ends the parse and is reported
 * with its line number.
 */
#include "tools/headend-sim/description.h"

#include "tools/headend-sim/analog_card.h"
#include "tools/headend-sim/configured_state.h"
#include "tools/headend-sim/fmq_card.h"
#include "tools/headend-sim/servfilter_cam_card.h"
#include "tools/headend-sim/servfilter_card.h"
#include "tools/headend-sim/status_answers.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <cmath>

namespace headend_sim {
namespace {

// One line after tokenizing, filled by Run. The position stays empty unless the token after the
// keyword starts with a digit and has no '='.
struct Line {
    QString keyword;
    QString position; // the address, slot or index after the keyword
    // A key given twice keeps its last value, because Run inserts with replacement.
    QMap<QString, QString> options;
    // The tokens without '=', in the order of the line. Log, service and component lines rely on
    // that order, since their second and later numbers arrive here.
    QStringList flags;
};

// Splits at blanks up to a '#'; "..." keeps blanks and '#' and may follow key=.
bool Tokenize(const QString& text, QStringList* tokens) {
    QString current;
    // The variable any records that a token has begun, even an empty one: a pair of quotes with
    // nothing inside gives an empty token, while a run of blanks gives none.
    bool inQuotes = false, any = false;
    for (QChar c : text) {
        if (c == u'#' && !inQuotes) break; // a comment
        // The quote itself is dropped and does not end the token, so name="Channel One" becomes
        // the single token name=Channel One.
        if (c == u'"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (!inQuotes && c.isSpace()) {
            if (any) tokens->append(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last token has no blank behind it to close it. An open quote makes the result false; it
    // cannot run on into the next line, because Run has already split the text.
    if (any) tokens->append(current);
    return !inQuotes;
}

// Serves one text only: Run moves result_ out, and the line counter and the error are not reset.
// The parsing methods return true on success and false once Fail has set the message.
class Parser {
public:
    std::optional<HeadEndDescription> Run(const QString& text, QString* error);

private:
    // Returns false in each case, so that callers can write "return Fail(...)" or "condition ||
    // Fail(...)". A later call replaces the message of an earlier one, which some callers use to
    // put a general hint in place of the message from Number.
    bool Fail(const QString& what) {
        // The text goes in last, so that a percent sign quoted from the description is not taken
        // for a placeholder.
        error_ = QStringLiteral("line %1: %2").arg(lineNumber_).arg(what);
        return false;
    }
    bool Number(const QString& text, int min, int max, int* value);
    bool Option(const Line& l, const QString& key, int min, int max, int* value);
    bool Pair(const Line& l, const QString& key, std::array<uint8_t, 2>* value);
    bool Text(const Line& l, const QString& key, int maxLength, QByteArray* value);
    bool Known(const Line& l, const QStringList& keys, const QStringList& flags);
    bool ParseFaults(const Line& l, Faults* faults);

    bool Unit(const Line& l);
    bool CardLine(const Line& l);
    bool XmlCardFaultsLine(const Line& l, Card& card);
    bool DecoderServiceLine(const Line& l, int input, int id, int type, const QByteArray& name);
    bool Input(const Line& l);
    bool SplitterLine(const Line& l);
    bool ControllerLine(const Line& l);
    bool ModemLine(const Line& l);
    bool CardFaults(const Line& l, Card& card);
    bool MeasureLine(const Line& l);
    bool StatusOptions(const Line& l, std::array<uint8_t, 2>* temperatures, uint8_t* faultBits);
    bool CardStatusOptions(const Line& l, Card& card);
    bool FmOutputs(const Line& l, Card& card);
    bool AnalogOptions(const Line& l, Card& card);
    bool LogLine(const Line& l);
    bool ServiceLine(const Line& l);
    bool StreamLine(const Line& l);
    bool DecoderOptions(const Line& l, Card& card);
    bool SeptraOptions(const Line& l, Card& card);
    bool ProgramLine(const Line& l);
    bool TerrProgramLine(const Line& l);
    bool RouterLine(const Line& l);
    bool CamLine(const Line& l);
    bool NetworkLine(const Line& l);

    HeadEndDescription result_;
    // routes= waits for the card's tsinput lines, decoders= for its service
    // lines: card, value, line number and what applies it.
    struct PendingRoutes {
        // Points into a unit that result_ owns through a pointer of its own, so adding further
        // devices does not move the card.
        Card* card;
        QString value;
        // Run sets the line counter back to this, so that a late error names the card line and not
        // the end of the text.
        int line;
        // The default serves routes=, whose entry is made from three values only.
        QString (*configure)(Card&, const QString&) = ConfigureRoutes;
    };
    std::vector<PendingRoutes> routes_;
    std::optional<NetworkSettings> network_; // applied to every card at the end
    // Not owned. Null until the first device and again after a modem line.
    Device* last_ = nullptr;                 // the device that card and input lines belong to
    // Not owned. Run clears it at each keyword that does not extend a card.
    Card* lastCard_ = nullptr;               // the card that measure and log lines belong to
    int lineNumber_ = 0;
    QString error_;
};

// Shared by units, splitters and the controller. The word busy stands in both lists, as it may
// come with a count or alone.
const QStringList kFaultKeys = {"busy", "refuse", "slow"};
const QStringList kFaultFlags = {"silent", "echo", "badsum", "fragment", "busy"};

// Reads hexadecimal after 0x and decimal otherwise, so 0x1F is 31 and 010 is ten. The target is
// written only when the text is a number within the range; an empty text fails, which is how the
// callers notice a missing address or slot.
bool Parser::Number(const QString& text, int min, int max, int* value) {
    bool ok = false;
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                            : text.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return Fail(QStringLiteral("\"%1\" is not a number from %2 to %3").arg(text).arg(min).arg(max));
    *value = v;
    return true;
}

// An absent key counts as success and leaves the target alone, so callers must set the default
// before the call.
bool Parser::Option(const Line& l, const QString& key, int min, int max, int* value) {
    return !l.options.contains(key) || Number(l.options[key], min, max, value);
}

// Works like Option for two bytes: 21,0x40 gives 21 and 64. The target changes only after both
// parts are read.
bool Parser::Pair(const Line& l, const QString& key, std::array<uint8_t, 2>* value) {
    if (!l.options.contains(key)) return true;
    const QStringList parts = l.options[key].split(u',');
    int a = 0, b = 0;
    if (parts.size() != 2) return Fail(QStringLiteral("%1= takes two bytes, as in 21,0x40").arg(key));
    if (!Number(parts[0], 0, 255, &a) || !Number(parts[1], 0, 255, &b)) return false;
    *value = {uint8_t(a), uint8_t(b)};
    return true;
}

// The limit counts Latin-1 bytes. Unit and Input copy the result into arrays without a check of
// their own, so the limit they pass must not exceed the array.
bool Parser::Text(const Line& l, const QString& key, int maxLength, QByteArray* value) {
    if (!l.options.contains(key)) return true;
    const QByteArray bytes = l.options[key].toLatin1();
    if (bytes.size() > maxLength)
        return Fail(QStringLiteral("%1= holds at most %2 characters").arg(key).arg(maxLength));
    *value = bytes;
    return true;
}

// Refuses what the keyword does not list, so that a mistyped option is reported and not silently
// dropped. Callers that read further numbers from the flags pass l.flags itself as the list, which
// lets each flag through; they check the flags afterwards.
bool Parser::Known(const Line& l, const QStringList& keys, const QStringList& flags) {
    for (auto it = l.options.begin(); it != l.options.end(); ++it)
        if (!keys.contains(it.key())) return Fail(QStringLiteral("%1 takes no %2=").arg(l.keyword, it.key()));
    for (const QString& f : l.flags)
        if (!flags.contains(f)) return Fail(QStringLiteral("%1 takes no \"%2\"").arg(l.keyword, f));
    return true;
}

bool Parser::ParseFaults(const Line& l, Faults* f) {
    f->silent = l.flags.contains("silent");
    f->echoOnly = l.flags.contains("echo");
    f->badChecksum = l.flags.contains("badsum");
    f->fragments = l.flags.contains("fragment");
    // A plain busy stores -1 in place of a count. The busy= option is read after it and therefore
    // wins when both are given.
    if (l.flags.contains("busy")) f->busyCount = -1;
    if (l.options.contains("busy")) {
        // Splitting gives at least one part even for an empty value, so parts[0] exists. As an
        // example, 5:3 sets a count of 5 and status 3; without the second part the status is 2.
        const QStringList parts = l.options["busy"].split(u':');
        int count = 0, status = 2;
        // The message from Number is kept when there is one. Too many parts leave error_ empty,
        // and only then does the general hint apply. This works because parsing stops at the first
        // error, so no older message can be left.
        if (parts.size() > 2 || !Number(parts[0], 1, 1000, &count) ||
            (parts.size() == 2 && !Number(parts[1], 2, 4, &status)))
            return error_.isEmpty() ? Fail("busy= takes COUNT[:STATUS]") : false;
        f->busyCount = count;
        f->busyStatus = uint8_t(status);
    }
    if (l.options.contains("refuse")) {
        const QStringList parts = l.options["refuse"].split(u':');
        // The value -1 stays in command and sub when they are not given. 0x81:0xE7:5 gives status
        // 129, command 231 and sub 5, while 0x81 alone sets just the status.
        int status = 0, command = -1, sub = -1;
        // The order of the tests counts: the command must be read before it is compared with 0xE7,
        // and the sub-command is looked at only for that command.
        if (parts.size() > 3 || !Number(parts[0], 129, 255, &status) ||
            (parts.size() >= 2 && !Number(parts[1], 0, 255, &command)) ||
            (parts.size() == 3 && (command != 0xE7 || !Number(parts[2], 0, 255, &sub))))
            return error_.isEmpty() ? Fail("refuse= takes STATUS[:COMMAND[:SUB]], SUB with 0xE7 only")
                                    : false;
        f->refusal = uint8_t(status);
        f->refusalCommand = command;
        f->refusalSub = sub;
    }
    return Option(l, "slow", 0, 600000, &f->delayMs);
}

bool Parser::Unit(const Line& l) {
    int address = 0, model = 0, supplies = 1;
    // Used when the line has no firmware=.
    std::array<uint8_t, 2> firmware{21, 0x40};
    QByteArray description;
    // The address is checked here as well: a unit line without one has an empty position, which
    // Number refuses.
    if (!Known(l,
               QStringList{"model", "firmware", "supplies", "description", "temperature", "fault"} +
                   kFaultKeys,
               kFaultFlags) ||
        !Number(l.position, 0, 255, &address))
        return false;
    if (!l.options.contains("model")) return Fail("unit needs model=");
    if (!Number(l.options["model"], 0, 0xFFFF, &model) || !Pair(l, "firmware", &firmware) ||
        !Option(l, "supplies", 1, 2, &supplies) || !Text(l, "description", 16, &description))
        return false;
    if (!BaseUnit::IsModel(uint16_t(model)))
        return Fail(QStringLiteral("no base unit has the device code %1").arg(l.options["model"]));
    // The unit is built on the side and joins result_ only after its last option was read.
    auto unit = std::make_unique<BaseUnit>(uint8_t(address), uint16_t(model), firmware);
    unit->twoPowerSupplies = supplies == 2;
    // A shorter description leaves the rest of the array as the constructor set it.
    std::copy(description.begin(), description.end(), unit->description.begin());
    if (!ParseFaults(l, &unit->faults) || !StatusOptions(l, &unit->temperatures, &unit->unitStatus))
        return false;
    // The plain pointer must be taken before the move below, which empties the local one. Clearing
    // lastCard_ keeps lines meant for a card from reaching a card of the previous unit.
    last_ = unit.get();
    lastCard_ = nullptr;
    result_.devices.push_back(std::move(unit));
    return true;
}

bool Parser::CardLine(const Line& l) {
    // The cast gives null for a null last_ as well as for a splitter or controller, so a card line
    // at the top of the text or below such a device fails here.
    auto* unit = dynamic_cast<BaseUnit*>(last_);
    if (!unit) return Fail("a card line belongs below a unit line");
    int slot = 0, type = 0, hw = 0, sw = 0, extra = 0;
    QByteArray option;
    // The list holds the options of the various card kinds together. Whether an option suits this
    // card is tested further down, for the most part by the members the installed card has.
    if (!Known(l, {"type",        "hw",         "sw",         "option",    "extra",      "busy",
                   "badcrc",      "clock",      "status",     "notready",  "logentries", "tlvstatus",
                   "fmout",       "programs",   "searchbusy", "namedelay", "subtype",    "sound",
                   "searchpolls", "switchwait", "streamwait", "inputs",    "programsb",  "tsid",
                   "rfout",       "routes",     "tuned",      "rds",       "decoders",   "tuning",
                   "cable",       "level",      "asi",        "tsids",     "rfin",       "netids",
                   "encoder",     "locks",      "tpnames",    "outputs",   "norm"},
               {"busy", "badcrc", "endless", "hostile", "unclosed", "noac3", "searchzero", "ci"}) ||
        !Number(l.position, 1, unit->SlotCount(), &slot))
        return false;
    if (!l.options.contains("type")) return Fail("card needs type=");
    if (!Number(l.options["type"], 1, 255, &type) || !Option(l, "hw", 0, 255, &hw) ||
        !Option(l, "sw", 0, 255, &sw) || !Option(l, "extra", 0, 255, &extra) ||
        !Text(l, "option", 1, &option))
        return false;
    Card card;
    card.type = uint8_t(type);
    card.hardware = uint8_t(hw);
    card.software = uint8_t(sw);
    // The character itself is stored, so option=A gives 65; without the option, or with an empty
    // one, it is 0.
    card.option = option.isEmpty() ? 0 : uint8_t(option[0]);
    card.extra = uint8_t(extra);
    // The clock is created first and then filled in place. Without clock= this step is skipped and
    // the card keeps the clock member it was made with.
    if (l.options.contains("clock") && !ParseClock(l.options["clock"], &card.classic.clock.emplace()))
        return Fail("clock is HH:MM, HH:MM/MJD or none");
    // Installing must come before the remaining options: they read terrPal, xml, qpsk, tlv and the
    // like from the card in the slot and write to it, and the local copy is not used again.
    unit->Install(slot, card);
    lastCard_ = &unit->cards[size_t(slot - 1)];
    // A separate test, so that these options are reported on other cards and not passed over.
    if ((l.options.contains("searchpolls") || l.options.contains("switchwait")) && !lastCard_->terrPal)
        return Fail("searchpolls= and switchwait= belong to the DVB-T-to-PAL cards");
    if (lastCard_->terrPal && (!Option(l, "searchpolls", 0, 100, &lastCard_->terrPal->searchBusyPolls) ||
                               !Option(l, "switchwait", 0, 100, &lastCard_->terrPal->switchWait)))
        return false;
    if (l.options.contains("streamwait")) {
        if (!lastCard_->xml) return Fail("streamwait belongs to XML cards (0xC6-0xCE)");
        if (!Option(l, "streamwait", 0, 1000, &lastCard_->xml->decoder.notReady)) return false;
    }
    // programs= of the satellite-to-PAL and -FM cards (0x66, 0x68); the twin
    // decoder cards read theirs in DecoderOptions.
    if (l.options.contains("programs") && lastCard_->qpsk) {
        QString error;
        if (!ParseQpskPrograms(l.options["programs"], *lastCard_->qpsk, &error)) return Fail(error);
    }
    if (!SeptraOptions(l, *lastCard_)) return false;
    // Each of these runs for each card. They pass when none of their options is on the line, and
    // most of them fail when one is there that the card cannot take.
    if (!CardStatusOptions(l, *lastCard_) || !CardFaults(l, *lastCard_) || !FmOutputs(l, *lastCard_) ||
        !DecoderOptions(l, *lastCard_) || !AnalogOptions(l, *lastCard_))
        return false;
    QString error;
    if (l.options.contains("inputs") && !ParseFmqInputs(l.options["inputs"], *lastCard_, &error))
        return Fail(error);
    // Only the text is kept for now, because the lines that tell what the card receives are still
    // to come. Run applies the entries in the order they were added, so on one card routes= comes
    // before decoders= and locks=.
    if (l.options.contains("routes")) routes_.push_back({lastCard_, l.options["routes"], lineNumber_});
    if (l.options.contains("decoders"))
        routes_.push_back({lastCard_, l.options["decoders"], lineNumber_, ConfigureDecoders});
    if (l.options.contains("locks"))
        routes_.push_back({lastCard_, l.options["locks"], lineNumber_, ConfigureInputLocks});
    // The settings an earlier programming left in the card.
    using Configure = QString (*)(Card&, const QString&);
    // Applied in the order of this table, whatever the order on the line. Each function returns an
    // empty text on success and otherwise the problem, which Fail completes with the line number.
    const std::pair<const char*, Configure> settings[] = {
        {"rfout", ConfigureRfOutputs},   {"tuned", ConfigureTuned},        {"rds", ConfigureRds},
        {"tuning", ConfigureTuning},     {"cable", ConfigureCableInputs},  {"level", ConfigureLevel},
        {"asi", ConfigureAsiInputs},     {"tsids", ConfigureStreamIds},    {"rfin", ConfigureRfInputs},
        {"netids", ConfigureNetworkIds}, {"tpnames", ConfigureInputNames}, {"norm", ConfigureQpskNorm}};
    for (const auto& [key, configure] : settings)
        if (l.options.contains(key))
            if (const QString problem = configure(*lastCard_, l.options[key]); !problem.isEmpty())
                return Fail(problem);
    // The encoder's stream identifiers go into the RF output rfout= made.
    if (l.options.contains("encoder"))
        if (const QString problem = ConfigureEncoder(*lastCard_, l.options["encoder"]); !problem.isEmpty())
            return Fail(problem);
    // Handles ci for service-filter cards only. DecoderOptions stores it for twin decoder cards
    // and has already refused it for the rest.
    if (l.flags.contains("ci") && lastCard_->tlv && IsServFilterCard(lastCard_->type))
        ConfigureCiOption(*lastCard_);
    return true;
}

// The multi-output FM cards: programs=, programsb=, tsid=A,B and outputs=.
bool Parser::SeptraOptions(const Line& l, Card& card) {
    // The option programs= is left out here on purpose: other card kinds take it too, so its
    // presence is no mistake on a card without septra.
    const bool any =
        l.options.contains("programsb") || l.options.contains("tsid") || l.options.contains("outputs");
    if (!card.septra)
        return !any || Fail("programsb=, tsid= and outputs= belong to the multi-output FM cards");
    QString error;
    // Tuner 0 reads programs= and tuner 1 reads programsb=; either may be missing.
    for (int tuner = 0; tuner < 2; ++tuner) {
        const char* key = tuner ? "programsb" : "programs";
        if (l.options.contains(key) && !ParseSeptraPrograms(l.options[key], tuner, *card.septra, &error))
            return Fail(error);
    }
    if (l.options.contains("tsid")) {
        const QStringList ids = l.options["tsid"].split(u',');
        // okB starts as the test for exactly two parts, so ids[1] is read only when it exists. The
        // digits are hexadecimal without a prefix: 44D,44E gives 0x044D and 0x044E.
        bool okA = false, okB = ids.size() == 2;
        const uint a = ids[0].toUInt(&okA, 16);
        const uint b = okB ? ids[1].toUInt(&okB, 16) : 0;
        if (!okA || !okB || a > 0xFFFF || b > 0xFFFF) return Fail("tsid= takes A,B in hexadecimal");
        card.septra->streamId[0] = uint16_t(a);
        card.septra->streamId[1] = uint16_t(b);
    }
    if (l.options.contains("outputs") && !ParseSeptraOutputs(l.options["outputs"], card, &error))
        return Fail(error);
    return true;
}

// The twin decoder cards: programs=A,B (that many programs "Program n" on
// inputs A and B), searchbusy=N, namedelay=N, searchzero; status= holds.
bool Parser::DecoderOptions(const Line& l, Card& card) {
    const bool serviceFilterCi = card.tlv && IsServFilterCard(card.type);
    // Tells whether the line has an option that only a twin decoder card may take. Two exceptions
    // keep valid lines from failing: programs= on cards with qpsk or septra, and ci on
    // service-filter cards, are dealt with elsewhere.
    const bool any = (l.options.contains("programs") && !card.qpsk && !card.septra) ||
                     l.options.contains("searchbusy") || l.options.contains("namedelay") ||
                     l.flags.contains("searchzero") || (l.flags.contains("ci") && !serviceFilterCi);
    if (!card.dvbPal)
        return !any || Fail("programs, searchbusy, namedelay, searchzero and ci belong to decoder cards "
                            "(ci to service-filter cards as well)");
    DvbPalCard& d = *card.dvbPal;
    if (l.options.contains("programs")) {
        const QStringList parts = l.options["programs"].split(u',');
        int a = 0, b = 0;
        if (parts.size() != 2) return Fail("programs= takes A,B");
        if (!Number(parts[0], 0, 255, &a) || !Number(parts[1], 0, 255, &b)) return false;
        d.generated = {a, b};
    }
    d.searchZero = l.flags.contains("searchzero");
    d.ciExpansion = l.flags.contains("ci");
    // Only the presence of status= matters here; CardStatusOptions has stored the two bytes
    // already.
    d.fixedStatus = l.options.contains("status");
    return Option(l, "searchbusy", 0, 100, &d.searchBusy) && Option(l, "namedelay", 0, 100, &d.nameDelay);
}

// program INPUT [radio] [scrambled] name=TEXT [audio=LANG:PID,...]
// [subtitles=LANG,...]: one more program that input 1 (channel A) or 2
// (channel B) of the decoder card above receives.
bool Parser::ProgramLine(const Line& l) {
    // Both card kinds share the keyword, but their lines differ, so the choice must come before
    // Known checks the options.
    if (lastCard_ && lastCard_->terrPal) return TerrProgramLine(l);
    if (!lastCard_ || !lastCard_->dvbPal)
        return Fail("a program line belongs below a decoder card or a DVB-T-to-PAL card");
    if (!Known(l, {"name", "audio", "subtitles"}, {"radio", "scrambled"})) return false;
    int input = 0;
    if (!Number(l.position, 1, 2, &input)) return false;
    DvbPalProgram p;
    if (!Text(l, "name", 40, &p.name)) return false;
    p.radio = l.flags.contains("radio");
    p.scrambled = l.flags.contains("scrambled");
    // Empty entries are skipped, so a trailing comma adds no stream. deu:0x102,eng:0x103 gives two
    // streams. The limit 0x1FFF is the largest 13-bit packet identifier, and a bad number ends in
    // the general hint, which replaces the message from Number.
    for (const QString& a : l.options.value("audio").split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = a.split(u':');
        int pid = 0;
        if (parts.size() != 2 || !Number(parts[1], 0, 0x1FFF, &pid)) return Fail("audio= takes LANG:PID,...");
        p.audios.emplace_back(parts[0].toLatin1(), uint16_t(pid));
    }
    for (const QString& s : l.options.value("subtitles").split(u',', Qt::SkipEmptyParts))
        p.subtitles.push_back(s.toLatin1());
    // Inputs count from 1 on the line and from 0 in the array. Each line appends, so the programs
    // keep the order of the text.
    lastCard_->dvbPal->programs[size_t(input - 1)].push_back(p);
    return true;
}

// fmout=F1[,F2[,...F8]]: the card's FM output frequencies in MHz, 87.50 to
// 108.00 in steps of 10 kHz. The card keeps them as four BCD digits of 10 kHz
// (100 MHz and above less 100 MHz), low pair first: the first two at
// parameters 11-12 and 24-25 of the card image, the third to eighth at bytes
// 2-3 of the 4-byte entries of the auxiliary block (read sub-command 0x00).
bool Parser::FmOutputs(const Line& l, Card& card) {
    if (!l.options.contains("fmout")) return true;
    const QStringList values = l.options["fmout"].split(u',');
    // Cards whose image has 27 parameters take up to eight frequencies, the others one. Parameters
    // 24 and 25, used for the second output, are therefore written only where the image reaches
    // that far.
    const int most = ReadCardParameterCount(card.type) == 27 ? 8 : 1;
    if (values.size() > most)
        return Fail(most == 1 ? QStringLiteral("fmout= takes one frequency on this card type")
                              : QStringLiteral("fmout= takes at most eight frequencies"));
    // Onto what the card keeps in its auxiliary block already (levels).
    QByteArray aux = card.classic.Block(0x00);
    // Room for six entries of four bytes, outputs three to eight. A shorter block is filled up
    // with zeros, a longer one is cut.
    aux.resize(24, '\0');
    for (int k = 0; k < values.size(); ++k) {
        bool ok = false;
        const double mhz = values[k].toDouble(&ok);
        // Rounding to steps of 10 kHz absorbs the binary error of the decimal number, and the
        // tolerance below then refuses values between two steps: 98.3 gives 9830 and passes,
        // whereas 87.505 lies half a step off and fails.
        const int step = ok ? int(std::lround(mhz * 100)) : 0;
        if (!ok || step < 8750 || step > 10800 || std::abs(mhz * 100 - step) > 1e-6)
            return Fail(QStringLiteral("\"%1\" is no FM frequency from 87.50 to 108.00 MHz").arg(values[k]));
        // Dropping 100 MHz makes the value fit four digits. 98.30 MHz is 9830 and gives high 0x98,
        // low 0x30; 104.25 MHz is 10425, becomes 425 and gives high 0x04, low 0x25.
        const int v = step >= 10000 ? step - 10000 : step;
        const uint8_t high = uint8_t((v / 1000) << 4 | (v / 100) % 10);
        const uint8_t low = uint8_t((v / 10) % 10 << 4 | v % 10);
        if (k < 2) {
            card.parameters[size_t(k == 0 ? 11 : 24)] = low;
            card.parameters[size_t(k == 0 ? 12 : 25)] = high;
        } else {
            // The third frequency (k = 2) goes to bytes 2 and 3, the eighth (k = 7) to bytes 22
            // and 23, the last of the 24. Bytes 0 and 1 of each entry keep what they held.
            aux[4 * (k - 2) + 2] = char(low);
            aux[4 * (k - 2) + 3] = char(high);
        }
    }
    // With one or two frequencies the auxiliary block is not written, so a card that had none does
    // not gain an empty one.
    if (values.size() > 2) card.classic.SetBlock(0x00, aux);
    return true;
}

// subtype=C (the subtype character in parameter 14, +39) and sound=F1,F2
// (both channels' sound carriers in MHz, 5.000 to 9.999) of an analog card.
bool Parser::AnalogOptions(const Line& l, Card& card) {
    if (!l.options.contains("subtype") && !l.options.contains("sound")) return true;
    if (!IsAnalogCard(card.type)) return Fail("subtype= and sound= belong to analog cards (0x40-0x58)");
    QByteArray subtype;
    if (!Text(l, "subtype", 1, &subtype)) return false;
    // An empty subtype= passes the length check but leaves parameter 14 unchanged.
    if (!subtype.isEmpty()) card.parameters[14] = uint8_t(subtype[0]);
    if (!l.options.contains("sound")) return true;
    const QStringList values = l.options["sound"].split(u',');
    int carriers[2] = {};
    for (int k = 0; k < 2; ++k) {
        // ok starts as the test for two values. With any other count the loop fails on its first
        // pass, before values[1] could be read.
        bool ok = values.size() == 2;
        const double mhz = ok ? values[k].toDouble(&ok) : 0;
        // Carriers are kept in whole kHz: 5.5 becomes 5500. Finer digits are rounded away, not
        // refused.
        carriers[k] = int(std::lround(mhz * 1000));
        if (!ok || carriers[k] < 5000 || carriers[k] > 9999)
            return Fail(QStringLiteral("sound= takes two carriers from 5.000 to 9.999 MHz"));
    }
    SetSoundCarriers(card, carriers[0], carriers[1]);
    return true;
}

// temperature=A,B (the two sensors) and fault=N or status=N (the fault bits).
bool Parser::StatusOptions(const Line& l, std::array<uint8_t, 2>* temperatures, uint8_t* faultBits) {
    // Starts from the present bits, so that they survive when neither option is given. Unit admits
    // only fault= and the splitter only status=, so their Known lists keep the two from meeting
    // here.
    int bits = *faultBits;
    if (!Pair(l, "temperature", temperatures) || !Option(l, "fault", 0, 255, &bits) ||
        !Option(l, "status", 0, 255, &bits))
        return false;
    *faultBits = uint8_t(bits);
    return true;
}

// status=B0,B1 (the card's first two status bytes), notready=N (log-book
// requests answered without data first), logentries=N (N log entries of event
// 1 whose time stamp is their number).
bool Parser::CardStatusOptions(const Line& l, Card& card) {
    std::array<uint8_t, 2> status{};
    int entries = 0;
    if (!Pair(l, "status", &status) || !Option(l, "notready", 0, 1000, &card.classic.logNotReady) ||
        !Option(l, "logentries", 0, 4000, &entries))
        return false;
    // Without status= both bytes are set to 0.
    card.classic.status[0] = status[0];
    card.classic.status[1] = status[1];
    // Bytes beyond those listed keep their value, so a short list changes only the first ones.
    if (l.options.contains("tlvstatus")) {
        const QStringList bytes = l.options["tlvstatus"].split(u',');
        if (!card.tlv || bytes.size() > 16)
            return Fail("tlvstatus= takes up to 16 bytes of a parameter-stream card");
        for (int k = 0; k < bytes.size(); ++k) {
            int b = 0;
            if (!Number(bytes[k], 0, 255, &b)) return false;
            card.tlv->status[size_t(k)] = uint8_t(b);
        }
    }
    // An entry has eight bytes: the time stamp in four, high byte first, then the event and three
    // parameters. Entry 300 gets the stamp bytes 0, 0, 1, 44. Numbering starts at 0, and the limit
    // of 4000 keeps the number within the two low bytes.
    for (int k = 0; k < entries; ++k) {
        const char entry[8] = {0, 0, char(k >> 8), char(k), 1, 0, 0, 0};
        (KeepsLogAsItem(card.type) && card.tlv ? card.tlv->logBook : card.classic.logBook).append(entry, 8);
    }
    return true;
}

// log STAMP EVENT [P1 [P2 [P3]]]: one more log-book entry of the card above;
// STAMP is the 32-bit time stamp as the card sends it.
bool Parser::LogLine(const Line& l) {
    if (!lastCard_) return Fail("a log line belongs below a card line");
    // Run has put a leading number into the position and the rest into the flags; joined again,
    // they form one list with the stamp at index 0.
    QStringList values = l.flags;
    if (!l.position.isEmpty()) values.prepend(l.position);
    if (values.size() < 2 || values.size() > 5) return Fail("log takes STAMP EVENT [P1 [P2 [P3]]]");
    bool ok = false;
    // Number works with int, which cannot hold the upper half of the 32-bit stamps, so the stamp
    // is read in 64 bits and its range checked here.
    const qint64 stamp = values[0].startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? values[0].mid(2).toLongLong(&ok, 16)
                             : values[0].toLongLong(&ok, 10);
    if (!ok || stamp < 0 || stamp > 0xFFFFFFFFLL) return Fail("the time stamp is a 32-bit number");
    // Parameters the line does not give stay 0.
    QByteArray entry(8, '\0');
    // The high byte goes first: 0x01020304 is stored as 1, 2, 3, 4.
    for (int k = 0; k < 4; ++k)
        entry[k] = char(stamp >> (24 - 8 * k));
    // Index 1 is the event and lands in byte 4; up to three parameters follow in bytes 5 to 7. The
    // limit of five values above keeps the index inside the entry.
    for (int k = 1; k < values.size(); ++k) {
        int v = 0;
        if (!Number(values[k], 0, 255, &v)) return false;
        entry[3 + k] = char(v);
    }
    (KeepsLogAsItem(lastCard_->type) && lastCard_->tlv ? lastCard_->tlv->logBook : lastCard_->classic.logBook)
        .append(entry);
    return true;
}

// service INPUT ID [type=N] [scrambled] name=TEXT: one more service the card
// above receives at input 1-4. \xNN in the name stands for any byte.
bool Parser::ServiceLine(const Line& l) {
    if (!lastCard_ || (!lastCard_->tlv && !lastCard_->xml))
        return Fail("a service line belongs below a card with parameter streams or XML documents");
    if (!Known(l, {"type", "name", "audio", "subtitles"}, l.flags)) return false;
    if (!lastCard_->xml && (l.options.contains("audio") || l.options.contains("subtitles")))
        return Fail("audio= and subtitles= belong to XML cards (0xC6-0xCE)");
    // The input is the position, but the service ID arrives as a flag, because Run takes only one
    // number as position. A misspelt flag also lands in this list and is caught by the count
    // below.
    QStringList values{l.position};
    for (const QString& f : l.flags)
        if (f != QLatin1String("scrambled")) values << f;
    int input = 0, id = 0, type = 1;
    if (values.size() != 2) return Fail("service takes INPUT ID [type=N] [scrambled] name=TEXT");
    if (!Number(values[0], 1, 4, &input) || !Number(values[1], 0, 0xFFFF, &id) ||
        !Option(l, "type", 0, 255, &type))
        return false;
    QByteArray name;
    const QString text = l.options.value("name");
    for (int k = 0; k < text.size(); ++k) {
        // Both digits must be there: \x8A becomes the one byte 0x8A, while a \x with fewer than
        // two characters after it is kept as plain text.
        if (text.mid(k, 2) == QLatin1String("\\x") && k + 3 < text.size()) {
            bool ok = false;
            const int byte = text.mid(k + 2, 2).toInt(&ok, 16);
            if (!ok) return Fail("\\x takes two hexadecimal digits");
            name += char(byte);
            // Three more characters are used up here; the fourth is covered by the loop's own
            // step.
            k += 3;
        } else {
            name += char(text[k].toLatin1());
        }
    }
    // Counted after decoding, so an escape of four characters weighs one byte.
    if (name.size() > 255) return Fail("a service name holds at most 255 bytes");
    if (lastCard_->xml) return DecoderServiceLine(l, input, id, type, name);
    lastCard_->tlv->received[input].append({id, type, name, 0, l.flags.contains("scrambled")});
    // The router keeps its own list of services, so it must be told as well, provided it already
    // knows this input from an earlier line.
    if (lastCard_->tlv->router && lastCard_->tlv->router->inputs.contains(input))
        lastCard_->tlv->router->AddService(input, id, type, name);
    return true;
}

// stream ...: what the twin-4 card above receives (twin4_card.h).
bool Parser::StreamLine(const Line& l) {
    if (!lastCard_ || !lastCard_->twin4) return Fail("a stream line belongs below a twin-4 card");
    // ParseLine expects the words of the line together, so a leading number that Run set apart
    // goes back to the front.
    QStringList flags = l.flags;
    if (!l.position.isEmpty()) flags.prepend(l.position);
    // A copy, because take removes barker= and locks= once they are applied; ParseLine then sees
    // only the options left over. Known is not used here, so complaints about those come from
    // ParseLine.
    QMap<QString, QString> options = l.options;
    if (options.contains("barker"))
        if (const QString problem = ConfigureBarker(*lastCard_, options.take("barker")); !problem.isEmpty())
            return Fail(problem);
    if (options.contains("locks"))
        if (const QString problem = ConfigureLockIds(*lastCard_, options.take("locks")); !problem.isEmpty())
            return Fail(problem);
    const QString problem = lastCard_->twin4->ParseLine(flags, options);
    return problem.isEmpty() || Fail(problem);
}

// program CHANNEL ...: one more program the DVB-T-to-PAL card above finds.
bool Parser::TerrProgramLine(const Line& l) {
    // Relies on ProgramLine having found terrPal on the current card.
    QString why;
    return ParseTerrProgram(l.position, l.options, l.flags, *lastCard_->terrPal, &why) || Fail(why);
}

// The decoder cards' services: audio=LANG/PID/TYPE,... (an empty LANG is a
// stream without language) and subtitles=LANG,...; type 1 is TV, others radio.
bool Parser::DecoderServiceLine(const Line& l, int input, int id, int type, const QByteArray& name) {
    // Called only after ServiceLine has checked the card and the numbers; xml is used here without
    // a test.
    DecoderService service{id, name, type == 1, l.flags.contains("scrambled"), {}, {}};
    const QString audio = l.options.value("audio");
    for (const QString& stream : audio.split(u',', Qt::SkipEmptyParts)) {
        // The empty language survives because this split keeps empty parts: /0x203/ac3 still has
        // three of them, the first one empty.
        const QStringList parts = stream.split(u'/');
        int pid = 0;
        if (parts.size() != 3 || !Number(parts[1], 0, 0x1FFF, &pid))
            return Fail("audio= takes LANG/PID/TYPE entries separated by commas");
        service.audio.push_back({parts[0].toLatin1(), pid, parts[2].toLatin1()});
    }
    if (service.audio.size() > 16) return Fail("a service has at most 16 audio streams");
    for (const QString& sub : l.options.value("subtitles").split(u',', Qt::SkipEmptyParts))
        service.subtitles.push_back(sub.toLatin1());
    // The first service line for an input also ends the use of the sample services there, since
    // DecoderCardState::Services falls back on them only for inputs without an entry.
    lastCard_->xml->decoder.received[input].push_back(service);
    return true;
}

// cam SLOT ...: a CI slot of the service-filter card above (servfilter_cam_card.h).
bool Parser::CamLine(const Line& l) {
    if (!lastCard_ || !lastCard_->tlv || !IsServFilterCard(lastCard_->type))
        return Fail(QStringLiteral("\"cam\" must follow a service-filter card"));
    // The result is a text, empty when the line was accepted.
    const QString mistake = ServFilterCamLine(*lastCard_->tlv, l.position, l.options, l.flags);
    return mistake.isEmpty() || Fail(mistake);
}

// tsinput INPUT ..., component INPUT SID ..., gain INPUT SID ...: what the
// router card above receives (router_card.h).
bool Parser::RouterLine(const Line& l) {
    if (!lastCard_ || !lastCard_->tlv)
        return Fail("a " + l.keyword + " line belongs below a card with parameter streams");
    // One list for the three keywords. Which key belongs to which of them is left to the methods
    // of RouterInputs.
    if (!Known(l,
               {"tsid", "onid", "cat", "pids", "rates", "dynremap", "pmt", "pcr", "ecm", "type", "pid",
                "lang", "after"},
               l.flags))
        return false;
    QStringList values{l.position};
    for (const QString& f : l.flags)
        if (f != QLatin1String("scrambled")) values << f;
    int input = 0, sid = 0;
    const bool tsInput = l.keyword == QLatin1String("tsinput");
    // A tsinput line has one number, component and gain lines have two. A wrong number gives the
    // same hint as a wrong count, because this Fail replaces the message from Number.
    if (values.size() != (tsInput ? 1 : 2) || !Number(values[0], 1, 4, &input) ||
        (!tsInput && !Number(values[1], 0, 0xFFFF, &sid)))
        return Fail(l.keyword + (tsInput ? " takes INPUT key=value..." : " takes INPUT SID key=value..."));
    // A reference, so that the object made for the card's first such line is stored in the card
    // and found again by the later ones.
    auto& router = lastCard_->tlv->router;
    if (!router) router = std::make_shared<RouterInputs>();
    const QString mistake = tsInput ? router->TsInputLine(input, l.options)
                            : l.keyword == QLatin1String("component")
                                ? router->ComponentLine(input, sid, l.options, l.flags.contains("scrambled"))
                                : router->GainLine(input, sid, l.options);
    return mistake.isEmpty() || Fail(mistake);
}

// The fault switches of a card line go to the dialect the card speaks.
bool Parser::CardFaults(const Line& l, Card& card) {
    // The flags are sorted by the dialect that alone understands them; busy and badcrc suit both.
    // A card without either dialect passes only when none of them is given.
    const bool tlvOnly = l.flags.contains("endless") || l.flags.contains("hostile");
    const bool xmlOnly = l.flags.contains("unclosed") || l.flags.contains("noac3");
    const bool any = tlvOnly || xmlOnly || l.flags.contains("busy") || l.flags.contains("badcrc") ||
                     l.options.contains("busy") || l.options.contains("badcrc");
    if (!any) return true;
    if (card.tlv && !xmlOnly) {
        TlvFaults& f = card.tlv->faults;
        f.endless = l.flags.contains("endless");
        f.hostile = l.flags.contains("hostile");
        // A plain flag stores -1. The options are read afterwards, so a count replaces it, and
        // without one Option leaves the -1 in place.
        if (l.flags.contains("busy")) f.busy = -1;
        if (l.flags.contains("badcrc")) f.badCrc = -1;
        return Option(l, "busy", 1, 1000, &f.busy) && Option(l, "badcrc", 1, 1000, &f.badCrc);
    }
    if (card.xml && !tlvOnly) return XmlCardFaultsLine(l, card);
    if (xmlOnly) return Fail("unclosed and noac3 belong to XML cards (0xC6-0xCE)");
    if (card.xml) return Fail("endless and hostile belong to cards with parameter streams");
    return Fail("busy, badcrc and endless belong to cards with parameter streams or XML documents");
}

// Reached from CardFaults only when the line has a fault switch and the card has xml. The flag
// noac3 is stored reversed and on the card itself, not among its faults.
bool Parser::XmlCardFaultsLine(const Line& l, Card& card) {
    XmlCardFaults& f = card.xml->faults;
    f.unclosed = l.flags.contains("unclosed");
    card.xml->ac3 = !l.flags.contains("noac3");
    if (l.flags.contains("badcrc")) f.badCrcCount = -1;
    if (l.flags.contains("busy")) f.busyCount = -1;
    return Option(l, "busy", 1, 1000, &f.busyCount) && Option(l, "badcrc", 1, 1000, &f.badCrcCount);
}

bool Parser::MeasureLine(const Line& l) {
    if (!lastCard_) return Fail("a measure line belongs below a card line");
    if (!l.flags.isEmpty()) return Fail(QStringLiteral("measure takes no \"%1\"").arg(l.flags.first()));
    // The same values go into each state the card has, so they are found whichever dialect is used
    // to read them. States the card lacks are null and skipped.
    for (Measurements* m :
         {&lastCard_->classic.measured, lastCard_->tlv ? &lastCard_->tlv->measured : nullptr,
          lastCard_->xml ? &lastCard_->xml->measured : nullptr})
        if (m)
            if (const auto error = SetMeasurements(*m, l.position, l.options)) return Fail(*error);
    return true;
}

bool Parser::Input(const Line& l) {
    // Units and splitters keep their inputs in objects of different classes; a plain pointer and a
    // count let the rest of the method serve both.
    InputEntry* entries = nullptr;
    int count = 0;
    if (auto* unit = dynamic_cast<BaseUnit*>(last_)) {
        entries = unit->inputs.data();
        count = unit->InputCount();
    } else if (auto* splitter = dynamic_cast<Splitter*>(last_)) {
        entries = splitter->inputs.data();
        count = int(splitter->inputs.size());
    }
    // Also catches a unit that has a table but no inputs, for which the range 0 to count - 1 would
    // be empty.
    if (!entries || count == 0) return Fail("an input line belongs below a unit with inputs or a splitter");
    int index = 0;
    QByteArray name, band = "h", lnb;
    if (!Known(l, {"name", "band", "lnb"}, {}) || !Number(l.position, 0, count - 1, &index) ||
        !Text(l, "name", 15, &name) || !Text(l, "band", 1, &band) || !Text(l, "lnb", 5, &lnb))
        return false;
    InputEntry& e = entries[index];
    // Starts from a fresh entry, so that a second line for the same input leaves no rest of a
    // longer earlier name or lnb text.
    e = InputEntry{};
    std::copy(name.begin(), name.end(), e.name.begin());
    // An empty band= falls back to h, just like a missing one.
    e.band = band.isEmpty() ? 'h' : uint8_t(band[0]);
    std::copy(lnb.begin(), lnb.end(), e.lnb.begin());
    return true;
}

bool Parser::SplitterLine(const Line& l) {
    int address = 0, modules = 1;
    std::array<uint8_t, 2> firmware{0x01, 0x20};
    if (!Known(l, QStringList{"firmware", "modules", "currents", "temperature", "status"} + kFaultKeys,
               kFaultFlags) ||
        !Number(l.position, 0, 255, &address) || !Pair(l, "firmware", &firmware) ||
        !Option(l, "modules", 1, 2, &modules))
        return false;
    auto splitter = std::make_unique<Splitter>(uint8_t(address), firmware);
    // Two modules are stored as 0x04, one as 0.
    splitter->configuration = modules == 2 ? 0x04 : 0x00;
    if (l.options.contains("currents")) {
        const QStringList parts = l.options["currents"].split(u',');
        int x = 0, y = 0, max = 0;
        if (parts.size() != 3) return Fail("currents= takes X,Y,MAX");
        if (!Number(parts[0], 0, 255, &x) || !Number(parts[1], 0, 255, &y) || !Number(parts[2], 0, 255, &max))
            return false;
        splitter->currentX = uint8_t(x);
        splitter->currentY = uint8_t(y);
        splitter->maxCurrent = uint8_t(max);
    }
    if (!ParseFaults(l, &splitter->faults) || !StatusOptions(l, &splitter->temperatures, &splitter->status))
        return false;
    // Input lines may follow and reach the splitter through last_; card lines fail, as the cast in
    // CardLine finds no unit.
    last_ = splitter.get();
    lastCard_ = nullptr;
    result_.devices.push_back(std::move(splitter));
    return true;
}

bool Parser::ControllerLine(const Line& l) {
    int type = 0x1004;
    std::array<uint8_t, 2> firmware{0x01, 0x40};
    QByteArray code;
    if (!l.position.isEmpty()) return Fail("the controller's address is always 242");
    if (!Known(l, QStringList{"type", "firmware", "code"} + kFaultKeys, kFaultFlags) ||
        !Option(l, "type", 0, 0xFFFF, &type) || !Pair(l, "firmware", &firmware) || !Text(l, "code", 8, &code))
        return false;
    auto controller = std::make_unique<BusController>(uint16_t(type), firmware);
    // Padded with zero bytes to eight; Text has already refused longer codes. Without code= the
    // constructor's value stays.
    if (!code.isEmpty()) controller->identificationCode = code.leftJustified(8, '\0');
    if (!ParseFaults(l, &controller->faults)) return false;
    // Neither cards nor inputs can follow a controller: the casts in CardLine and Input do not
    // match it.
    last_ = controller.get();
    result_.devices.push_back(std::move(controller));
    return true;
}

bool Parser::ModemLine(const Line& l) {
    if (result_.modem) return Fail("one modem only");
    ModemSettings m;
    if (!l.position.isEmpty()) return Fail("modem takes no address");
    if (!Known(l, {"number", "guard", "slow"}, {"silent", "busy"}) ||
        !Option(l, "guard", 0, 10000, &m.guardMs) || !Option(l, "slow", 0, 600000, &m.delayMs))
        return false;
    // Only the digits count, so 089-123 is kept as 089123.
    for (QChar c : l.options.value("number"))
        if (c.isDigit()) m.number += char(c.unicode());
    m.silent = l.flags.contains("silent");
    m.busy = l.flags.contains("busy");
    result_.modem = m;
    // A modem is no device on the bus; clearing this makes card and input lines directly below it
    // fail instead of reaching the unit above.
    last_ = nullptr;
    return true;
}

bool Parser::NetworkLine(const Line& l) {
    if (network_) return Fail(QStringLiteral("a second network line"));
    NetworkSettings n;
    if (!Option(l, QStringLiteral("options"), 0, 255, &n.options) ||
        !Option(l, QStringLiteral("id"), 0, 0xFFFF, &n.networkId) ||
        !Option(l, QStringLiteral("pid"), 0, 0x1FFF, &n.nitPid))
        return false;
    n.name = l.options.value(QStringLiteral("name")).toLatin1();
    if (n.name.size() > 50) return Fail(QStringLiteral("name= takes up to 50 characters"));
    // Only noted here. Run applies it after the text has ended, so the line may stand above or
    // below the cards, and it leaves last_ alone, so further cards can still follow for the same
    // unit.
    network_ = n;
    return true;
}

std::optional<HeadEndDescription> Parser::Run(const QString& text, QString* error) {
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        // Counted before blank and comment lines are skipped, so messages name the line as an
        // editor shows it, starting at 1.
        ++lineNumber_;
        QStringList tokens;
        if (!Tokenize(raw, &tokens)) {
            Fail("a quote is not closed");
            break;
        }
        if (tokens.isEmpty()) continue;
        Line l;
        l.keyword = tokens.takeFirst();
        // A word such as silent stays a flag, since a position must begin with a digit; 0x10 does.
        if (!tokens.isEmpty() && !tokens.first().contains(u'=') && tokens.first()[0].isDigit())
            l.position = tokens.takeFirst();
        for (const QString& t : tokens) {
            // Split at the first '=', so a value may hold further ones.
            const int eq = t.indexOf(u'=');
            if (eq < 0)
                l.flags.append(t);
            else
                l.options.insert(t.left(eq), t.mid(eq + 1));
        }
        // These keywords extend the card above and may follow one another freely. Each other one,
        // even input or network, ends the card, so that a later measure or log line is refused and
        // does not land on the wrong card. A new keyword for card lines must be added here too, or
        // its lines find no card.
        if (l.keyword != "card" && l.keyword != "measure" && l.keyword != "log" && l.keyword != "service" &&
            l.keyword != "stream" && l.keyword != "program" && l.keyword != "tsinput" &&
            l.keyword != "component" && l.keyword != "gain" && l.keyword != "cam")
            lastCard_ = nullptr;
        bool ok = false;
        if (l.keyword == "unit")
            ok = Unit(l);
        else if (l.keyword == "card")
            ok = CardLine(l);
        else if (l.keyword == "input")
            ok = Input(l);
        else if (l.keyword == "splitter")
            ok = SplitterLine(l);
        else if (l.keyword == "controller")
            ok = ControllerLine(l);
        else if (l.keyword == "measure")
            ok = MeasureLine(l);
        else if (l.keyword == "modem")
            ok = ModemLine(l);
        else if (l.keyword == "log")
            ok = LogLine(l);
        else if (l.keyword == "service")
            ok = ServiceLine(l);
        else if (l.keyword == "stream")
            ok = StreamLine(l);
        else if (l.keyword == "program")
            ok = ProgramLine(l);
        else if (l.keyword == "tsinput" || l.keyword == "component" || l.keyword == "gain")
            ok = RouterLine(l);
        else if (l.keyword == "cam")
            ok = CamLine(l);
        else if (l.keyword == "network")
            ok = NetworkLine(l);
        else
            ok = Fail(QStringLiteral("unknown line \"%1\"").arg(l.keyword));
        if (!ok) break;
    }
    // Runs after the last line, when each card has its inputs and services. An error from the loop
    // above or from an earlier entry skips the rest.
    for (const PendingRoutes& r : routes_) {
        if (!error_.isEmpty()) break;
        lineNumber_ = r.line;
        if (const QString problem = r.configure(*r.card, r.value); !problem.isEmpty()) Fail(problem);
    }
    // A message is the one sign of failure: each way of stopping early goes through Fail. Devices
    // read up to then are dropped with the parser.
    if (!error_.isEmpty()) {
        if (error) *error = error_;
        return std::nullopt;
    }
    for (auto& device : result_.devices)
        if (auto* unit = dynamic_cast<BaseUnit*>(device.get()))
            for (Card& card : unit->cards) {
                // Comes after the pending options, so that finishing sees the complete card. The
                // network settings go in last, on top of the finished card, and skip slots whose
                // type is 0.
                if (card.dvbPal) card.dvbPal->Finish(card.classic);
                FinishConfiguredCard(card);
                if (network_ && card.type != 0) ConfigureNetwork(card, *network_);
            }
    // The move must be written out: result_ is a member and not a local variable, and its devices
    // have a single owner and cannot be copied.
    return std::move(result_);
}

} // namespace

std::optional<HeadEndDescription> ParseDescription(const QString& text, QString* error) {
    // Each call gets a new parser, so nothing carries over from one text to the next.
    return Parser().Run(text, error);
}

std::optional<HeadEndDescription> LoadDescription(const QString& path, QString* error) {
    QFile file(path);
    // Text mode turns the line ends of Windows files into plain newlines, at which Run splits.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The caller may pass null when it needs no message; Run makes the same test.
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return ParseDescription(QString::fromUtf8(file.readAll()), error);
}

} // namespace headend_sim
