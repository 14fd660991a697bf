// The dec/hex button of every card dialog of the demo project that has one:
// it changes how identifiers are shown, never what is stored. Every page of
// the sheet (and every output tab) is shown first, so that each keeps its
// texts in the base it was shown in; then the button is pressed on the first
// page that has one and the sheet is closed. The card's records must be byte
// for byte what a plain Close leaves, also when the dialog opened in the
// other base or when leaving an SI page with manual insertion switched to
// hexadecimal while the input page showed decimal; a TS-ID typed before the
// button keeps its value.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <memory>
#include <set>

using namespace project;

namespace unit_test {
namespace {

using testing_support::WaitFor;

// A dec/hex button shows the base in its first line.
bool IsBaseButton(const QPushButton* b) {
    static const QStringList captions = {"dec.", "dez.", "hex.", "dec", "hex"};
    return b->isVisible() && b->isEnabled() && captions.contains(b->text().section(u'\n', 0, 0));
}

QPushButton* BaseButtonOn(QWidget* page) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (IsBaseButton(b)) return b;
    return nullptr;
}

// The TS-ID edit of the first identifier row next to the button.
QLineEdit* TypedIdEdit(QWidget* page) {
    for (const char* number : {"1300", "2322", "2388"})
        for (QLineEdit* e : page->findChildren<QLineEdit*>(QLatin1String(number)))
            if (e->isVisible() && e->isEnabled()) return e;
    return nullptr;
}

// Shows every page of the sheet and every tab of the tab hosts inside it.
void ShowEveryPage(QDialog* d) {
    auto* sheet = d->findChild<QTabWidget*>(QStringLiteral("sheet"));
    if (!sheet) return;
    for (int i = 0; i < sheet->count(); ++i) {
        sheet->setCurrentIndex(i);
        for (QTabWidget* inner : sheet->currentWidget()->findChildren<QTabWidget*>())
            for (int k = 0; k < inner->count(); ++k)
                inner->setCurrentIndex(k);
    }
}

// The first page (the dialog itself without a sheet) with a dec/hex button,
// shown.
QWidget* ToBasePage(QDialog* d) {
    auto* sheet = d->findChild<QTabWidget*>(QStringLiteral("sheet"));
    if (!sheet) return BaseButtonOn(d) ? d : nullptr;
    for (int i = 0; i < sheet->count(); ++i) {
        sheet->setCurrentIndex(i);
        if (BaseButtonOn(sheet->currentWidget())) return sheet->currentWidget();
    }
    return nullptr;
}

struct Records {
    CardRecord card;
    std::unique_ptr<ExtendedCardRecord> extended;

    static Records Of(int unit, int slot) {
        return {Card(unit, slot), std::make_unique<ExtendedCardRecord>(Extended(unit, slot))};
    }
    std::string Differences(const Records& before) const {
        return "card record:" + testing_support::Differences(card.bytes(), before.card.bytes(), sizeof card) +
               " extended record:" +
               testing_support::Differences(extended.get(), before.extended.get(),
                                            sizeof(ExtendedCardRecord));
    }
    bool operator==(const Records& other) const {
        return std::memcmp(card.bytes(), other.card.bytes(), sizeof card) == 0 &&
               std::memcmp(extended.get(), other.extended.get(), sizeof(ExtendedCardRecord)) == 0;
    }
};

class IdBaseToggleTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        keptBase_ = idFormatHex;
        idFormatHex = 0;
    }
    void TearDown() override {
        idFormatHex = keptBase_;
        DemoHeadEndTest::TearDown();
    }
    // Opens the card from its row's Details button, shows every page, lets
    // `inside` (when given) act on the page with the dec/hex button and
    // leaves with Close (or Cancel). Whatever the dialog asks on the way is answered as by
    // default.
    void Open(int slot, const CardDialogClass& dialogClass, const std::function<void(QWidget* page)>& inside,
              bool close = true) {
        const platform::MessageBoxHandler previous =
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
                return platform::DefaultAnswer(request.flags);
            });
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog%1").arg(dialogClass.templateId), [&](QDialog* d) {
            WaitFor([] { return false; }, 100); // timer 106 and the output tabs' ticks
            ShowEveryPage(d);
            if (inside) {
                QWidget* page = ToBasePage(d);
                if (page) inside(page);
            }
            if (close) testing_support::CloseWithOk(*d);
            if (d->isVisible()) {
                if (close) ADD_FAILURE() << "the dialog stayed open";
                d->reject();
            }
        });
        Window().OnDetails(slot);
        modals.Verify();
        platform::SetMessageBoxHandler(previous);
    }
    int keptBase_ = 0;
};

TEST_F(IdBaseToggleTest, TheButtonNeverChangesAStoredIdentifier) {
    std::set<int> toggled;
    testing_support::ForEveryCardDialog(
        Window(), Header().unitCount, [&](int unit, int slot, const CardDialogClass& dialogClass) {
            bool hasButton = false;
            Open(
                slot, dialogClass, [&](QWidget*) { hasButton = true; }, false);
            if (!hasButton) return;
            toggled.insert(Card(unit, slot).cardType);
            // Opened in decimal and closed from the last page.
            idFormatHex = 0;
            Open(slot, dialogClass, nullptr);
            const Records plain = Records::Of(unit, slot);

            struct Run {
                const char* what;
                int base; // when the dialog opens
                bool press;
                bool showAgain = false; // every page shown again after the button
            };
            for (const Run& run :
                 {Run{"opened in hexadecimal", 1, false}, Run{"decimal to hexadecimal", 0, true},
                  Run{"hexadecimal to decimal", 1, true},
                  // Leaving an SI page with manual insertion
                  // turns hexadecimal on again behind the
                  // input page's back.
                  Run{"hexadecimal to decimal, every page again", 1, true, true}}) {
                SCOPED_TRACE(run.what);
                idFormatHex = run.base;
                const auto press = [&](QWidget* page) {
                    const int base = idFormatHex;
                    BaseButtonOn(page)->click();
                    const bool changed = WaitFor([&] { return idFormatHex != base; });
                    if (base == 0) {
                        EXPECT_TRUE(changed);
                    }
                    if (run.showAgain) ShowEveryPage(qobject_cast<QDialog*>(page->window()));
                };
                Open(slot, dialogClass, run.press ? std::function<void(QWidget*)>(press) : nullptr);
                const Records after = Records::Of(unit, slot);
                EXPECT_TRUE(after == plain) << after.Differences(plain);
            }

            // A TS-ID typed before the button keeps its value (0x0800), shown
            // in the other base.
            idFormatHex = 0;
            Open(
                slot, dialogClass,
                [&](QWidget* page) {
                    QLineEdit* edit = TypedIdEdit(page);
                    if (!edit) return;
                    const bool hex = idFormatHex;
                    const QString text = hex ? QStringLiteral("0800") : QStringLiteral("2048");
                    edit->setText(text);
                    BaseButtonOn(page)->click();
                    ASSERT_TRUE(WaitFor([&] { return edit->text() != text; }));
                    EXPECT_EQ(edit->text().toUInt(nullptr, hex ? 10 : 16), 0x0800u)
                        << edit->text().toStdString();
                },
                false);
            idFormatHex = 0;
        });
    // The router, two-output router, service filter, four-input service
    // filter, twin QAM and A/V QAM dialogs were among them.
    for (const int type : {0xF8, 0xC1, 0xC4, 0x96, 0x90, 0x6E})
        EXPECT_TRUE(toggled.count(type)) << "no dec/hex button pressed for type " << std::hex << type;
}

} // namespace
} // namespace unit_test
