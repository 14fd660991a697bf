// Every dialog and page of the analog and FM family, filled from simulated
// cards: the numbered controls lie inside their window and are named, and
// with TRIMVO_RENDER_DIR set each is saved there as a picture.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_sheet.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

using namespace project;

namespace unit_test {
namespace {

// Card n is row n - 1 of the test below, and the last two digits of each label there repeat the
// type: card 1 with type 0x42 is row 0, "Analog 42". Reordering the cards means changing those
// calls too.
const char kCards[] = "unit 1 model=0x6001\n"
                      "  card 1 type=0x42 hw=0x10 sw=0x22 sound=5.50,5.742\n"
                      "  card 2 type=0x4D hw=1 sw=0x31 status=0,0\n"
                      "  card 3 type=0x50 hw=1 sw=0x21 sound=6.50,6.258\n"
                      "  card 4 type=0x58 hw=0x40 sw=0x12\n"
                      "  card 5 type=0x51 hw=0x40 sw=0x15 sound=7.02,7.20 fmout=89.10,101.30\n";

void CheckAndSave(QDialog* d, const QString& name) {
    testing_support::ExpectControlsFit(d, name.toStdString(), true, testing_support::Wide::ButtonsAndLists);
    testing_support::RenderPicture(d, name);
}

class AnalogPicturesTest : public testing_support::CardSheetTest<CardDialogBase> {
protected:
    AnalogPicturesTest() : CardSheetTest(kCards, "", kUnitTypeQ5) {}
    // Opens the row's dialog, reads the card and pictures every page.
    void Picture(int row, const QString& type, const QString& dialog, const QString& name) {
        // The rows open different dialogs, so the expected name is set anew before each Open.
        dialogName_ = dialog;
        Open(row, type, [&](CardDialogBase& d) {
            // Reading comes first, so that the pictures show the simulated card's values.
            d.ReadButton()->click();
            // A sheet is checked page by page, each page brought to the front first; its index 0
            // becomes "-page1" in the name. A dialog without pages is checked once under the plain
            // name.
            if (auto* sheet = qobject_cast<cards::CardSheet*>(&d)) {
                for (int p = 0; p < sheet->PageCount(); ++p) {
                    sheet->Tabs()->setCurrentIndex(p);
                    CheckAndSave(&d, name + QStringLiteral("-page%1").arg(p + 1));
                }
            } else {
                CheckAndSave(&d, name);
            }
            // Ends the modal dialog, so that Open can return and the next row can be opened.
            d.reject();
        });
    }
};

TEST_F(AnalogPicturesTest, EveryDialogAndPage) {
    Picture(0, QStringLiteral("Analog 42"), QStringLiteral("dialog131"), QStringLiteral("analog-card"));
    Picture(1, QStringLiteral("Analog 4D"), QStringLiteral("dialog131"), QStringLiteral("analog-card-4d"));
    Picture(2, QStringLiteral("A-Twin 50"), QStringLiteral("dialog168"), QStringLiteral("analog-twin"));
    Picture(3, QStringLiteral("A-Twin 58"), QStringLiteral("dialog168"), QStringLiteral("analog-twin-58"));
    Picture(4, QStringLiteral("ADR-Twin 51"), QStringLiteral("dialog173"), QStringLiteral("fm-twin"));

    testing_support::ModalDialogs modals;
    // The same dialog in two forms, opened directly instead of from a row: type 0x51 with the flag
    // at 1 gives "rds-channel", type 0x80 with the flag at 0 gives "rds-output". Slot 4 is card 5
    // of the list, and its type is overwritten in the project record only.
    for (const uint8_t type : {uint8_t(0x51), uint8_t(0x80)}) {
        currentUnit = 0;
        currentSlot = 4;
        Card(0, 4).cardType = type;
        RDS_InfomationenDlg dialog;
        dialog.programmingFlag = type == 0x51 ? 1 : 0;
        dialog.outputIndex = 2;
        // Queued before DoModal, which blocks until the handler presses the button. Capturing the
        // loop's `type` by reference works because the handler runs within the same pass.
        modals.Expect(QStringLiteral("dialog197"), [&](QDialog* d) {
            CheckAndSave(d, type == 0x51 ? QStringLiteral("rds-channel") : QStringLiteral("rds-output"));
            d->findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
        });
        dialog.DoModal();
    }
    EXPECT_TRUE(modals.Done());
}

} // namespace
} // namespace unit_test
