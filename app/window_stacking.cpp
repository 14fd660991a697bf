#include "app/window_stacking.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// An xcb reply, freed with free() as xcb wants.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Take(T* reply) {
    return Reply<T>(reply, &std::free);
}

} // namespace

WindowStacking* WindowStacking::Instance() {
    static QPointer<WindowStacking> instance;
    static bool tried = false;
    if (instance || tried || !qApp) return instance;
    tried = true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    static const char kName[] = "_NET_CLIENT_LIST_STACKING";
    const auto atom = Take(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr));
    if (!atom) return nullptr;
    instance = new WindowStacking(connection, atom->atom);
    return instance;
}

WindowStacking::WindowStacking(xcb_connection_t* connection, uint32_t stackingAtom)
    : QObject(qApp), connection_(connection), stackingAtom_(stackingAtom) {
    // The platform watches the root window's properties already; their
    // changes pass here first.
    qApp->installNativeEventFilter(this);
}

WindowStacking::~WindowStacking() {
    if (qApp) qApp->removeNativeEventFilter(this);
}

std::vector<WId> WindowStacking::Order(WId window) const {
    std::vector<WId> order;
    if (!window) return order;
    const auto tree =
        Take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, xcb_window_t(window)), nullptr));
    if (!tree) return order;
    // Far more windows than a desktop shows; a longer list is cut, not overrun.
    const auto list = Take(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, tree->root, stackingAtom_, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32) return order;
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    order.assign(ids, ids + count);
    return order;
}

bool WindowStacking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    if (static_cast<const xcb_property_notify_event_t*>(message)->atom != stackingAtom_) return false;
    // A window manager restacks a window with its family in several steps:
    // the order is read once they are through.
    if (!changePending_) {
        changePending_ = true;
        QTimer::singleShot(0, this, [this] {
            changePending_ = false;
            Q_EMIT changed();
        });
    }
    return false;
}
