#pragma once
// Driving a card dialog in a test: waiting for its timers, finding its
// numbered controls, choosing list entries, switching its pages, opening it
// from a unit overview row's Details button, picturing it, reading what the
// simulated card stored and comparing records. Header only: the binaries that
// use it link the simulator and the unit overview's fixture.
#include "cards/card_dialogs.h"
#include "platform/clock.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/dialog_controls.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/unit/unit_fixture.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/pty_simulator.h"
#include "tools/headend-sim/simulator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Lets the event loop (and the dialog's timers) run until `done` holds, at
// most `ms` milliseconds; whether it holds. A test process kept from running
// past the limit (a starved CI machine) still gets the timers and answers
// that are due by then before the wait gives up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return platform::PumpPendingEvents(done);
}

// The control numbered `number` on a page (a failure when there is none).
template <typename W> W* On(QWidget* page, int number) {
    W* w = page->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << "control " << number;
    return w;
}

// The numbered controls of an open dialog, as the dialog tests name them.
template <typename W> W* Control(QDialog* dialog, const char* id) {
    return Control<W>(*dialog, id);
}
inline void Click(QDialog* dialog, const char* id) {
    Click(*dialog, id);
}

// Chooses the entry of exactly `text` as a user does (a failure when the
// list has none).
inline void Pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << combo->objectName().toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Chooses entry `index` as a user does.
inline void Pick(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The entries of a list, in order.
inline QStringList ItemTexts(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The answer to the text-entry dialog: `text` typed and OK.
inline std::function<void(QDialog*)> TypedEntry(const QString& text) {
    return [text](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("1102"))->setText(text);
        d->accept();
    };
}
// The text-entry dialogs a click opens, answered with `texts` in order.
inline void ExpectTypedEntries(ModalDialogs& modals, const QStringList& texts) {
    for (const QString& text : texts)
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(text));
}

// Shows the sheet's page `page` as a click on its tab does.
template <typename Sheet> void ToPage(Sheet& sheet, QWidget* page) {
    sheet.Tabs()->setCurrentWidget(page);
}

// What becomes of a dialog the test's actions left open: a failure (a sheet
// test must end it), or closed with Escape (the dialog tests that stop where
// they have seen enough).
enum class LeftOpen { Fails, Closed };

// Clicks a row's Details button and expects the modal dialog `dialogName`
// of type `Dialog`; `inside` acts on it (with the modal driver, for the
// dialogs it opens in turn) and must end it: a dialog left open is a
// failure, and is closed.
template <typename Dialog>
void OpenFromDetails(QPushButton* details, const QString& dialogName,
                     const std::function<void(Dialog&, ModalDialogs&)>& inside,
                     LeftOpen leftOpen = LeftOpen::Fails) {
    ModalDialogs modals;
    modals.Expect(dialogName, [&](QDialog* d) {
        auto* dialog = qobject_cast<Dialog*>(d);
        ASSERT_NE(dialog, nullptr);
        inside(*dialog, modals);
        if (dialog->isVisible()) {
            if (leftOpen == LeftOpen::Fails) ADD_FAILURE() << "the sheet stayed open";
            dialog->reject();
        }
    });
    ASSERT_TRUE(details->isEnabled());
    details->click();
    EXPECT_TRUE(modals.Done());
}
template <typename Dialog>
void OpenFromDetails(QPushButton* details, const QString& dialogName,
                     const std::function<void(Dialog&)>& inside) {
    OpenFromDetails<Dialog>(
        details, dialogName,
        std::function<void(Dialog&, ModalDialogs&)>([&](Dialog& dialog, ModalDialogs&) { inside(dialog); }));
}

// What a Read card left in a card's records, taken while the dialog is open
// and put back once it is gone, so that a test compares what was read alone.
class ReadRecords {
public:
    // The current card's records as they stand.
    void Take() {
        unit_ = project::currentUnit;
        slot_ = project::currentSlot;
        card_ = std::make_unique<project::CardRecord>(project::Card(unit_, slot_));
        extended_ = std::make_unique<project::ExtendedCardRecord>(project::Extended(unit_, slot_));
    }
    void PutBack() const {
        ASSERT_TRUE(card_) << "nothing was read";
        project::Card(unit_, slot_) = *card_;
        project::Extended(unit_, slot_) = *extended_;
    }

private:
    int unit_ = 0, slot_ = 0;
    std::unique_ptr<project::CardRecord> card_;
    std::unique_ptr<project::ExtendedCardRecord> extended_;
};

// Ends a card sheet with its OK button (control 1).
inline void CloseWithOk(QDialog& sheet) {
    sheet.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
}

// Fires each running timer of `w` once, as their periods would.
inline void FireTimers(QWidget* w) {
    for (QTimer* t : w->findChildren<QTimer*>())
        if (t->isActive()) QMetaObject::invokeMethod(t, "timeout");
}

// The offsets where two byte ranges differ (the first ten).
inline std::string Differences(const void* now, const void* before, std::size_t size) {
    const auto* a = static_cast<const uint8_t*>(now);
    const auto* b = static_cast<const uint8_t*>(before);
    std::string list;
    int shown = 0;
    for (std::size_t i = 0; i < size && shown < 10; ++i)
        if (a[i] != b[i]) {
            list += " +" + std::to_string(i) + ":" + std::to_string(b[i]) + "->" + std::to_string(a[i]);
            ++shown;
        }
    return list;
}

// With TRIMVO_RENDER_DIR set, a picture of `w` as it stands (after the
// layouts its texts asked for) as <dir>/<name>.png.
inline void RenderPicture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Which visible numbered controls a layout check holds to their asked width.
enum class Wide { None, PushButtonsAndLists, ButtonsAndLists };

// Every visible numbered control of `window` lies inside it; with `named`
// every button, list and edit field carries an accessible name (a button
// may name itself by its text); the controls `wide` names are no narrower
// than they ask. A failure names `where`/<control>.
inline void ExpectControlsFit(QWidget* window, const std::string& where, bool named, Wide wide) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (QWidget* w : window->findChildren<QWidget*>(number)) {
        if (!w->isVisible()) continue;
        const std::string control = where + "/" + w->objectName().toStdString();
        EXPECT_TRUE(window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))) << control;
        const auto* button = qobject_cast<QAbstractButton*>(w);
        const bool list = qobject_cast<QComboBox*>(w);
        if (named && (button || list || qobject_cast<QLineEdit*>(w))) {
            EXPECT_TRUE(!w->accessibleName().isEmpty() || (button && !button->text().isEmpty())) << control;
        }
        const bool held = wide == Wide::ButtonsAndLists       ? button || list
                          : wide == Wide::PushButtonsAndLists ? qobject_cast<QPushButton*>(w) || list
                                                              : false;
        if (held) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << control;
        }
    }
}

// The texts of a sheet's tabs, in order.
inline QStringList TabTexts(const QTabWidget* tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// With TRIMVO_RENDER_DIR set, each page of the sheet shown in turn and
// pictured as <dir>/<name>-page<i>.png.
template <typename Sheet> void RenderPages(Sheet& sheet, const QString& name) {
    if (qEnvironmentVariableIsEmpty("TRIMVO_RENDER_DIR")) return;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) {
        sheet.Tabs()->setCurrentIndex(i);
        RenderPicture(&sheet, QStringLiteral("%1-page%2").arg(name).arg(i));
    }
}

// The simulated card in `slot` of unit 1, as the simulator holds it now.
inline headend_sim::Card SimulatedCard(headend_sim::PtySimulator& sim, int slot) {
    headend_sim::Card card;
    sim.Edit([&](headend_sim::Simulator& s) { card = s.bus().UnitAt(1)->cards[size_t(slot)]; });
    return card;
}

// The 28 parameter bytes the simulated card in `slot` of unit 1 stored.
inline std::array<uint8_t, 28> StoredParameters(headend_sim::PtySimulator& sim, int slot) {
    std::array<uint8_t, 28> p{};
    sim.Edit([&](headend_sim::Simulator& s) { p = s.bus().UnitAt(1)->cards[size_t(slot)].parameters; });
    return p;
}

// The items of a card's parameter message (its head skipped): tag, value.
inline std::vector<std::pair<int, QByteArray>> MessageItems(const QByteArray& message) {
    std::vector<std::pair<int, QByteArray>> items;
    int pos = 4;
    while (pos + 2 <= message.size()) {
        const int tag = uint8_t(message[pos++]);
        int length = uint8_t(message[pos++]);
        if (length & 0x80) {
            const int k = length & 0x7F;
            length = 0;
            for (int i = 0; i < k; ++i)
                length = length << 8 | uint8_t(message[pos++]);
        }
        items.emplace_back(tag, message.mid(pos, length));
        pos += length;
    }
    return items;
}

// The value of the message's item `tag` whose first two bytes are `first`
// and `second` (an output and an input), "(missing)" without one.
inline QByteArray MessageItem(const QByteArray& message, int tag, int first, int second) {
    for (const auto& [t, value] : MessageItems(message))
        if (t == tag && value.size() >= 2 && value[0] == char(first) && value[1] == char(second))
            return value;
    return "(missing)";
}

// Ticks or unticks an item of an online routing page's tree as a click
// does, and lets the page's timer apply it.
template <typename Page> void Tick(Page* page, QTreeWidgetItem* item, bool on) {
    ASSERT_NE(item, nullptr);
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    EXPECT_TRUE(WaitFor([&] { return !page->Raised(Page::kApplyTicks); }));
}

// The first item of a tree whose text starts with `start`.
inline QTreeWidgetItem* ItemWithText(QTreeWidget* tree, const QString& start) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(start)) return *it;
    return nullptr;
}

// A run of record bytes [from, to) that two records must share, named for
// the failure message.
struct ByteArea {
    int from, to;
    const char* what;
};
inline void ExpectSameAreas(const uint8_t* read, const uint8_t* programmed,
                            std::initializer_list<ByteArea> areas) {
    for (const ByteArea& a : areas)
        for (int i = a.from; i < a.to; ++i)
            EXPECT_EQ(read[i], programmed[i]) << a.what << " +" << i;
}

// Each card of the first `units` units that has a dialog, its unit shown in
// the overview first: each(unit, slot, dialogClass), traced by the card.
template <typename F> void ForEveryCardDialog(Q_SystemDlg& overview, int units, F&& each) {
    for (int unit = 0; unit < units; ++unit) {
        project::currentUnit = unit;
        overview.ShowUnit();
        for (int slot = 0; slot < project::kSlotsPerUnit; ++slot) {
            const uint8_t type = project::Card(unit, slot).cardType;
            const CardDialogClass* dialogClass = FindCardDialogClass(type);
            if (type < 2 || !dialogClass) continue;
            SCOPED_TRACE(QStringLiteral("bus address %1 slot %2 type %3 %4")
                             .arg(project::Header().busAddress[unit])
                             .arg(slot + 1)
                             .arg(type, 2, 16)
                             .arg(QLatin1String(dialogClass->name))
                             .toStdString());
            each(unit, slot, *dialogClass);
        }
    }
}

// A card sheet's test: one base unit of `unitType` planned against the
// simulated head-end `cards`, every card type offered, and the rows' Details
// button opening the dialog `Sheet` named `dialogName`.
template <typename Sheet> class CardSheetTest : public unit_test::UnitOverviewTest {
protected:
    CardSheetTest(const char* cards, const char* dialogName, uint8_t unitType = project::kUnitTypeQ8,
                  LeftOpen leftOpen = LeftOpen::Fails)
        : cards_(cards), dialogName_(QString::fromLatin1(dialogName)), unitType_(unitType),
          leftOpen_(leftOpen) {}
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(HeadEnd());
        PlanUnits(1, unitType_);
        project::allCardTypes = 1;
    }
    void TearDown() override {
        project::allCardTypes = 0;
        UnitOverviewTest::TearDown();
    }
    // The simulated head-end the unit is planned against.
    virtual QString HeadEnd() const { return QString::fromLatin1(cards_); }

    // Opens the row's sheet; `inside` acts on it and must end it. Meanwhile
    // Modals() is the script of the dialogs the sheet opens in turn.
    void Open(int row, const std::function<void(Sheet&, ModalDialogs&)>& inside) {
        OpenFromDetails<Sheet>(Window().RowControls(row).details, dialogName_,
                               std::function<void(Sheet&, ModalDialogs&)>([&](Sheet& s, ModalDialogs& m) {
                                   modals_ = &m;
                                   inside(s, m);
                               }),
                               leftOpen_);
        modals_ = nullptr;
    }
    void Open(int row, const std::function<void(Sheet&)>& inside) {
        Open(row, std::function<void(Sheet&, ModalDialogs&)>([&](Sheet& s, ModalDialogs&) { inside(s); }));
    }
    // The row's type chosen as a user does it, then the sheet opened.
    void Open(int row, const QString& type, const std::function<void(Sheet&)>& inside) {
        Choose(Window().RowControls(row).cardType, type);
        Open(row, inside);
    }
    void Open(int row, const QString& type, const std::function<void(Sheet&, ModalDialogs&)>& inside) {
        Choose(Window().RowControls(row).cardType, type);
        Open(row, inside);
    }
    ModalDialogs& Modals() { return *modals_; }
    static void Close(QDialog& d) { CloseWithOk(d); }
    // The row's sheet opened, `edit` done, Program card clicked and the
    // sheet closed with OK.
    void ProgramAndClose(int row, const std::function<void(Sheet&)>& edit) {
        Open(row, [&](Sheet& s) {
            edit(s);
            s.ProgramButton()->click();
            Close(s);
        });
    }
    // Details on a row whose record was emptied: the question whether to
    // read the card's type is answered Yes, then Read card fills the record
    // and Escape leaves the sheet; the records stay as the read left them.
    void ReadIntoEmptyRecord(int row) {
        Window().ShowUnit();
        ScriptedMessageBoxes boxes;
        boxes.Expect("Should be read out the card type?", platform::IDYES, "Unknown card type!");
        ReadRecords read;
        Open(row, [&](Sheet& s) {
            s.ReadButton()->click();
            read.Take();
            s.reject();
        });
        boxes.Verify();
        read.PutBack();
    }
    // The row's card type chosen, and its first output channel two channels
    // apart from the previous row's, so that no row blocks another.
    void PlanRowApart(int row, const QString& type) {
        const auto& r = Window().RowControls(row);
        Choose(r.cardType, type);
        const int index = r.rfA->findText(QStringLiteral("K %1 /").arg(21 + 2 * row), Qt::MatchStartsWith);
        r.rfA->setCurrentIndex(index >= 0 ? index : 4 * row + 1);
        Q_EMIT r.rfA->activated(r.rfA->currentIndex());
    }
    std::array<uint8_t, 28> Stored(int slot) { return StoredParameters(sim_, slot); }
    headend_sim::Card SimCard(int slot) { return SimulatedCard(sim_, slot); }
    // The parameter-stream side of the simulated card in `slot`, itself.
    headend_sim::TlvCard& SimulatedTlv(int slot) {
        headend_sim::TlvCard* card = nullptr;
        sim_.Edit(
            [&](headend_sim::Simulator& s) { card = s.bus().UnitAt(1)->cards[size_t(slot)].tlv.get(); });
        return *card;
    }
    // The parameter item that card keeps under [tag][number].
    QByteArray TlvItem(int slot, int tag, int number) {
        QByteArray value;
        sim_.Edit([&](headend_sim::Simulator& s) {
            value = s.bus().UnitAt(1)->cards[size_t(slot)].tlv->items.value(QByteArray(1, char(tag)) +
                                                                            char(number));
        });
        return value;
    }

    const char* cards_;
    QString dialogName_;
    uint8_t unitType_;
    LeftOpen leftOpen_;
    ModalDialogs* modals_ = nullptr;
};

} // namespace testing_support
