#pragma once
// Talks to the simulator as the program would: through the slave side of its
// pseudo-terminal, pumping the event loop while it waits for answers.
#include "tools/headend-sim/pty_simulator.h"

#include <QByteArray>
#include <gtest/gtest.h>

class PtyFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Starts the simulator on `description` and opens its slave.
    void
    Start(const char* description,
          headend_sim::PtySimulator::Threading threading = headend_sim::PtySimulator::Threading::SameThread);
    void Send(const QByteArray& bytes);
    // Pumps events until `count` bytes came or `ms` passed; returns what came.
    QByteArray Receive(int count, int ms = 2000);
    // Sends and returns what arrives: up to `count` bytes, then whatever else
    // arrives within a short while (so that surplus bytes show up).
    QByteArray Exchange(const QByteArray& request, int count);

    headend_sim::PtySimulator sim;
    int fd = -1;
};

// "55 AA 03" -> bytes.
QByteArray Bytes(const char* hex);

// Failures show bytes as hex.
QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* os);
QT_END_NAMESPACE
