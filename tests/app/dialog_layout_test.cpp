// Every dialog of these files lays out its numbered controls inside the
// window, with room, and names them for assistive technology. With
// TRIMVO_RENDER_DIR set, the dialogs are also saved there as pictures.
#include "app/kartenarchivauswahl_dlg.h"
#include "app/kartenauswahl_dlg.h"
#include "app/kartenfunktionen_dlg.h"
#include "app/passworteingabe_dlg.h"
#include "app/passwortschutz_kxp_dlg.h"
#include "app/projektdaten_dlg.h"
#include "app/seri_portdlg.h"
#include "app/texteingabe_dlg.h"

#include "app/project/card_catalogue.h"
#include "app/project/project_record.h"
#include "app/project/project_state.h"
#include "tests/app/qt_app_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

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
    return dialogs;
}

TEST(DialogLayoutTest, NumberedControlsFitAndAreNamed) {
    testing_support::EnsureQApplication();
    project::ResetProject();
    project::ResetCardCatalogue();
    project::SortCardCatalogue();
    const QString renderDir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    const QRegularExpression number("^[0-9]+$");
    for (auto& dlg : AllDialogs()) {
        dlg->show();
        const QRect inside = dlg->rect();
        const auto widgets = dlg->findChildren<QWidget*>(number);
        EXPECT_FALSE(widgets.isEmpty()) << dlg->objectName().toStdString();
        for (QWidget* w : widgets) {
            if (!w->isVisible()) continue;
            const QRect r(w->mapTo(dlg.get(), QPoint(0, 0)), w->size());
            const std::string where = dlg->objectName().toStdString() + "/" + w->objectName().toStdString();
            EXPECT_TRUE(inside.contains(r)) << where;
            EXPECT_GE(r.height(), w->minimumSizeHint().height()) << where;
            const bool named =
                !w->accessibleName().isEmpty() ||
                (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractButton*>(w)->text().isEmpty());
            const bool needsName = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                   qobject_cast<QLineEdit*>(w) || w->objectName() == "1726";
            if (needsName) EXPECT_TRUE(named) << where;
        }
        if (!renderDir.isEmpty()) dlg->grab().save(renderDir + "/" + dlg->objectName() + ".png");
    }
    project::ResetCardCatalogue();
}

} // namespace
