// Every page a person uses: each numbered control that takes input is named
// for screen readers and lies inside its page. With TRIMVO_RENDER_DIR set the
// pages and the CAT dialog are also saved there as pictures.
#include "tests/cards/routing/router_plan_fixture.h"

#include "cards/routing/karte_router_kxp_config_page.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <cstring>

namespace router_test {
namespace {

void CheckNamed(QWidget* page, const std::string& where) {
    testing_support::ExpectControlsFit(page, where, true, testing_support::Wide::None);
}

void Save(QWidget* w, const QString& name) {
    testing_support::RenderPicture(w, name);
}

class RouterPicturesTest : public RouterPlanTest {};

TEST_F(RouterPicturesTest, PagesAreNamedAndFit) {
    // All four inputs are switched on, and the records are filled before Sheet(0) creates the
    // pages, so whatever a page reads on creation is already there.
    EnableInputs(0xF);
    std::strcpy(CardRec().programNameA, "Das Erste");
    std::strcpy(CardRec().outputChannel, "K 21");
    CardRec().outputFrequencyA[0] = 0x40;
    CardRec().outputFrequencyA[1] = 0x47;
    // The count has to cover the entries written below it: two services here, and one PID in the
    // block after.
    routing::ServiceBlock(Ext(), 0, 0).count = 2;
    routing::ServiceBlock(Ext(), 0, 0).services[0].serviceId = 0x6D66;
    routing::ServiceBlock(Ext(), 0, 0).services[1].serviceId = 0x6D67;
    routing::PidBlock(Ext(), 0, 0).count = 1;
    routing::PidBlock(Ext(), 0, 0).pids[0] = 0x0100;
    PlanSheet& sheet = Sheet(0);
    sheet.resize(1000, 640);
    // In page order, because the index p selects both the page and its name.
    const char* names[] = {"router-hardware", "router-inputs", "router-outputs", "router-gvl-configuration",
                           "router-offline-routing"};
    for (int p = 0; p < 5; ++p) {
        sheet.SetActivePage(p);
        Save(&sheet, QString::fromLatin1(names[p]));
        CheckNamed(sheet.Page(p), names[p]);
    }
    sheet.SetActivePage(3);
    auto* a = sheet.config->ConfigPage(0);
    a->siBuffering->click();
    a->siProcessing->click();
    a->eitBuffering->click();
    a->catEnabled->click();
    // Called by hand, these two make the page go through being left and entered again without a
    // change of tab, so the picture shows the state after that round trip.
    sheet.config->OnKillActive();
    sheet.config->OnSetActive();
    Save(&sheet, QStringLiteral("router-gvl-configuration-buffered"));
    CheckNamed(a, "router-gvl-configuration-buffered");

    // Global processing with one ASI output: the mode shows, output D's port goes.
    sheet.SetActivePage(0);
    sheet.hardware->globalOther->click();
    Save(&sheet, QStringLiteral("router-hardware-global"));
    CheckNamed(sheet.hardware, "router-hardware-global");
    // Qt reports a widget as visible only while all its parents are. The mode being visible shows
    // that the page is up, so portD is hidden by the choice made and not by an inactive page.
    EXPECT_TRUE(sheet.hardware->mode->isVisible());
    EXPECT_FALSE(sheet.hardware->portD->isVisible());

    testing_support::ModalDialogs modals;
    // The handler is registered before OpenCatDialog because it has to run while the dialog is
    // open. Its reject() closes the dialog so that the call can return.
    modals.Expect(QStringLiteral("dialog249"), [](QDialog* d) {
        Save(d, QStringLiteral("router-cat-configuration"));
        CheckNamed(d, "dialog249");
        d->reject();
    });
    OpenCatDialog(&sheet, 0);
    modals.Verify();
}

} // namespace
} // namespace router_test
