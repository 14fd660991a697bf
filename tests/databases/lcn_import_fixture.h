/*
 * Tests built on this fixture link a pseudo-terminal simulator to COM1 through Start, add
 * transponders with Stream and then create dlg_. Row and Index read the dialog's results back and
 * dereference dlg_, so it must exist by then.
 */
#pragma once
// The LCN import against simulated cards: the project's transponders, the
// simulator on COM1 and device waits scaled down.
#include "databases/lcn_import_dlg.h"
#include "databases_fixture.h"

#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QTableWidget>
#include <cstring>
#include <memory>

class LcnImport : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        project::ResetProject();
        std::strcpy(project::interfaceName, "COM1");
        project::interfaceChecked = 0;
        bus::CloseSerialPort();
        platform::SetWaitScale(0.01);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        project::ResetProject();
        DatabasesTest::TearDown();
    }
    void Start(const QString& description) {
        ASSERT_TRUE(sim_.Start(description)) << sim_.Error().toStdString();
        // QFile::link does not overwrite, so a link left by an earlier Start has to go first.
        QFile::remove(PathOf("COM1"));
        QFile::link(sim_.SlavePath(), PathOf("COM1"));
    }
    // One transponder of the project's output stream list.
    static void Stream(const char* name, uint8_t address, uint8_t code, uint8_t type) {
        project::OutputStreamEntry& e =
            project::g_project.outputStreams[project::g_project.outputStreamCount++];
        // Fields not set below stay zero.
        std::memset(&e, 0, sizeof e);
        std::strncpy(e.name, name, 20);
        e.busAddress = address;
        e.outputId = code;
        e.cardType = type;
    }
    // Counts from the first data row: Row(0) reads grid row kFirstRow. The third text is the
    // service ID in decimal, 0x101 as "257".
    QStringList Row(int row) const {
        QStringList texts;
        for (int c = 0; c < 5; ++c)
            texts << dlg_->Grid()->item(LCN_ImportDlg::kFirstRow + row, c)->text();
        return texts;
    }
    // Gives the first match in the dialog's own order, not that of the Stream calls, or -1 if
    // none.
    int Index(const char* name) const {
        for (size_t k = 0; k < dlg_->Transponders().size(); ++k)
            if (std::strcmp(dlg_->Transponders()[k].name, name) == 0) return int(k);
        return -1;
    }

    headend_sim::PtySimulator sim_;
    // Destroyed before sim_, but only after TearDown has run.
    std::unique_ptr<LCN_ImportDlg> dlg_;
};
