/*
 * Lets a spare card take over the settings of a failed one, and passes later changes on to a card
 * that has been replaced. The dialog's lists supply unit and slot of both cards; Switch then
 * checks them, reads them, turns the failed card off, copies its record to the spare, programs the
 * spare and finally blanks the failed slot. Up to the point where the spare has accepted its data,
 * leaving Switch restores both project records through guard objects; after it, errors are only
 * collected for the closing message.
 */
#include "unit/ersatzkartenschaltung.h"

#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/spare_card_steps.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform;
using namespace project;
namespace field = project::card_field;
using project::unit_status::Replacement;
using project::unit_status::SlotReplacement;

namespace {

// Both bits mean "off" when set: kRfOff in the channel flags, kFmOff in the bytes listed by
// FmOffBytes.
constexpr uint8_t kRfOff = 0x10, kFmOff = 0x80;

// The FM on/off bytes of an FM program card: both halves and the eight programs.
std::vector<uint8_t*> FmOffBytes(CardRecord& card) {
    // The order is fixed: half A, half B, then programs 0 to 7. Switch saves the ten values from
    // one record and applies them to another by index, so a change of order must hold for both.
    // The pointers lead into the record passed in.
    std::vector<uint8_t*> at{&card.byte(field::kFmChannelProgramFlags),
                             &card.byte(field::kFmChannelProgramFlags, Channel::B)};
    for (int i = 0; i < 8; ++i)
        at.push_back(&card.byte(field::kFmProgram, Channel::A, i));
    return at;
}

// Both records of a card position, to put back when the switching stops.
struct CardSnapshot {
    int unit, slot;
    CardRecord card;
    std::unique_ptr<ExtendedCardRecord> extended;
    CardSnapshot(int unit, int slot)
        : unit(unit), slot(slot), card(Card(unit, slot)),
          extended(std::make_unique<ExtendedCardRecord>(g_project.extendedFor(unit, slot))) {}
    // Puts back the project's data only; nothing is sent, so the device keeps what it was last
    // given.
    void Restore() const {
        Card(unit, slot) = card;
        g_project.extendedFor(unit, slot) = *extended;
    }
};

bool StepOk(int r) { // block steps: 0 ok
    return r == 0;
}

int Send(int command, int unit, int slot, uint8_t* data = nullptr) {
    // Stands in for a missing data pointer, zeroed and of full telegram size, so that an answer
    // has room.
    uint8_t scratch[bus::kTelegramBuffer] = {};
    return bus::SendTelegram(command, unit, slot, data ? data : scratch, bus::UnitAddress(unit));
}

} // namespace

Ersatzkartenschaltung::Ersatzkartenschaltung(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog170"));
    setWindowTitle(QStringLiteral("Spare equipment"));
    failedUnit_ = Numbered(new QComboBox(this), 1272);
    failedCard_ = Numbered(new QComboBox(this), 1273);
    spareUnit_ = Numbered(new QComboBox(this), 1274);
    spareCard_ = Numbered(new QComboBox(this), 1275);
    projectData_ = Numbered(
        new QCheckBox(
            QStringLiteral("Do not read out the plug-in card, use the configuration data of the actual "
                           "project!"),
            this),
        1830);
    auto* activate = Numbered(new QPushButton(QStringLiteral("Activate the spare card"), this), 1271);
    progress_ = Numbered(new QProgressBar(this), 1163);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_ = Numbered(new QLabel(this), 1164);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole)->setObjectName("IDCANCEL");

    auto* grid = new QGridLayout;
    AddLabelledRow(grid, 0, QStringLiteral("Failed base-unit:"), failedUnit_, this);
    AddLabelledRow(grid, 1, QStringLiteral("Failed plug-in card:"), failedCard_, this);
    AddLabelledRow(grid, 2, QStringLiteral("Spare base-unit:"), spareUnit_, this);
    AddLabelledRow(grid, 3, QStringLiteral("Spare card:"), spareCard_, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(projectData_);
    layout->addWidget(activate);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    for (QComboBox* c : {failedCard_, spareCard_})
        c->setMinimumContentsLength(60);

    // OnInitDialog
    for (int u = 0; u < Header().unitCount && u < kMaxUnits; ++u) {
        failedUnit_->addItem(QStringLiteral("%1. Base-unit").arg(u + 1));
        spareUnit_->addItem(QStringLiteral("%1. Base-unit").arg(u + 1));
    }
    failedUnit_->setCurrentIndex(0);
    spareUnit_->setCurrentIndex(0);
    FillFailedCardList();
    FillSpareCardList();

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(activate, &QPushButton::clicked, this, &Ersatzkartenschaltung::OnActivateSpareCard);
    // activated is raised by the user's choice only, so setting an index in code does not refill
    // the card lists.
    connect(failedUnit_, &QComboBox::activated, this, &Ersatzkartenschaltung::OnFailedUnitChanged);
    connect(spareUnit_, &QComboBox::activated, this, &Ersatzkartenschaltung::OnSpareUnitChanged);
}

void Ersatzkartenschaltung::AddCardListEntry(QComboBox* list, int unit, int slot) {
    const CardRecord& card = Card(unit, slot);
    QString text = QStringLiteral("%1. Card - ").arg(slot + 1) +
                   CardTypeName(card.cardType, card.cardSubtype) + QStringLiteral(" - ");
    const SlotReplacement& r = Replacement(unit, slot);
    // Keeps a partner number beyond the project's units from indexing past the bus addresses.
    const int partnerUnit = std::min<int>(r.partnerUnit, kMaxUnits - 1);
    if (r.replacedByPartner)
        text += QStringLiteral("Replaced by Card #%1 in Addr.%2 (WEB-Interface)")
                    .arg(r.partnerSlot + 1)
                    .arg(Header().busAddress[partnerUnit]);
    else if (r.replacingPartner)
        text += QStringLiteral("Activated Replacement for Card #%1 in Addr.%2 (WEB-Interface)")
                    .arg(r.partnerSlot + 1)
                    .arg(Header().busAddress[partnerUnit]);
    else {
        text += FieldText(card.programNameA);
        if (!kWithoutChannelBTypes.Has(card.cardType))
            text += QStringLiteral(" / ") + FieldText(card.programNameB);
    }
    list->addItem(text);
}

void Ersatzkartenschaltung::FillCardList(QComboBox* list, int unit) {
    list->clear();
    // This entry shifts the list by one: index 0 is no card, index 3 is slot 2.
    // OnActivateSpareCard relies on it when it subtracts 1.
    list->addItem(QStringLiteral("no selection"));
    const int slots = SlotsOfUnitType(Unit(unit).unitType);
    for (int s = 0; s < slots; ++s)
        AddCardListEntry(list, unit, s);
    list->setCurrentIndex(0);
}

void Ersatzkartenschaltung::FillFailedCardList() {
    FillCardList(failedCard_, failedUnit);
}
void Ersatzkartenschaltung::FillSpareCardList() {
    FillCardList(spareCard_, spareUnit);
}

void Ersatzkartenschaltung::OnFailedUnitChanged(int index) {
    // An index of -1, an empty combo, becomes unit 0.
    failedUnit = std::clamp(index, 0, kMaxUnits - 1);
    FillFailedCardList();
}
void Ersatzkartenschaltung::OnSpareUnitChanged(int index) {
    spareUnit = std::clamp(index, 0, kMaxUnits - 1);
    FillSpareCardList();
}

// Asks the failed unit for its identification and checks that failedSlot exists on that device, so
// failedSlot must be set before the call. A telegram that fails ends the check without a message.
bool Ersatzkartenschaltung::CheckFailedUnit() {
    const auto incompatible = [] {
        MessageBox(QStringLiteral("The connected device is incompatible!"), QStringLiteral("Info"),
                   MB_OK | MB_ICONERROR);
        return false;
    };
    if (Unit(failedUnit).unitType == kUnitTypeExternal) return incompatible();
    uint8_t data[bus::kTelegramBuffer] = {};
    if (bus::SendTelegram(0x40, failedUnit, 0, data, bus::UnitAddress(failedUnit)) != 0) return false;
    // The identification has its high byte first: 0x60 followed by 0x01 gives 0x6001.
    switch (data[0] << 8 | data[1]) {
    case 0x6001:
        // Slots count from 0, so this admits cards 1 to 5.
        if (failedSlot < 5) return true;
        MessageBox(QStringLiteral("Q-5 Serie identified!\n\nThe cards 6-8 will be ignored!"),
                   QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
        return false;
    case 0x6004:
    case 0x6005:
        return true;
    case 0x6008:
        if (failedSlot == 0) return true;
        MessageBox(QStringLiteral("P1 identified!\n\nThe cards 2-8 will be ignored!"),
                   QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
        return false;
    default:
        return incompatible();
    }
}

void Ersatzkartenschaltung::Phase(const QString& text, int progress) {
    // An empty text or a negative progress leaves that part of the display as it is.
    if (!text.isEmpty()) status_->setText(text);
    if (progress >= 0) progress_->setValue(progress);
}

void Ersatzkartenschaltung::OnActivateSpareCard() {
    useProjectData = projectData_->isChecked() ? 1 : 0;
    if (failedCard_->currentIndex() <= 0) {
        MessageBox(QStringLiteral("Please select the failed plug-in card!"), QStringLiteral("Information!"),
                   MB_OK);
        return;
    }
    if (spareCard_->currentIndex() <= 0) {
        MessageBox(QStringLiteral("Please select the spare card!"), QStringLiteral("Information!"), MB_OK);
        return;
    }
    failedSlot = failedCard_->currentIndex() - 1;
    spareSlot = spareCard_->currentIndex() - 1;
    Phase(QStringLiteral("The failed card is deactivated..."), 5);

    QString closing;
    const bool switched = Switch(&closing);
    // Set even when no closing text follows, because the records have changed by then.
    if (switched) projectChanged = true;
    // A spare whose configuration mode stays on ends the switching without a word.
    if (switched && !closing.isEmpty()) {
        MessageBox(closing, QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        // Refilling is needed as the entries show names from the changed records, but it resets
        // both lists to "no selection"; the indexes are kept to select the same cards again.
        const int failedIndex = failedCard_->currentIndex(), spareIndex = spareCard_->currentIndex();
        FillFailedCardList();
        FillSpareCardList();
        failedCard_->setCurrentIndex(failedIndex);
        spareCard_->setCurrentIndex(spareIndex);
    }
    status_->clear();
    progress_->setValue(0);
}

// Returns false when the switching stopped before the spare took over, and true once it has. The
// closing text is filled only if the final steps were reached, so true with an empty text is a
// valid outcome.
bool Ersatzkartenschaltung::Switch(QString* closing) {
    const int fu = failedUnit, fs = failedSlot, su = spareUnit, ss = spareSlot;
    // The completing step clears the failed card's record and programs it
    // blank: on the same position that would wipe the card taking over.
    if (fu == su && fs == ss) {
        MessageBox(QStringLiteral("The spare card must not be the failed plug-in card itself!\n\nThe "
                                  "switching of the spare card was not executed!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        return false;
    }
    const SlotReplacement& rf = Replacement(fu, fs);
    const SlotReplacement& rs = Replacement(su, ss);
    // Neither card may already be in a pair, in either role.
    if (rf.replacedByPartner || rf.replacingPartner || rs.replacedByPartner || rs.replacingPartner) {
        MessageBox(
            QStringLiteral("Replacement not possible because one of the selected card is\nalready part of a "
                           "replacement activated by the WEB-Interface!"),
            QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (!CheckFailedUnit()) return false;
    Phase({}, 10);

    // Until the spare card has taken over, a stop puts both records back as
    // they were, so that the failed card's data are never lost.
    const CardSnapshot failedBefore(fu, fs), spareBefore(su, ss);
    // The guards below hold this flag by reference, so it has to be declared before them; setting
    // it to true later disarms both at once.
    bool committed = false;
    struct Rollback {
        const CardSnapshot& a;
        const CardSnapshot& b;
        const bool& committed;
        ~Rollback() {
            if (committed) return;
            a.Restore();
            b.Restore();
        }
    } rollback{failedBefore, spareBefore, committed};

    CardRecord& f = Card(fu, fs);
    QStringList problems;
    const auto progress = [this](int value) { Phase({}, value); };

    // Reading the failed card.
    if (!useProjectData) {
        const int r = Send(0x00, fu, fs);
        if (r == bus::kResultNoCard) {
            MessageBox(QStringLiteral(
                           "The failed plug-in card ist not addressable!\n\nThe switching of the spare card "
                           "was not executed!"),
                       QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
            return false;
        }
        // Other errors than a missing card end the switching without a message of its own here.
        if (r != 0) return false;
        if ((f.byte(field::kChannelFlags) & kRfOff) &&
            MessageBox(
                QStringLiteral("The RF-Modulator of the failed\nplug-in card is already deactivated!\n\nDoes "
                               "the spare card switch on anyway?"),
                QStringLiteral("Indication"), MB_YESNO) != IDYES)
            return false;
        if (!spare_card::ReadFailedCard({fu, fs, progress})) return false;
    }
    // Taken after the reading and kept as a copy, because f is zeroed in the completing step and
    // the type must survive that.
    const uint8_t t = f.cardType;

    // Reading the spare card.
    Phase({}, 40);
    {
        const int r = Send(0x00, su, ss);
        if (r == bus::kResultNoCard) {
            MessageBox(QStringLiteral(
                           "The spare card is not addressable!\n\nThe switching of the spare card was not "
                           "executed!"),
                       QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
            return false;
        }
        if (r != 0) return false;
        // Only the type code has to agree; the subtype is not compared.
        if (Card(su, ss).cardType != t) {
            MessageBox(QStringLiteral(
                           "The type of spare card is not equivalent to the type of the failed card!\n\nThe "
                           "switching of the spare card was not executed!"),
                       QStringLiteral("Spare card is incompatible!"), MB_OK | MB_ICONWARNING);
            return false;
        }
    }

    // Switching the failed card off, remembering what was on.
    bool failedOff = false;
    // Saved before the off bits are set in f. The spare gets its record from f afterwards, so
    // these copies are the only way to know which channels were on.
    const uint8_t flagsA = f.byte(field::kChannelFlags), flagsB = f.byte(field::kChannelFlags, Channel::B);
    std::vector<uint8_t> fmBefore;
    uint8_t* failedExt = g_project.extendedFor(fu, fs).bytes();
    // The words of the third and fourth output, counted from 0 as 2 and 3. They are read for each
    // type but used only for those in kFourOutputTypes.
    uint16_t outputFlags[2] = {};
    for (int o = 0; o < 2; ++o)
        outputFlags[o] = Word(failedExt + ExtOutputFlagsOffset(2 + o));
    if (kFmProgramCardTypes.Has(t)) {
        for (uint8_t* at : FmOffBytes(f)) {
            // Saved first, then switched off; the position in fmBefore matches the order of
            // FmOffBytes.
            fmBefore.push_back(*at);
            *at |= kFmOff;
        }
        if (!StepOk(bus::WriteAuxBlock(fu, fs))) {
            MessageBox(
                QStringLiteral("Die HF-Kanäle der ausgefallenen Karte konnten nicht deaktiviert werden!"),
                QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
            // Not a reason to stop: the spare is activated all the same, and the failure is named
            // in the closing message. failedOff stays false, so a later stop does not claim that
            // the card was switched off.
            problems << QStringLiteral("the RF channels of the failed card");
        } else {
            Phase({}, 45);
            if (Send(0x03, fu, fs) != 0) return false;
            failedOff = true;
        }
    } else {
        f.byte(field::kChannelFlags) |= kRfOff;
        f.byte(field::kChannelFlags, Channel::B) |= kRfOff;
        if (kFourOutputTypes.Has(t))
            for (int o = 0; o < 2; ++o) {
                // Here the meaning is reversed: bit 0 set is on, so switching off clears it, for
                // example 0x0005 becomes 0x0004. The other bits stay.
                SetWord(failedExt + ExtOutputFlagsOffset(2 + o), uint16_t(outputFlags[o] & ~1u));
            }
        // These types get their extended data written before the 0x03 telegram. A failure leaves
        // Switch while failedOff is still false, so only the records are put back.
        if (kTlvCardTypes.Has(t) && bus::WriteTlvCardParameters(nullptr, 0, fu, fs, true) != 0) return false;
        if (kXmlCardTypes.Has(t) && bus::WriteXmlCardConfiguration(nullptr, 0, fu, fs, true) != 0)
            return false;
        Phase({}, 45);
        if (Send(0x03, fu, fs) != 0) return false;
        failedOff = true;
    }

    // From here a stop leaves the failed card off on the device: say so.
    struct SwitchedOff {
        // Declared after the rollback guard and therefore destroyed before it: the message comes
        // first, then the records are restored. It speaks only if the failed card accepted the
        // switching off.
        const bool& committed;
        const bool& off;
        ~SwitchedOff() {
            if (committed || !off) return;
            MessageBox(
                QStringLiteral("The failed card has been switched off, but the spare card could not be "
                               "activated!\n\nThe data of the failed card are kept in the project."),
                QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        }
    } switchedOff{committed, failedOff};

    // Taking over.
    Phase(QStringLiteral("The spare card is activated..."), -1);
    CardRecord& s = Card(su, ss);
    // Copies the whole record, including the off bits just set in f; the lines below must come
    // after it to switch the spare on.
    s = f;
    if (kTlvCardTypes.Has(t) || kXmlCardTypes.Has(t))
        g_project.extendedFor(su, ss) = g_project.extendedFor(fu, fs);
    // Clears the off bit only where the failed card had been on. With flagsA 0x02, f and the copy
    // hold 0x12 and the spare returns to 0x02; with flagsA 0x12 the channel stays off.
    if (!(flagsA & kRfOff)) s.byte(field::kChannelFlags) &= uint8_t(~kRfOff);
    if (!(flagsB & kRfOff)) s.byte(field::kChannelFlags, Channel::B) &= uint8_t(~kRfOff);
    if (kFourOutputTypes.Has(t)) {
        uint8_t* spareExt = g_project.extendedFor(su, ss).bytes();
        for (int o = 0; o < 2; ++o) {
            uint8_t* word = spareExt + ExtOutputFlagsOffset(2 + o);
            // Puts bit 0 back where it was set before: 0x0004 becomes 0x0005 again. An output that
            // had been off gains nothing.
            SetWord(word, uint16_t(Word(word) | (outputFlags[o] & 1u)));
        }
    }
    // The FM programs that were on come on again on the spare.
    if (kFmProgramCardTypes.Has(t)) {
        // Must list the spare's own bytes, as the pointers from f lead into the failed card's
        // record. A byte of 0x05 was turned into 0x85 and copied; with bit 7 taken from fmBefore
        // it is 0x05 again.
        const std::vector<uint8_t*> at = FmOffBytes(s);
        for (size_t i = 0; i < at.size(); ++i)
            *at[i] = uint8_t((*at[i] & ~kFmOff) | (fmBefore[i] & kFmOff));
    }

    // Programming the spare card.
    if (!spare_card::ProgramSpareCard({su, ss, progress})) return false;
    {
        const int r = Send(0x03, su, ss);
        if (r == bus::kResultNoCard) {
            MessageBox(QStringLiteral("This card is not addressable!\n\nContinue?"),
                       QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
            return false;
        }
        if (r != 0) return false;
    }
    // The spare has accepted its data, so the old state must no longer come back. From here on no
    // path returns false; whatever fails is added to problems or ends the function quietly.
    committed = true;

    // Completing: the failed slot keeps only its card type, switched off.
    std::memset(f.bytes(), 0, sizeof(CardRecord));
    f.cardType = t;
    if (kFmProgramCardTypes.Has(t)) {
        SetFieldText(Card(fu, fs).outputChannel, "FM");
        // Three bytes: the two letters and the closing zero.
        std::memcpy(f.text(field::kOutputChannel, Channel::B), "FM", 3);
        for (uint8_t* at : FmOffBytes(f))
            *at |= kFmOff;
    } else {
        f.byte(field::kChannelFlags) |= kRfOff;
        f.byte(field::kChannelFlags, Channel::B) |= kRfOff;
    }
    // Returns true because the takeover is already done; closing is still empty, so the caller
    // marks the project as changed but shows nothing. The failed slot does not get the name "free"
    // in that case.
    if (kKxpTypes.Has(t) && !bus::SetCardConfigMode(su, ss, false, false)) return true;
    if (!kFmProgramCardTypes.Has(t)) SetFieldText(Card(fu, fs).outputChannel, "free");
    *closing = QStringLiteral("The spare card was successful activated!");
    bus::WaitInterruptible(2500);
    Phase({}, 90);
    // Sends the blanked record's slot to the device once more. It is left out when working from
    // project data.
    if (!useProjectData && Send(0x03, fu, fs) != 0)
        problems << QStringLiteral("the deactivation of the failed card");
    // Tested before the status is read, so this request appears only for trouble with the failed
    // card; a failed status read shows up in the list below alone.
    if (!problems.isEmpty())
        *closing += QStringLiteral("\n\n Please check the deactivation of the failed card!");
    bus::WaitInterruptible(4000);
    Phase({}, 95);
    if (kFmProgramCardTypes.Has(t)) bus::WaitInterruptible(2000);
    if (bus::ReadCardStatus(su, ss, false) != bus::kResultOk)
        problems << QStringLiteral("the status of the spare card");
    Phase({}, 100);
    // Two failures give, for example, "Not done: the deactivation of the failed card, the status
    // of the spare card."
    if (!problems.isEmpty())
        *closing += QStringLiteral("\n\nNot done: ") + problems.join(QStringLiteral(", ")) + '.';
    return true;
}

// Brings the project record of a replaced card into line with the current card that stands in for
// it, after asking the user. It does nothing unless web replacements are active and the current
// card is the replacing one. It changes the card record in the project and sends no telegram
// itself.
void TransmitToReplacedCard() {
    if (!webReplacementsActive) return;
    const SlotReplacement& mine = Replacement(currentUnit, currentSlot);
    if (!mine.replacingPartner) return;
    // The partner numbers come from status data, so both are limited before they index the
    // project's cards.
    const int pu = std::min<int>(mine.partnerUnit, kMaxUnits - 1),
              ps = std::min<int>(mine.partnerSlot, kSlotsPerUnit - 1);
    const SlotReplacement& replaced = Replacement(pu, ps);
    CardRecord& target = Card(pu, ps);
    const CardRecord& current = Card(currentUnit, currentSlot);
    const uint8_t type = current.cardType;
    const auto markOff = [&](CardRecord& card) {
        // The type tested is that of the current card, whichever record is passed in.
        if (type != 0x80) return;
        for (uint8_t* at : FmOffBytes(card))
            *at |= kFmOff;
    };
    // A trial copy, used only for the comparison below: the current card's settings with the
    // replaced card's saved flags, switched off. Without these changes the two records would
    // differ by their on/off state alone.
    CardRecord c = current;
    c.byte(field::kChannelFlags) = replaced.savedFlagsA | kRfOff;
    c.byte(field::kChannelFlags, Channel::B) = replaced.savedFlagsB | kRfOff;
    markOff(c);
    // Allows for a level that is 3 lower on the replaced card: 20 is compared as 17. The lower
    // limit keeps the byte from wrapping below zero.
    if (!(target.byte(field::kChannelFlags) & 0x40) && target.byte(field::kLevels) < 29 &&
        c.byte(field::kLevels) >= 3)
        c.byte(field::kLevels) = uint8_t(c.byte(field::kLevels) - 3);
    // If nothing differs the user is not asked.
    if (std::memcmp(c.bytes(), target.bytes(), sizeof(CardRecord)) == 0) return;
    if (MessageBox(QStringLiteral("Transmit parameters to the replaced card?"), QString(),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Starts again from the current card, not from the trial copy. The saved flags must be put in
    // after this copy, or the replaced card would lose its own channel flags.
    target = current;
    target.byte(field::kChannelFlags) = replaced.savedFlagsA;
    target.byte(field::kChannelFlags, Channel::B) = replaced.savedFlagsB;
    // The level is lowered by 3 unless bit 0x40 is set in the saved flags: 20 becomes 17 and 4
    // becomes 1, while 3 and less stay unchanged.
    if (!(replaced.savedFlagsA & 0x40) && target.byte(field::kLevels) > 3)
        target.byte(field::kLevels) = uint8_t(target.byte(field::kLevels) - 3);
    // The saved flags may describe channels that were on, so the off bits are added last; the
    // replaced card stays off while its partner is in use.
    target.byte(field::kChannelFlags) |= kRfOff;
    target.byte(field::kChannelFlags, Channel::B) |= kRfOff;
    markOff(target);
}
