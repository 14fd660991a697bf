#pragma once
// The X server the test runs on, spoken to as a person and a window manager
// see it: pointer clicks the server itself delivers (XTest, so the window
// manager sees them as it sees a person's), and the stacking order the
// window manager publishes. Both libraries are loaded by name, so that test
// programs need them only when a test runs on a display.
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

namespace testing_support {

class XDisplay {
public:
    // Null when no X server, no window manager's stacking list or no XTest.
    static std::unique_ptr<XDisplay> Open(QString* why);
    ~XDisplay();

    // Moves the pointer to `global` and clicks the left button there.
    void Click(QPoint global);
    // Asks the window manager to activate the window, as a task bar, a pager
    // or a window switch asks it (a _NET_ACTIVE_WINDOW message to the root).
    void Activate(unsigned long window);
    // Waits until the window manager has handled all that this connection
    // and the server sent it before (a request it answers on a window of
    // ours that it does not manage); false after `timeoutMs`.
    bool WaitForWindowManager(int timeoutMs);
    // The managed windows, bottom first (_NET_CLIENT_LIST_STACKING).
    std::vector<unsigned long> Stacking();
    // The state the window manager gives a window (WM_STATE): 1 normal,
    // 3 iconic, 0 withdrawn; -1 while it has given none.
    int State(unsigned long window);
    // Where the window's top left corner is on the screen, as the server has it.
    QPoint Origin(unsigned long window);
    // The window it is transient for (WM_TRANSIENT_FOR); 0 when none.
    unsigned long TransientFor(unsigned long window);

    static constexpr int kNormal = 1;
    static constexpr int kIconic = 3;

    struct Library;

private:
    explicit XDisplay(std::unique_ptr<Library> library);
    // False when no window manager keeps the list.
    bool ReadStacking(std::vector<unsigned long>* windows);
    // The first long of a property of format 32; false when it is not there.
    bool ReadFirstLong(unsigned long window, unsigned long property, unsigned long type, long* value);
    std::unique_ptr<Library> x_;
};

} // namespace testing_support
