// The import grid, filled with what the demo head-end's cards receive,
// scrolls as the editor's grids do: the wheel moves its top row by whole rows
// and the two header rows stay in view.
#include "lcn_grid_view.h"
#include "lcn_import_fixture.h"

#include "link/card_section_codec.h"
#include "project/extended_sections.h"
#include "project/output_streams.h"
#include "project/project_file.h"
#include "tests/support/tree_clicks.h"

#include <QPushButton>
#include <QTest>

namespace {

class LcnImportOfTheDemo : public LcnImport {
protected:
    void SetUp() override {
        LcnImport::SetUp();
        bus::InstallCardSectionCodec();
    }
    void TearDown() override {
        project::SetExtendedSectionCodec(nullptr);
        LcnImport::TearDown();
    }
    // The demo head-end as the demo starts it, without its modem (the bus is
    // served straight away), and its project.
    void StartDemo() {
        QFile f(QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("modem")); });
        Start(lines.join(u'\n'));
        ASSERT_EQ(project::LoadProjectFile(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/demo/Demo.w16")), 1);
        // The network dialog, from which the editor and its import are opened, lists them.
        project::CollectOutputTransportStreams();
    }
};

TEST_F(LcnImportOfTheDemo, GridWheelKeepsTheHeaderRowsInView) {
    StartDemo();
    LCN_ImportDlg dialog;
    dialog.resize(900, 420);
    dialog.show();
    QCoreApplication::processEvents();
    auto* tree = dialog.findChild<CTreeCtrlColor*>(QStringLiteral("2293"));
    for (const LCN_ImportDlg::Transponder& t : dialog.Transponders())
        if (!t.notReadable) testing_support::ClickCheckBox(tree, t.item);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("3")), Qt::LeftButton);
    QCoreApplication::processEvents();

    const LcnGridView view{dialog.Grid(), 2, QStringLiteral("[dec]")};
    const int rows = view.grid->rowCount() - LCN_ImportDlg::kFirstRow;
    const int shownRows = (view.grid->viewport()->height() - view.HeaderHeight()) / view.grid->rowHeight(2);
    ASSERT_GE(rows, shownRows + 10) << "too few rows to scroll";
    view.ExpectWheelScrollsByWholeRows();
}

} // namespace
