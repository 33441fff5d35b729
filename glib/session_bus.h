#pragma once

#include <gio/gio.h>

#include <string>

// The session bus's address, as GIO finds it, short of launching a bus:
// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that is a socket.
// On X11 GIO would start a bus daemon of its own that outlives the program,
// to reach no service at all. Empty when there is no bus.
std::string SessionBusAddress();

// The flags of a connection to a message bus, as a client.
constexpr GDBusConnectionFlags kSessionBusFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
