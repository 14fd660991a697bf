#pragma once
// Reads the order in which the window manager stacks the top-level windows
// on the screen, and signals each time that order changes, whatever changed
// it (a click, a task bar, a pager, a keyboard window switch, another
// program). On X11 the window manager publishes the order as the root
// window's _NET_CLIENT_LIST_STACKING property; elsewhere, or under a window
// manager that does not publish it, the order is unknown and no signal comes.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWindow>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

class WindowStacking : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application's one watcher; null where no order can be read.
    static WindowStacking* Instance();
    ~WindowStacking() override;

    // The windows the window manager manages on the screen of `window`,
    // bottom first; empty when it publishes none.
    std::vector<WId> Order(WId window) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The order changed: once for the changes that came together.
    void changed();

private:
    WindowStacking(xcb_connection_t* connection, uint32_t stackingAtom);

    xcb_connection_t* connection_;
    uint32_t stackingAtom_;
    bool changePending_ = false;
};
