// The twin decoder sheet, opened from the unit overview's rows and run
// against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

// One card of each input and output kind.
const char kDecoderCards[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0xD5 hw=1 sw=0x20\n"
                             "  card 2 type=0xE0 hw=1 sw=0x20\n"
                             "  program 1 name=\"Das Erste HD\" audio=deu:0x1402,mis:0x1403 subtitles=deu\n"
                             "  program 1 name=\"ZDF\" audio=deu:0x1202,eng:0x1203 subtitles=deu,eng\n"
                             "  program 1 radio name=\"Bayern 3\" audio=deu:0x0901\n"
                             "  card 3 type=0xD1 hw=1 sw=0x20\n"
                             "  card 4 type=0x5B hw=1 sw=0x20\n"
                             "  card 5 type=0xDE hw=1 sw=0x20\n"
                             "  card 6 type=0xDA hw=1 sw=0x10\n"
                             "  card 7 type=0xD8 hw=1 sw=0x20\n"
                             "  card 8 type=0xE6 hw=1 sw=0x20\n"
                             "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

template <typename W> W* On(QWidget* page, int number) {
    W* w = page->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << "control " << number;
    return w;
}

void Pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

class DecoderSheetTest : public UnitOverviewTest {
protected:
    explicit DecoderSheetTest(const char* description = kDecoderCards) : description_(description) {}
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(description_));
        PlanUnits(1, kUnitTypeQ8);
        allCardTypes = 1;
    }
    void TearDown() override {
        allCardTypes = 0;
        UnitOverviewTest::TearDown();
    }
    void PlanRow(int row, const char* type) {
        Choose(Window().RowControls(row).cardType, QStringLiteral("DVB-PAL ") + QLatin1String(type));
    }
    headend_sim::Card SimCard(int slot) {
        headend_sim::Card card;
        sim_.Edit([&](headend_sim::Simulator& s) { card = s.bus().UnitAt(1)->cards[size_t(slot)]; });
        return card;
    }
    // Opens the row's sheet; `inside` acts on it and must end it.
    void Open(int row, const std::function<void(Karte_DVB_PAL_Twin_Sheet&)>& inside) {
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog212"), [&](QDialog* d) {
            auto* sheet = qobject_cast<Karte_DVB_PAL_Twin_Sheet*>(d);
            ASSERT_NE(sheet, nullptr);
            inside(*sheet);
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the sheet stayed open";
                sheet->reject();
            }
        });
        QPushButton* details = Window().RowControls(row).details;
        ASSERT_TRUE(details->isEnabled());
        details->click();
        EXPECT_TRUE(modals.Done());
    }
    static void Close(Karte_DVB_PAL_Twin_Sheet& s) {
        s.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
    }

    const char* description_;
};

TEST_F(DecoderSheetTest, Calibrate) {
    PlanRow(0, "D5");
    Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        if (const QByteArray dir = qgetenv("TRIMVO_RENDER_DIR"); !dir.isEmpty())
            for (int i = 0; i < s.Tabs()->count(); ++i) {
                s.Tabs()->setCurrentIndex(i);
                s.grab().save(QStringLiteral("%1/dvbpal-D5-page%2.png").arg(QString::fromLocal8Bit(dir)).arg(i));
            }
        for (int i = 0; i < 60; ++i)
            printf("%d:%02X ", i, Card(0, 0).bytes()[i]);
        printf("\n");
        s.reject();
    });
}

} // namespace
} // namespace unit_test
