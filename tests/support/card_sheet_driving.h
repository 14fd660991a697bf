#pragma once
// Driving a card dialog in a test: waiting for its timers, finding its
// numbered controls, choosing list entries, opening it from a unit overview
// row's Details button, picturing it, and reading what the simulated card
// stored. Header
// only: the binaries that use it link the simulator.
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/pty_simulator.h"
#include "tools/headend-sim/simulator.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace testing_support {

// Lets the event loop (and the dialog's timers) run until `done` holds, at
// most `ms` milliseconds; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The control numbered `number` on a page (a failure when there is none).
template <typename W> W* On(QWidget* page, int number) {
    W* w = page->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << "control " << number;
    return w;
}

// Chooses the entry of exactly `text` as a user does (a failure when the
// list has none).
inline void Pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << combo->objectName().toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Clicks a row's Details button and expects the modal dialog `dialogName`
// of type `Dialog`; `inside` acts on it (with the modal driver, for the
// dialogs it opens in turn) and must end it: a dialog left open is a
// failure, and is closed.
template <typename Dialog>
void OpenFromDetails(QPushButton* details, const QString& dialogName,
                     const std::function<void(Dialog&, ModalDialogs&)>& inside) {
    ModalDialogs modals;
    modals.Expect(dialogName, [&](QDialog* d) {
        auto* dialog = qobject_cast<Dialog*>(d);
        ASSERT_NE(dialog, nullptr);
        inside(*dialog, modals);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the sheet stayed open";
            dialog->reject();
        }
    });
    ASSERT_TRUE(details->isEnabled());
    details->click();
    EXPECT_TRUE(modals.Done());
}
template <typename Dialog>
void OpenFromDetails(QPushButton* details, const QString& dialogName,
                     const std::function<void(Dialog&)>& inside) {
    OpenFromDetails<Dialog>(
        details, dialogName,
        std::function<void(Dialog&, ModalDialogs&)>([&](Dialog& dialog, ModalDialogs&) { inside(dialog); }));
}

// Ends a card sheet with its OK button (control 1).
inline void CloseWithOk(QDialog& sheet) {
    sheet.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
}

// Fires each running timer of `w` once, as their periods would.
inline void FireTimers(QWidget* w) {
    for (QTimer* t : w->findChildren<QTimer*>())
        if (t->isActive()) QMetaObject::invokeMethod(t, "timeout");
}

// The offsets where two byte ranges differ (the first ten).
inline std::string Differences(const void* now, const void* before, std::size_t size) {
    const auto* a = static_cast<const uint8_t*>(now);
    const auto* b = static_cast<const uint8_t*>(before);
    std::string list;
    int shown = 0;
    for (std::size_t i = 0; i < size && shown < 10; ++i)
        if (a[i] != b[i]) {
            list += " +" + std::to_string(i) + ":" + std::to_string(b[i]) + "->" + std::to_string(a[i]);
            ++shown;
        }
    return list;
}

// With TRIMVO_RENDER_DIR set, a picture of `w` as it stands (after the
// layouts its texts asked for) as <dir>/<name>.png.
inline void RenderPicture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The simulated card in `slot` of unit 1, as the simulator holds it now.
inline headend_sim::Card SimulatedCard(headend_sim::PtySimulator& sim, int slot) {
    headend_sim::Card card;
    sim.Edit([&](headend_sim::Simulator& s) { card = s.bus().UnitAt(1)->cards[size_t(slot)]; });
    return card;
}

// The 28 parameter bytes the simulated card in `slot` of unit 1 stored.
inline std::array<uint8_t, 28> StoredParameters(headend_sim::PtySimulator& sim, int slot) {
    std::array<uint8_t, 28> p{};
    sim.Edit([&](headend_sim::Simulator& s) { p = s.bus().UnitAt(1)->cards[size_t(slot)].parameters; });
    return p;
}

} // namespace testing_support
