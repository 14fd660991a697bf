/*
 * Drives and inspects an X11 desktop over an Xlib connection of its own, through functions looked
 * up at run time. Open() builds a Library holding handles, atoms and a probe window, and hands out
 * an XDisplay only when a stacking list can be read. Click() and Activate() return once the server
 * has processed their requests, not once the window manager has reacted; WaitForWindowManager()
 * closes that gap before Stacking(), State() or Origin() is read. Property reads go through
 * ReadStacking() or ReadFirstLong(), which check the type and format before touching the data.
 */
#include "tests/support/x_display.h"

#include <QElapsedTimer>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace testing_support {

// Owns everything Open() acquires, step by step, with each member null or None until its step
// succeeds. An early return from Open() can therefore simply drop the object, and the destructor
// undoes only what was reached.
struct XDisplay::Library {
    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;
    Atom stacking = None;
    Atom wmState = None;
    Atom activeWindow = None;
    Atom requestFrameExtents = None;
    Atom frameExtents = None;
    Window probe = None; // never mapped: the window manager answers on it
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XCreateSimpleWindow) createWindow = nullptr;
    decltype(&XDestroyWindow) destroyWindow = nullptr;
    decltype(&XDeleteProperty) deleteProperty = nullptr;
    int (*fakeMotion)(Display*, int screen, int x, int y, unsigned long delay) = nullptr;
    int (*fakeButton)(Display*, unsigned button, Bool press, unsigned long delay) = nullptr;

    // The order matters: the probe needs the open connection, and both calls go through pointers
    // into libX11, so the libraries are unloaded last. A display exists only after every Bind()
    // succeeded, so the pointers used here are set whenever they are needed.
    ~Library() {
        if (probe) destroyWindow(display, probe);
        if (display) closeDisplay(display);
        if (xtst) dlclose(xtst);
        if (x11) dlclose(x11);
    }
    // Takes the pointer type from the member it fills, so the cast follows the Xlib declaration.
    template <typename F> bool Bind(void* library, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(library, name));
        return f != nullptr;
    }
};

std::unique_ptr<XDisplay> XDisplay::Open(QString* why) {
    auto x = std::make_unique<Library>();
    x->x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    x->xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x->x11 || !x->xtst) {
        *why = QStringLiteral("libX11 or libXtst is missing");
        return nullptr;
    }
    if (!x->Bind(x->x11, x->openDisplay, "XOpenDisplay") ||
        !x->Bind(x->x11, x->closeDisplay, "XCloseDisplay") ||
        !x->Bind(x->x11, x->internAtom, "XInternAtom") ||
        !x->Bind(x->x11, x->getWindowProperty, "XGetWindowProperty") || !x->Bind(x->x11, x->free, "XFree") ||
        !x->Bind(x->x11, x->sync, "XSync") || !x->Bind(x->x11, x->translate, "XTranslateCoordinates") ||
        !x->Bind(x->x11, x->sendEvent, "XSendEvent") ||
        !x->Bind(x->x11, x->createWindow, "XCreateSimpleWindow") ||
        !x->Bind(x->x11, x->destroyWindow, "XDestroyWindow") ||
        !x->Bind(x->x11, x->deleteProperty, "XDeleteProperty") ||
        !x->Bind(x->xtst, x->fakeMotion, "XTestFakeMotionEvent") ||
        !x->Bind(x->xtst, x->fakeButton, "XTestFakeButtonEvent")) {
        *why = QStringLiteral("an Xlib or XTest function is missing");
        return nullptr;
    }
    // Null picks the server named by the DISPLAY environment variable.
    x->display = x->openDisplay(nullptr);
    if (!x->display) {
        *why = QStringLiteral("no X server");
        return nullptr;
    }
    // False creates an atom that nobody has named yet, so a desktop without a window manager is
    // noticed by the ReadStacking() check below, not here.
    x->stacking = x->internAtom(x->display, "_NET_CLIENT_LIST_STACKING", False);
    x->wmState = x->internAtom(x->display, "WM_STATE", False);
    x->activeWindow = x->internAtom(x->display, "_NET_ACTIVE_WINDOW", False);
    x->requestFrameExtents = x->internAtom(x->display, "_NET_REQUEST_FRAME_EXTENTS", False);
    x->frameExtents = x->internAtom(x->display, "_NET_FRAME_EXTENTS", False);
    x->probe = x->createWindow(x->display, DefaultRootWindow(x->display), 0, 0, 1, 1, 0, 0, 0);
    std::unique_ptr<XDisplay> display(new XDisplay(std::move(x)));
    // With null only the property's presence is tested; a list that is there but empty passes.
    if (!display->ReadStacking(nullptr)) {
        *why = QStringLiteral("no window manager publishes its stacking order");
        return nullptr;
    }
    return display;
}

XDisplay::XDisplay(std::unique_ptr<Library> library) : x_(std::move(library)) {}
XDisplay::~XDisplay() = default;

void XDisplay::Click(QPoint global) {
    // Screen -1 means the one the pointer is on. CurrentTime is 0, which XTest takes here as a
    // delay of no milliseconds.
    x_->fakeMotion(x_->display, -1, global.x(), global.y(), CurrentTime);
    x_->fakeButton(x_->display, 1, True, CurrentTime);
    x_->fakeButton(x_->display, 1, False, CurrentTime);
    x_->sync(x_->display, False);
}

void XDisplay::Activate(unsigned long window) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = x_->activeWindow;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2; // from a pager, which a window manager obeys at once
    message.xclient.data.l[1] = CurrentTime;
    // The event goes to the root window with the substructure masks because the window manager
    // listens there; the window to activate is named only inside the message.
    x_->sendEvent(x_->display, DefaultRootWindow(x_->display), False,
                  SubstructureRedirectMask | SubstructureNotifyMask, &message);
    x_->sync(x_->display, False);
}

bool XDisplay::WaitForWindowManager(int timeoutMs) {
    // The window manager handles its events in order: once it has answered
    // this request, it has handled what came before it.
    x_->deleteProperty(x_->display, x_->probe, x_->frameExtents);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = x_->probe;
    message.xclient.message_type = x_->requestFrameExtents;
    message.xclient.format = 32;
    x_->sendEvent(x_->display, DefaultRootWindow(x_->display), False,
                  SubstructureRedirectMask | SubstructureNotifyMask, &message);
    QElapsedTimer waited;
    waited.start();
    long left = 0;
    // The property was deleted before the request, so finding it means a fresh answer; otherwise a
    // second call would return on the first one's. The read comes before the time check, so even a
    // timeout of 0 tries once. The sleep blocks this thread and runs no Qt events.
    while (!ReadFirstLong(x_->probe, x_->frameExtents, XA_CARDINAL, &left)) {
        if (waited.elapsed() > timeoutMs) return false;
        QThread::msleep(1);
    }
    return true;
}

std::vector<unsigned long> XDisplay::Stacking() {
    std::vector<unsigned long> windows;
    ReadStacking(&windows);
    return windows;
}

bool XDisplay::ReadStacking(std::vector<unsigned long>* windows) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still gives Success, with type None, hence the type check. The length
    // counts 32-bit units, so one read fetches up to 4096 windows.
    const bool there =
        x_->getWindowProperty(x_->display, DefaultRootWindow(x_->display), x_->stacking, 0, 4096, False,
                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32;
    if (there && windows && data) {
        // Format 32 comes as longs, whatever their size.
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows->assign(ids, ids + count);
    }
    // Xlib allocated the buffer, so it is released whenever set, even if the checks failed.
    if (data) x_->free(data);
    return there;
}

int XDisplay::State(unsigned long window) {
    long state = -1;
    // The WM_STATE property has the atom WM_STATE as its type too, so it is passed twice. A
    // missing property gives -1, distinct from 0 for withdrawn.
    return ReadFirstLong(window, x_->wmState, x_->wmState, &state) ? int(state) : -1;
}

QPoint XDisplay::Origin(unsigned long window) {
    int x = 0, y = 0;
    Window child = None;
    // Translates the window's own point (0, 0) to root coordinates, so a frame drawn around it by
    // the window manager is not included.
    x_->translate(x_->display, window, DefaultRootWindow(x_->display), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

unsigned long XDisplay::TransientFor(unsigned long window) {
    long owner = 0;
    return ReadFirstLong(window, XA_WM_TRANSIENT_FOR, XA_WINDOW, &owner) ? (unsigned long)owner : 0;
}

bool XDisplay::ReadFirstLong(unsigned long window, unsigned long property, unsigned long type, long* value) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x_->sync(x_->display, False);
    // Asks for one 32-bit unit, yet Xlib hands format 32 data over as a long. When any check
    // fails, `value` keeps what the caller put there.
    const bool there = x_->getWindowProperty(x_->display, window, property, 0, 1, False, type, &actual,
                                             &format, &count, &after, &data) == Success &&
                       actual == type && format == 32 && count >= 1 && data;
    if (there) *value = *reinterpret_cast<const long*>(data);
    if (data) x_->free(data);
    return there;
}

} // namespace testing_support
