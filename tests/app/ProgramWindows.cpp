/*
 * Finds the windows a process shows on the X display and asks them to close, talking to the X
 * server through xcb. Both entry points open a connection of their own and give up on a failed one
 * before using it. They share one search, which matches windows by the process id in their
 * _NET_WM_PID property.
 */
#include "tests/app/ProgramWindows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {
// xcb allocates replies with malloc and leaves them to the caller, hence free and not delete.
struct TFreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using TReply = std::unique_ptr<T, TFreeReply>;

struct TDisconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using TConnection = std::unique_ptr<xcb_connection_t, TDisconnect>;

// The 0 makes the server create an atom it does not know yet, so XCB_ATOM_NONE means the request
// failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<quint32> shownWindows(xcb_connection_t* connection, qint64 pid)
{
    QList<quint32> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return found;
    }
    // This points into the tree reply, which must outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const TReply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // A window without the property gives a length of 0; the length test must come first, as
        // the value is read as four bytes.
        if (!owner || xcb_get_property_value_length(owner.get()) != 4
            || *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid)) {
            continue;
        }
        const TReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        // The reply is null when the window has gone since the tree was read.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            found.append(children[i]);
        }
    }
    return found;
}
} // namespace

QList<quint32> ShownWindowsOf(qint64 pid)
{
    const TConnection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    return shownWindows(connection.get(), pid);
}

bool CloseWindowsOf(qint64 pid)
{
    // xcb_connect returns an object even on failure, and it still has to be disconnected.
    const TConnection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    const QList<quint32> windows = shownWindows(connection.get(), pid);
    const xcb_atom_t protocols = atom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection.get(), "WM_DELETE_WINDOW");
    for (const quint32 window : windows) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server sends the event to the client that created the
        // window.
        xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    // Requests wait in xcb's buffer and would be lost on disconnecting. True means windows were
    // asked, not that they have closed.
    xcb_flush(connection.get());
    return !windows.isEmpty();
}
