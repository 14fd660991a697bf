// Every dialog of these files lays out its numbered controls inside the
// window, gives every text room, and names the controls for assistive
// technology. With TRIMVO_RENDER_DIR set, the dialogs are also saved there as
// pictures.
#include "app/kartenarchivauswahl_dlg.h"
#include "app/kartenauswahl_dlg.h"
#include "app/kartenfunktionen_dlg.h"
#include "app/passwortschutz_kxp_dlg.h"
#include "app/projektdaten_dlg.h"
#include "app/seri_portdlg.h"
#include "cards/digital/karte_d_dlg.h"
#include "widgets/passworteingabe_dlg.h"
#include "widgets/texteingabe_dlg.h"

#include "project/card_catalogue.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/qt_app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Builds a new set of dialogs on each call, and the returned vector owns them. The test calls it
// once per font, after that font is set, so no dialog carries sizes over from the pass before; the
// set is destroyed when that pass's loop ends.
std::vector<std::unique_ptr<QDialog>> AllDialogs() {
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.emplace_back(new ProjektdatenDlg);
    dialogs.emplace_back(new KartenauswahlDlg);
    dialogs.emplace_back(new KartenArchivauswahlDlg);
    dialogs.emplace_back(new KartenfunktionenDlg);
    dialogs.emplace_back(new PassworteingabeDlg);
    dialogs.emplace_back(new PasswortschutzKXPDlg);
    dialogs.emplace_back(new Seri_Portdlg);
    dialogs.emplace_back(new TexteingabeDlg(15));
    dialogs.emplace_back(new Karte_D_Dlg);
    return dialogs;
}

// Controls whose text the user must read in full.
bool ShowsText(const QWidget* w) {
    // qobject_cast gives null for a widget of another class, so one match is enough. Line edits
    // are not in the list: they scroll their content, so their width need not follow it.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// At the default font and at one two points larger, as a user may have it.
TEST(DialogLayoutTest, ControlsFitTheirTextsAndAreNamed) {
    testing_support::EnsureQApplication();
    // Project and catalogue are shared by the whole test program; they are reset before the first
    // dialog is built, so that what earlier tests left cannot change the outcome.
    project::ResetProject();
    project::ResetCardCatalogue();
    project::SortCardCatalogue();
    const QString renderDir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    // Both anchors matter: an object named "1726" matches, while Qt's own inner children, with
    // names like "qt_spinbox_lineedit", do not.
    const QRegularExpression number("^[0-9]+$");
    const QFont defaultFont = QApplication::font();
    QFont larger = defaultFont;
    larger.setPointSizeF(defaultFont.pointSizeF() + 2);
    for (const QFont& font : {defaultFont, larger}) {
        // Must come before AllDialogs() in the loop below, so that the dialogs are built and laid
        // out with this font.
        QApplication::setFont(font);
        const std::string fontName = QString::number(font.pointSizeF()).toStdString() + "pt";
        for (auto& dlg : AllDialogs()) {
            // Showing comes before measuring: it activates the layout, and a child's isVisible()
            // stays false until its dialog is shown.
            dlg->show();
            const QRect inside = dlg->rect();
            const auto widgets = dlg->findChildren<QWidget*>(number);
            EXPECT_FALSE(widgets.isEmpty()) << dlg->objectName().toStdString();
            for (QWidget* w : widgets) {
                if (!w->isVisible()) continue;
                // A control may sit inside a nested container, where its own position counts from
                // that parent. mapTo brings it into the dialog's coordinates, the ones dlg->rect()
                // uses.
                const QRect r(w->mapTo(dlg.get(), QPoint(0, 0)), w->size());
                const std::string where =
                    fontName + " " + dlg->objectName().toStdString() + "/" + w->objectName().toStdString();
                EXPECT_TRUE(inside.contains(r)) << where;
                EXPECT_GE(r.height(), w->minimumSizeHint().height()) << where;
                // A button's own text serves as its name, so a button needs an accessible name
                // only when its text is empty. The other controls need one in any case.
                const bool named =
                    !w->accessibleName().isEmpty() || (qobject_cast<QAbstractButton*>(w) &&
                                                       !qobject_cast<QAbstractButton*>(w)->text().isEmpty());
                const bool needsName = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                       qobject_cast<QLineEdit*>(w) || w->objectName() == "1726";
                if (needsName) {
                    EXPECT_TRUE(named) << where;
                }
            }
            // Labels, buttons and lists are as wide as their texts ask.
            for (QWidget* w : dlg->findChildren<QWidget*>()) {
                if (!w->isVisible() || !ShowsText(w)) continue;
                const auto* label = qobject_cast<const QLabel*>(w);
                // A wrapping label can be narrower than its size hint by breaking into more lines,
                // so its width proves nothing.
                if (label && label->wordWrap()) continue;
                const std::string where = fontName + " " + dlg->objectName().toStdString() + "/" +
                                          w->objectName().toStdString() + " " +
                                          w->accessibleName().toStdString();
                EXPECT_GE(w->width(), w->sizeHint().width()) << where;
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << where;
            }
            if (!renderDir.isEmpty())
                dlg->grab().save(renderDir + "/" + dlg->objectName() + "-" +
                                 QString::fromStdString(fontName) + ".png");
        }
    }
    // The font belongs to the application, not to the dialogs, and would otherwise stay enlarged
    // for the tests that follow.
    QApplication::setFont(defaultFont);
    project::ResetCardCatalogue();
}

} // namespace
