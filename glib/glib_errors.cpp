/*
 * Sorts and words GLib errors; both functions accept null, and the remote name is stripped from a
 * copy.
 */
#include "glib_errors.h"

#include <gio/gio.h>

bool WasCancelled(const GError* error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string ErrorText(const GError* error)
{
    if (!error)
        return "unknown error";
    g_autoptr(GError) copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    return copy->message;
}
