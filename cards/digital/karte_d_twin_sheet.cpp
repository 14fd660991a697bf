/*
 * Builds the sheet for one or two QAM channels and carries its settings between pages, card record
 * and card. StorePages moves the pages into the record and ShowCardRecord moves the record back;
 * ReadSteps and ProgramSteps list the bus work done around these two. Edits on a page raise
 * request flags, which ServeRequests takes up later and where needed turns into changes on the
 * other pages. The pages for channel B and the options may be null, depending on the card type.
 * Output frequencies are checked against the rules tying B to A before StorePages writes a page
 * into the record.
 */
#include "cards/digital/karte_d_twin_sheet.h"

#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "cards/digital/karte_d_twin_page.h"
#include "link/card_chains.h"
#include "link/card_sequences.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_settings.h"
#include "project/card_type_set.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

using namespace project;

namespace {

// Types whose program names are typed on the page: storeTypedNames saves the texts before a read,
// and StorePages puts a default stream name in place of those whose channel flag 0x10 is clear.
constexpr TypeSet kTypedNames{0x7A, {0x90, 0x94}, 0xD0};
constexpr TypeSet kSatelliteNames{0x62, {0x70, 0x74}, 0x78, 0x79, 0x7B, 0x7C, 0xF2, 0xF5, 0xF6};
// For these types the grid list ties B to A at 2, 4, 6 or 8 MHz, unless WideRaster holds, which
// tiedFrequencies tests first.
constexpr TypeSet kGridCodes{0x71, {0x78, 0x7C}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kRfFilterCodes{0x79, 0x7A, 0x90, 0x94, 0xF2};
// These types tie B to A at 8 MHz, and only while the record's output channel text reads "free".
constexpr TypeSet kFixedSpacing{0x70, 0x73, 0x74};
constexpr TypeSet kCaShared{0x73, 0x74, 0x7C};

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

using cards::current::Bytes;

// Accepts a decimal comma as well as a point: "474,5" gives 474.5, where strtod reading a point
// locale would stop at the comma and return 474. Text without a leading number gives 0.
double FrequencyOf(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return std::strtod(t.toLatin1().constData(), nullptr);
}

// "%05.1f" of `mhz` as four BCD digits in 0.1 MHz at `at` (low byte first).
void StoreFrequency(int at, double mhz) {
    // Zero padding keeps low values at four digits, so 50.5 becomes "050,5". From 1000 MHz on the
    // text would have five digits, which is why applyTiedFrequencies tests the fit before it calls
    // this.
    QString text = QString::asprintf("%05.1f", mhz);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    cards::FieldBinder::StoreBcdText(text, Bytes() + at, 3);
}

// Type 0x72 is on the wide raster whatever the setup says; other types follow the setup option.
bool WideRaster(uint8_t t) {
    return t == 0x72 || (cardSetupOptions & kSetupDifferentOutputParameters);
}

} // namespace

// Type 0x62 has one channel and type 0x71 has no option pages; the pointers of pages not built
// stay null and are tested elsewhere. The order of the AddPage calls matters, because other
// methods compare ActivePage() with fixed numbers: with two channels 0 is A, 1 is B, 2 and 3 are
// their options. With one channel, page 1 is the options page.
Karte_D_TWIN_Sheet::Karte_D_TWIN_Sheet(QWidget* parent) : CardSheet(163, parent, kFrame) {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    hasChannelB_ = t != 0x62;
    hasOptions_ = t != 0x71;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    auto* quality = Numbered(new QPushButton(QStringLiteral("Check signal &quality"), this), 1380);
    connect(quality, &QPushButton::clicked, this, &Karte_D_TWIN_Sheet::OnCheckSignalQuality);
    AddCardControls(layout, {quality});

    pageA_ = new Karte_D_Twin_Page(0);
    AddPage(pageA_, hasChannelB_ ? QStringLiteral("Channel A") : QStringLiteral("Parameters"));
    if (hasChannelB_) {
        pageB_ = new Karte_D_Twin_Page(1);
        AddPage(pageB_, QStringLiteral("Channel B"));
    }
    if (hasOptions_) {
        optA_ = new Karte_D_Twin_Page_opt(0);
        AddPage(optA_, hasChannelB_ ? QStringLiteral("Options of channel A") : QStringLiteral("Options"));
        if (hasChannelB_) {
            optB_ = new Karte_D_Twin_Page_opt(1);
            AddPage(optB_, QStringLiteral("Options of channel B"));
        }
    }
}

void Karte_D_TWIN_Sheet::OnInitDialog() {
    for (Karte_D_Twin_Page* page : {pageA_, pageB_})
        if (page) page->FillCombos();
    CreatePages(0);
    // The first tick applies channel B's spacing.
    pageA_->Raise(Karte_D_Twin_Page::kOutputChanged);
}

void Karte_D_TWIN_Sheet::showStatus() {
    pageA_->ShowStatus();
    if (pageB_) pageB_->ShowStatus();
}

void Karte_D_TWIN_Sheet::showAll() {
    showStatus();
    pageA_->ShowChannel();
    if (pageB_) pageB_->ShowChannel();
    if (optA_) optA_->ShowOptions();
    if (optB_) optB_->ShowOptions();
}

void Karte_D_TWIN_Sheet::ShowCardRecord() {
    showAll();
}

// Returns 1 when everything was stored and 0 on a refusal, which also ends ProgramSteps at its
// first step. The frequency check comes before the first StoreChannel, so a frequency it refuses
// leaves the record as it was.
int Karte_D_TWIN_Sheet::StorePages() {
    if (!checkTiedFrequencies()) return 0;
    if (!pageA_->StoreChannel()) return 0;
    if (pageB_ && !pageB_->StoreChannel()) return 0;
    if (optA_) optA_->StoreOptions();
    if (optB_) optB_->StoreOptions();
    const uint8_t t = Card(unit_, slot_).cardType;
    if (kTypedNames.Has(t) && hasChannelB_) {
        CardRecord& card = Card(unit_, slot_);
        // Flag 0x10 marks a channel that keeps its typed name. Byte 835 is channel B's counterpart
        // of channelFlagsA.
        if (!(card.channelFlagsA & 0x10)) MakeDefaultStreamName(card.programNameA, unit_, slot_, 0);
        if (!(card.bytes()[835] & 0x10)) MakeDefaultStreamName(card.programNameB, unit_, slot_, 1);
    }
    return 1;
}

void Karte_D_TWIN_Sheet::OnCheckSignalQuality() {
    const int page = ActivePage();
    // Pages 1 and 3 belong to channel B only if there is one; on a single-channel card page 1
    // holds A's options, so the channel passed must stay 0.
    cards::OpenSignalQualityDialog(this, hasChannelB_ && (page == 1 || page == 3) ? 1 : 0);
}

// Runs as the first read step, so that names typed but not yet stored are in the record before the
// card is read. Texts are cut to 20 characters.
bool Karte_D_TWIN_Sheet::storeTypedNames() {
    if (!kTypedNames.Has(Card(unit_, slot_).cardType)) return true;
    CardRecord& card = Card(unit_, slot_);
    platform::SetFieldText(card.programNameA, pageA_->typedName->text().left(20));
    if (pageB_) platform::SetFieldText(card.programNameB, pageB_->typedName->text().left(20));
    return true;
}

bool Karte_D_TWIN_Sheet::readNames() {
    const uint8_t t = Card(unit_, slot_).cardType;
    for (int c = 0; c < (hasChannelB_ ? 2 : 1); ++c) {
        GetChannelName(unit_, slot_, c, 1, project::StoreRecordBytes);
        if (kSatelliteNames.Has(t)) TakeProgramNameFromSatDatabase(c, 1, project::StoreRecordBytes);
    }
    return true;
}

// The bus calls report success in different ways, so each step converts its result to a bool: the
// chain returns nonzero, the info block returns 0 and the status returns kResultOk. The names are
// looked up after ReadWholeCard, and their result does not affect the step.
cards::CardSteps Karte_D_TWIN_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [this] { return storeTypedNames(); }},
        {20, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {30, {}, [this] { return ReadWholeCard(); }},
        {50,
         {},
         [this] {
             readNames();
             Runner().SetStepSize(10);
             return bus::ReadQamChain(unit_, slot_, &Runner(), 90) != 0;
         }},
        {-1, {}, [this] { return bus::ReadCardInfoBlock(unit_, slot_) == 0; }},
        {100, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
    };
}

// The card collects the network information of its received streams; what
// it finds becomes the channels' stream identities.
bool Karte_D_TWIN_Sheet::programNetworkInformation() {
    // Runs only when bit 0x01 is set and bit 0x08 is clear: options 0x01 start the query, 0x09
    // skip it. Skipping returns true, so programming goes on with the identities already in the
    // record.
    const uint8_t nit = Header().nitOptions;
    if (!bus::HasQamOptionSteps(Card(unit_, slot_).cardType) || !(nit & 0x01) || (nit & 0x08)) return true;
    if (bus::SendNetworkInformationRequest(unit_, slot_) != bus::kResultOk) return false;
    if (!ProgramWholeCard()) return false;
    SetProgressText(QStringLiteral("Reading network information..."));
    bus::WaitInterruptible(2000);
    Runner().SetStepSize(1);
    CardRecord& card = Card(unit_, slot_);
    // With one channel, B counts as done from the start, so the loop can end on A alone.
    bool done[2] = {false, !hasChannelB_};
    const char* names[2] = {card.programNameA, card.programNameB};
    const uint8_t flags[2] = {card.channelFlagsA, card.bytes()[835]};
    bus::NetworkIds ids;
    for (int pass = 0;;) {
        Runner().StepProgressUpTo(100);
        bus::WaitInterruptible(500);
        if (bus::QueryNetworkIds(unit_, slot_, ids) != bus::kResultOk) return false;
        for (int c = 0; c < 2; ++c) {
            if (done[c]) continue;
            if (names[c][0] == 0 || (flags[c] & 0x10)) {
                // A channel without a name or with flag 0x10 is not waited for and keeps its
                // stored identity.
                done[c] = true;
            } else if ((ids.status[c] & 0x13) == 0x01) {
                // Reached when status bit 0x01 is set while 0x02 and 0x10 are clear; 0x03 or 0x11
                // would not be taken. The identities go low byte first to 244 for A or 1050 for B:
                // a TS-ID of 0x0421 is stored as 0x21, 0x04, followed by the ON-ID.
                const int at = c ? 1050 : 244;
                card.bytes()[at] = uint8_t(ids.tsId[c]);
                card.bytes()[at + 1] = uint8_t(ids.tsId[c] >> 8);
                card.bytes()[at + 2] = uint8_t(ids.onId[c]);
                card.bytes()[at + 3] = uint8_t(ids.onId[c] >> 8);
                done[c] = true;
            }
        }
        const uint8_t a = ids.status[0], b = ids.status[1];
        // Ends the wait early when both channels are done, or when one is done and the other
        // reports 0x02 or 0x10. Both reporting 0x02 ends it too, with neither done.
        if ((done[0] && (done[1] || (b & 0x02))) || (done[1] && (a & 0x02)) || (done[0] && (b & 0x10)) ||
            (done[1] && (a & 0x10)) || (b & 0x10) || ((a & 0x02) && (b & 0x02)))
            break;
        bus::WaitInterruptible(1500);
        // A pass waits 500 ms before the query and 1500 ms after it, so 25 passes take about 50
        // seconds plus the bus time.
        if (++pass >= 25) break;
    }
    if (done[0] && done[1]) return true;
    const uint8_t a = ids.status[0], b = ids.status[1];
    QString reason;
    if ((a | b) & 0x02)
        reason = g_project.unitIdent[unit_].cards[slot_].cardVersion < 0x50
                     ? QStringLiteral("Reason: No SAT-Signal!\n\n")
                     : QStringLiteral("Reason: Special software version!\n\n");
    else if ((a | b) & 0x10)
        reason = QStringLiteral("Reason: Special software mode!\n\n");
    QString caption = QStringLiteral("%1. Base-unit / %2. Plug-in card").arg(unit_ + 1).arg(slot_ + 1);
    if (!(a & 0x01) || (a & 0x10)) caption += QStringLiteral(" / Channel A");
    if (!(b & 0x01) || (b & 0x10)) caption += QStringLiteral(" / Channel B");
    platform::MessageBox(QStringLiteral("It was not possible to read the network information!\n"
                                        "The network information of the database will be taken.\n\n") +
                             reason,
                         caption, platform::MB_OK | platform::MB_ICONWARNING);
    // Missing network information is only a warning: true lets the remaining program steps run
    // with the identities in the record. Failed bus calls above return false instead.
    return true;
}

// The order matters. The pages are stored before any bus traffic, and a card of another type is
// refused before the first write. The network information is collected ahead of the option chain,
// so the record already holds the new identities when that chain is written.
cards::CardSteps Karte_D_TWIN_Sheet::ProgramSteps() {
    return {
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             if (!StorePages()) return false;
             repaint();
             return true;
         }},
        {10, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1, {}, [this] { return bus::WriteQamCaChain(unit_, slot_) != 0; }},
        {-1, {}, [this] { return programNetworkInformation(); }},
        {30, QStringLiteral("Programming the card parameters..."),
         [this] {
             Runner().SetStepSize(5);
             return bus::WriteQamOptionChain(unit_, slot_, &Runner(), 80) != 0;
         }},
        {85, QStringLiteral("The parameters are stored!"),
         [this] { return bus::WriteCardInfoBlock(unit_, slot_) == 0; }},
        {-1, {}, [this] { return ProgramWholeCard(); }},
        {-1, {}, [this] { return WaitAfterProgram(); }},
    };
}

// After a read, all pages are filled from the record. After programming, the channel pages already
// show what was stored, but the option pages are redrawn because programNetworkInformation may
// have replaced the stream identities.
void Karte_D_TWIN_Sheet::EndSequence(bool program, bool) {
    if (!program) {
        showAll();
        return;
    }
    showStatus();
    if (optA_) optA_->ShowOptions();
    if (optB_) optB_->ShowOptions();
    const uint8_t nit = Header().nitOptions;
    if ((nit & 0x01) && !(nit & 0x08))
        platform::MessageBox(
            QStringLiteral("To update the network information'\nof all plug-in cards, please "
                           "use now\nthe function 'Program System!"),
            QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
}

// Both pages share idFormatHex, so their texts must be stored before it flips. The decimal text
// 1041 stands for 0x0411; read after the flip it would be taken as 0x1041.
void Karte_D_TWIN_Sheet::toggleIdFormat() {
    for (Karte_D_Twin_Page_opt* page : {optA_, optB_})
        if (page) page->StoreStreamIds();
    idFormatHex = !idFormatHex;
    for (Karte_D_Twin_Page_opt* page : {optA_, optB_})
        if (page) page->ShowStreamIds();
}

// Works from the texts and the grid list on the pages, and changes neither pages nor record. The
// first rule that matches wins: wide raster, then grid, then fixed spacing; otherwise B keeps the
// frequency typed on its own page.
Karte_D_TWIN_Sheet::TiedFrequencies Karte_D_TWIN_Sheet::tiedFrequencies() const {
    const uint8_t t = Card(unit_, slot_).cardType;
    TiedFrequencies f;
    f.a = FrequencyOf(pageA_->outputFrequency->text());
    if (!hasChannelB_) return f;
    f.b = FrequencyOf(pageB_->outputFrequency->text());
    if (WideRaster(t)) {
        // d is the 0.1 MHz digit; the small addend keeps a product such as 4742.9999 from losing a
        // step. A is moved to a digit of 0, 2, 5 or 7: 474.1 becomes 474.0, 474.3 becomes 474.2
        // and 474.4 becomes 474.5.
        const int d = int(std::floor(f.a * 10 + 1e-6)) % 10;
        double c = 0;
        if (d == 1 || d == 6) {
            f.a -= 0.1;
        } else if (d == 4 || d == 9) {
            f.a += 0.1;
        } else if (d == 3 || d == 8) {
            f.a -= 0.1;
            c = 0.051;
        } else if (d == 2 || d == 7) {
            c = 0.051;
        }
        static const double kSpacing[10] = {7.0, 8.0, 8.2, 8.5, 8.7, 9.0, 9.2, 9.5, 9.7, 10.0};
        // The wide entries follow the four plain ones in the grid list.
        const int index = pageA_->grid->currentIndex() - 4;
        // Grid entry 6 gives index 2 and so 8.2 MHz, which is also the fallback for an index
        // outside the table.
        const double spacing = index >= 0 && index <= 9 ? kSpacing[index] : 8.2;
        // Spacings ending in .2 or .7 need c when A itself ends in .2 or .7, so that B rounds up
        // onto the same raster: 474.2 + 8.2 + 0.051 is 482.451, written as 482,5 instead of 482,4.
        const bool corrected = index == 2 || index == 4 || index == 6 || index == 8 || index > 9;
        f.b = f.a + spacing + (corrected ? c : 0);
        f.rule = TiedFrequencies::kWide;
    } else if (kGridCodes.Has(t)) {
        // No selection (-1) counts as entry 0, and entries above 3 count as 3. Entry 2 puts B 6
        // MHz above A: 474.0 gives 480.0.
        const int index = std::max(0, pageA_->grid->currentIndex());
        f.b = f.a + 2.0 * (std::min(index, 3) + 1);
        f.rule = TiedFrequencies::kGrid;
    } else if (kFixedSpacing.Has(t) &&
               platform::FieldText(Card(unit_, slot_).outputChannel) == QLatin1String("free")) {
        f.b = f.a + 8.0;
        f.rule = TiedFrequencies::kFree;
    }
    return f;
}

bool Karte_D_TWIN_Sheet::tiedFrequenciesFit(const TiedFrequencies& f) {
    return cards::FitsFrequencyDigits(f.a) && cards::FitsFrequencyDigits(f.b);
}

// Uses the same calculation as the timer, so a tied B is judged by its derived value, not by the
// text on page B. If both fail, A is the one named.
bool Karte_D_TWIN_Sheet::checkTiedFrequencies() {
    const TiedFrequencies f = tiedFrequencies();
    if (tiedFrequenciesFit(f)) return true;
    const bool a = cards::FitsFrequencyDigits(f.a);
    cards::RefuseOutputFrequency(a ? QStringLiteral("B") : QStringLiteral("A"));
    // A channel B of its own is typed on its page; a tied one follows page A.
    SetActivePage(a && f.rule == TiedFrequencies::kNone ? 1 : 0);
    return false;
}

// Writes into the live record so that ShowChannel can draw from it; ServeRequests keeps a copy and
// puts it back afterwards. A new caller has to do the same, or the derived values stay in the
// record.
void Karte_D_TWIN_Sheet::applyTiedFrequencies(const TiedFrequencies& f) {
    uint8_t* r = Bytes();
    if (f.rule == TiedFrequencies::kGrid) {
        const int index = std::max(0, pageA_->grid->currentIndex());
        // Replaces the low two bits with the grid entry, 0 to 3, and keeps the other six.
        r[43] = uint8_t((r[43] & ~0x03) | (std::min(index, 3) & 0x03));
    }
    // Channel B that would not fit its digits stays as it is shown; Close
    // and Program card refuse it.
    if (!tiedFrequenciesFit(f)) return;
    // The wide rule is the one that moves A, so A is written here, and page A redrawn below, for
    // that rule alone.
    if (f.rule == TiedFrequencies::kWide) StoreFrequency(36, f.a);
    StoreFrequency(848, f.b);
    GetChannelName(unit_, slot_, 1, 1);
    pageB_->ShowChannel();
    if (f.rule == TiedFrequencies::kWide) pageA_->ShowChannel();
}

// Input channel and ID format requests end the tick once served; flags not yet taken remain for a
// later tick. Take clears a flag, while Raised merely looks at it.
void Karte_D_TWIN_Sheet::ServeRequests() {
    if (pageA_->Take(Karte_D_Twin_Page::kInputChannelChanged)) {
        pageA_->ApplyInputChannel();
        return;
    }
    if (optA_ && (optA_->Raised(Karte_D_Twin_Page_opt::kIdFormatToggled) ||
                  (optB_ && optB_->Raised(Karte_D_Twin_Page_opt::kIdFormatToggled)))) {
        // Both flags are cleared before the single toggle. One left standing would flip the format
        // back on the next tick.
        optA_->Take(Karte_D_Twin_Page_opt::kIdFormatToggled);
        if (optB_) optB_->Take(Karte_D_Twin_Page_opt::kIdFormatToggled);
        toggleIdFormat();
        return;
    }
    if (!hasChannelB_) return;
    if (pageB_->Take(Karte_D_Twin_Page::kInputChannelChanged)) {
        pageB_->ApplyInputChannel();
        return;
    }
    const uint8_t t = Card(unit_, slot_).cardType;
    // Page 3 exists only with two channels and options, so both option pages are valid here. For
    // the shared types B's CA settings are overwritten with A's.
    if (ActivePage() == 3 && optA_->Raised(Karte_D_Twin_Page_opt::kCaChanged) && kCaShared.Has(t)) {
        optB_->cat = optA_->cat;
        optB_->catProcessing->setChecked(optA_->cat);
        optB_->caSystemId->setText(optA_->caSystemId->text());
        optB_->operatorId->setText(optA_->operatorId->text());
    }
    // The page is tested before Take, so a request raised while another page is active waits until
    // page A is shown again.
    if (ActivePage() == 0 && pageA_->Take(Karte_D_Twin_Page::kOutputChanged)) {
        // The rules are worked out on the record and shown on the pages; the
        // record itself keeps its bytes until Close or Program card stores
        // what the pages show (the first tick runs unasked, on opening).
        const CardRecord kept = Card(unit_, slot_);
        uint8_t* r = Bytes();
        // Entry 0 sets bit 0x40 and any other clears it. It goes into the working record first, so
        // that redrawing page A does not bring back the old filter choice.
        if (kRfFilterCodes.Has(t))
            r[29] = uint8_t(pageA_->rfFilter->currentIndex() == 0 ? r[29] | 0x40 : r[29] & ~0x40);
        const TiedFrequencies f = tiedFrequencies();
        if (f.rule == TiedFrequencies::kWide || f.rule == TiedFrequencies::kGrid) applyTiedFrequencies(f);
        Card(unit_, slot_) = kept;
    }
    // The fixed 8 MHz rule needs no request: it runs on each tick that gets here with page A
    // active and sets just the text on page B, so 474,0 on A shows 482,0 on B. A value that does
    // not fit leaves B's text alone.
    if (ActivePage() == 0) {
        const TiedFrequencies f = tiedFrequencies();
        if (f.rule == TiedFrequencies::kFree && tiedFrequenciesFit(f)) {
            QString text = QString::asprintf("%.1f", f.b);
            text.replace(QLatin1Char('.'), QLatin1Char(','));
            pageB_->outputFrequency->setText(text);
        }
    }
}
