// Cancel in every card dialog class, opened from its row of the unit overview
// after Read System: Escape and the window's close button always leave the
// dialog, from whatever control, after a refusal too, and leave the card's
// records and the project file's sections of the card byte for byte as they
// were. The same openings check what every dialog shows on opening: the
// card's version, and a size that fits a 1024 x 768 screen.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "link/card_section_codec.h"
#include "link/send_telegram.h"
#include "project/card_texts.h"
#include "project/extended_sections.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/every_card_head_end.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <memory>

using namespace project;

namespace unit_test {
namespace {

constexpr int kUnits = testing_support::kEveryCardUnits;

// What the project keeps of a card: its record, its extended record and the
// sections the project file writes for it.
struct CardImage {
    CardRecord card;
    std::unique_ptr<ExtendedCardRecord> extended;
    QByteArray tables, document;

    static CardImage Of(int unit, int slot) {
        CardImage image{Card(unit, slot), std::make_unique<ExtendedCardRecord>(Extended(unit, slot)), {}, {}};
        const uint8_t type = Card(unit, slot).cardType;
        if (IsExtendedCardType(type)) ExtendedSections().BuildTlvTables(unit, slot, image.tables);
        if (IsXmlCardType(type)) ExtendedSections().BuildXmlDocument(unit, slot, image.document);
        return image;
    }
    // The first byte that differs, or an empty text.
    std::string Difference(const CardImage& other) const {
        for (size_t i = 0; i < sizeof card; ++i)
            if (card.bytes()[i] != other.card.bytes()[i]) return "card record byte " + std::to_string(i);
        if (std::memcmp(extended.get(), other.extended.get(), sizeof(ExtendedCardRecord)) != 0)
            return "extended record";
        if (tables != other.tables) return "stored parameter tables";
        if (document != other.document) return "stored XML document";
        return {};
    }
};

// Escape as a user types it into the focused control: the control may take
// the shortcut or the key; what it leaves goes up to the dialog.
void TypeEscape(QWidget* focus) {
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &shortcut);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
}

// Records Escape reaching the dialog itself, and keeps it there while armed.
class EscapeWatch : public QObject {
public:
    bool armed = true;
    bool reached = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        reached = true;
        return armed;
    }
};

class CardCancelTest : public EveryCardHeadEndTest {
protected:
    // Every card the head-end holds, once read.
    template <typename F> void ForEveryCard(F&& each) {
        testing_support::ForEveryCardDialog(Window(), kUnits, each);
    }
    // Opens the card from its row's Details button; `inside` must end it.
    void OpenFromRow(int slot, const CardDialogClass& dialogClass,
                     const std::function<void(QDialog*)>& inside) {
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog%1").arg(dialogClass.templateId), [&](QDialog* d) {
            inside(d);
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                d->reject();
            }
        });
        Window().OnDetails(slot);
        modals.Verify();
    }
    // The frame's version line (its control number differs by family).
    static QString VersionText(QDialog* d) {
        for (QLabel* label : d->findChildren<QLabel*>())
            if (label->text() == QLatin1String("Version:") && label->buddy())
                if (auto* version = qobject_cast<QLabel*>(label->buddy())) return version->text();
        ADD_FAILURE() << "no version line";
        return {};
    }
};

// Opening, a few ticks of the timers, Escape: nothing stored, whatever the
// dialog filled in for the user to see. The dialog showed the version Read
// System identified and fits the screen with its buttons.
TEST_F(CardCancelTest, EscapeLeavesEveryCardAsItWas) {
    ForEveryCard([&](int unit, int slot, const CardDialogClass& dialogClass) {
        // Identified earlier in the session, as by a Read card of its dialog
        // (Read System identifies only some families).
        ASSERT_EQ(bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                                    Header().busAddress[unit]),
                  bus::kResultOk);
        const CardImage before = CardImage::Of(unit, slot);
        BaseUnitRecord unitBefore = Unit(unit);
        OpenFromRow(slot, dialogClass, [&](QDialog* d) {
            testing_support::WaitFor([] { return false; }, 250); // timer 106 and the output tabs' ticks
            EXPECT_EQ(VersionText(d), FormatFirmwareVersion(unit, slot));
            EXPECT_LE(d->width(), 1024);
            EXPECT_LE(d->height(), 768 - 40) << "room for a title bar";
            for (QPushButton* b : d->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                if (b->isVisible()) {
                    EXPECT_TRUE(d->rect().contains(b->geometry())) << b->text().toStdString();
                }
            }
            // Every tab of the sheet shows its whole text.
            if (auto* sheet = d->findChild<QTabWidget*>(QStringLiteral("sheet"))) {
                const QTabBar* bar = sheet->tabBar();
                for (int i = 0; i < bar->count(); ++i)
                    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
            }
            TypeEscape(QApplication::focusWidget() && d->isAncestorOf(QApplication::focusWidget())
                           ? QApplication::focusWidget()
                           : d);
            EXPECT_FALSE(d->isVisible()) << "Escape did not close";
        });
        EXPECT_EQ(before.Difference(CardImage::Of(unit, slot)), "");
        // The rows are refreshed as after Close: the card types are applied
        // after the output channels, and an 0x66 keeps no label B then.
        BaseUnitRecord unitAfter = Unit(unit);
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            if (unitAfter.cards[s].cardType != 0x66) continue;
            EXPECT_STREQ(unitAfter.cards[s].outputChannelB, "") << "card " << s + 1;
            std::memset(unitAfter.cards[s].outputChannelB, 0, sizeof unitAfter.cards[s].outputChannelB);
            std::memset(unitBefore.cards[s].outputChannelB, 0, sizeof unitBefore.cards[s].outputChannelB);
        }
        EXPECT_EQ(std::memcmp(&unitBefore, &unitAfter, sizeof unitBefore), 0) << "the unit's records changed";
    });
}

// After a refusal (the card answers "not addressable" to Read card), Escape
// typed into any kind of control of any page reaches the dialog, and Escape
// or the window's close button leaves it without storing.
TEST_F(CardCancelTest, CancelLeavesAfterARefusalFromEveryControl) {
    int leaving = 0;
    ForEveryCard([&](int unit, int slot, const CardDialogClass& dialogClass) {
        // The card is not there for the identification Read card starts
        // with; the analog card's own query finds the line silent.
        const bool analog = std::strcmp(dialogClass.name, "Karte_A_Dlg") == 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            headend_sim::Device& device = *s.bus().At(uint8_t(unit + 1));
            device.faults.refusal = analog ? 0 : 144;
            device.faults.refusalCommand = 0xE6;
            device.faults.silent = analog;
        });
        const CardImage before = CardImage::Of(unit, slot);
        const bool byEscape = leaving++ % 2 == 0;
        OpenFromRow(slot, dialogClass, [&](QDialog* d) {
            // Whatever the family refuses with (the card, or a page that
            // does not validate when it is left), answered as a user would.
            int refusals = 0;
            const platform::MessageBoxHandler previous =
                platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
                    ++refusals;
                    const unsigned buttons = request.flags & platform::MB_TYPEMASK;
                    return buttons == platform::MB_YESNO || buttons == platform::MB_YESNOCANCEL
                               ? int(platform::IDNO)
                               : platform::DefaultAnswer(request.flags);
                });
            auto* dialog = dynamic_cast<CardDialogBase*>(d);
            ASSERT_NE(dialog, nullptr);
            dialog->ReadButton()->click();
            EXPECT_GT(refusals, 0) << "Read card was not refused";

            EscapeWatch watch;
            d->installEventFilter(&watch);
            auto* sheet = d->findChild<QTabWidget*>(QStringLiteral("sheet"));
            const int pages = sheet ? sheet->count() : 1;
            QWidget* last = d;
            for (int page = 0; page < pages; ++page) {
                if (sheet) sheet->setCurrentIndex(page);
                QWidget* shown = sheet ? sheet->currentWidget() : d;
                const QList<QWidget*> kinds = {
                    shown->findChild<QTreeWidget*>(), shown->findChild<QListWidget*>(),
                    shown->findChild<QLineEdit*>(), shown->findChild<QComboBox*>()};
                for (QWidget* control : kinds) {
                    if (!control || !control->isVisible() || !control->isEnabled()) continue;
                    SCOPED_TRACE(QStringLiteral("page %1, %2 %3")
                                     .arg(page)
                                     .arg(QLatin1String(control->metaObject()->className()))
                                     .arg(control->objectName())
                                     .toStdString());
                    watch.reached = false;
                    control->setFocus();
                    TypeEscape(control);
                    EXPECT_TRUE(watch.reached) << "the control kept Escape";
                    last = control;
                }
            }
            watch.armed = false;
            platform::SetMessageBoxHandler(previous); // no box on the way out
            if (byEscape)
                TypeEscape(last);
            else
                d->close();
            EXPECT_FALSE(d->isVisible()) << (byEscape ? "Escape" : "the close button") << " did not leave";
            EXPECT_EQ(d->result(), QDialog::Rejected);
        });
        sim_.Edit([&](headend_sim::Simulator& s) { s.bus().At(uint8_t(unit + 1))->faults = {}; });
        EXPECT_EQ(before.Difference(CardImage::Of(unit, slot)), "");
    });
}

// A slot planned as unknown is read when the user answers Yes and its dialog
// opens; only the read went to the card, so the dialog knows no version yet.
TEST_F(CardCancelTest, AnUnknownCardReadOnDetailsOpensItsDialog) {
    currentUnit = 0;
    Window().ShowUnit();
    constexpr int kSlot = 3; // the analog card, which Read System does not identify
    Card(0, kSlot).cardType = 0;
    g_project.unitIdent[0].cards[kSlot] = {};
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Should be read out the card type?"), platform::IDYES, "Unknown card type!");
    QString version = QStringLiteral("not opened");
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog131"), [&](QDialog* d) {
        version = VersionText(d);
        d->reject();
    });
    Window().OnDetails(kSlot);
    modals.Verify();
    boxes.Verify();
    EXPECT_EQ(Card(0, kSlot).cardType, 0x42);
    EXPECT_EQ(version, "");
}

} // namespace
} // namespace unit_test
