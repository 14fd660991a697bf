#pragma once
// A networked bus controller on loopback TCP with a simulated bus behind it,
// the project set up to reach it and a login dialog that types the password.
// Everything it changes is put back when it goes. Header only: the binaries
// that use it link the link layer and the simulator.
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tools/headend-sim/controller_session.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/simulator.h"

#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

class Zl4Session {
public:
    explicit Zl4Session(const QString& description = QStringLiteral("controller type=0x1004\n")) {
        // No desktop key store in tests: nothing is remembered.
        previousStore_ = platform::SetKeyStoreBackend({[](const QString&, QString*) { return false; },
                                                       [](const QString&, const QString&) { return false; },
                                                       [](const QString&) { return false; }});
        QString error;
        auto parsed = headend_sim::ParseDescription(description, &error);
        EXPECT_TRUE(parsed) << error.toStdString();
        if (parsed) sim_ = std::make_unique<headend_sim::Simulator>(std::move(*parsed));
        server_ = std::make_unique<headend_sim::ControllerServer>(sim_ ? &sim_->bus() : nullptr);
        server_->accounts.insert(QStringLiteral("installer"), QStringLiteral("secret7"));
        EXPECT_TRUE(server_->Listen());
        bus::controllerPort = server_->Port();
        bus::InstallTcpTransport();

        project::ProjectHeader& h = project::Header();
        h.busControllerPresent = 1;
        h.controlByTcpIp = 1;
        project::BusController().controllerType = 3;
        platform::SetFieldText(h.controllerIp, "127.0.0.1");
        platform::SetFieldText(h.controllerUser, "installer");
        bus::LoginDialogMembers() = {};
        bus::SetLoginDialog([](bus::LoginMembers& m) {
            m.password = QStringLiteral("secret7");
            return true;
        });
        bus::controllerProjectId = 0;
        bus::sessionCloseRequest = 0;
        project::projectIdCheckArmed = 0;
    }
    ~Zl4Session() {
        bus::CloseSession();
        bus::SetLoginDialog(nullptr);
        bus::SetTcpTransport(nullptr);
        bus::controllerPort = 2001;
        bus::sessionCloseRequest = 0;
        server_.reset();
        sim_.reset();
        platform::SetKeyStoreBackend(previousStore_);
    }
    Zl4Session(const Zl4Session&) = delete;
    Zl4Session& operator=(const Zl4Session&) = delete;

    headend_sim::ControllerServer& server() { return *server_; }
    headend_sim::BusController& controller() { return *sim_->bus().Controller(); }
    headend_sim::Simulator& simulator() { return *sim_; }

private:
    platform::KeyStoreBackend previousStore_;
    std::unique_ptr<headend_sim::Simulator> sim_;
    std::unique_ptr<headend_sim::ControllerServer> server_;
};

} // namespace testing_support
