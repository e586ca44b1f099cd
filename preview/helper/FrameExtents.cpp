/*
 * Finds the size of the frame that the X11 window manager draws around a top-level window, in that
 * window's own pixels. It reads the _NET_FRAME_EXTENTS property on the window. If the property is
 * missing and the window is not shown yet, it first asks the window manager to set it. It then
 * polls until the property appears or waitMs runs out. On platforms other than xcb, or with no
 * connection, no atom or no answer, it returns nothing.
 */
#include "preview/helper/FrameExtents.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace zarnivo {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // An only_if_exists flag of 0 creates the atom if needed, so NONE comes back only when there
    // is no reply.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// left, right, top, bottom in X pixels, when the property is there.
std::optional<QMargins> readExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<QMargins> extents;
    // Only exactly four 32-bit values (16 bytes) count; any other shape is treated as absent.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The property is ordered left, right, top, bottom, and QMargins takes left, top, right,
        // bottom, hence indexes 0, 2, 1, 3.
        extents = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }
    std::free(reply);
    return extents;
}

} // namespace

std::optional<QMargins> windowFrameExtents(QWidget* window, int waitMs)
{
    if (!window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t extentsAtom = atom(connection, "_NET_FRAME_EXTENTS");
    if (extentsAtom == XCB_ATOM_NONE)
        return std::nullopt;

    std::optional<QMargins> extents = readExtents(connection, id, extentsAtom);
    if (!extents && !window->isVisible()) {
        // The window manager sets the property on a window it has not framed yet, when asked.
        const xcb_atom_t requestAtom = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
        // The request goes to the root window of the connection's first screen.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (requestAtom != XCB_ATOM_NONE && screen) {
            xcb_client_message_event_t message {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = requestAtom;
            // With redirect and notify on the root, the message reaches the window manager, which
            // selects substructure redirect there.
            xcb_send_event(connection, 0, screen->root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
            // Flushed so the request has left before polling starts.
            xcb_flush(connection);
        }
    }
    // The answer comes as a property change on Qt's own event stream; asking again is simpler.
    const QDeadlineTimer deadline(waitMs);
    while (!extents && !deadline.hasExpired()) {
        // This blocks the calling thread without running the event loop; with a waitMs of 0, only
        // the first read happens.
        QThread::msleep(10);
        extents = readExtents(connection, id, extentsAtom);
    }
    if (!extents)
        return std::nullopt;
    // X pixels to the window's own.
    const qreal ratio = window->devicePixelRatioF();
    // For example, at ratio 2 a left extent of 3 X pixels becomes lround(1.5) = 2.
    const auto scaled = [ratio](int value) { return int(std::lround(value / ratio)); };
    return QMargins(
        scaled(extents->left()), scaled(extents->top()), scaled(extents->right()), scaled(extents->bottom()));
}

} // namespace zarnivo
