/*
 * Reads the bus address from the environment and file system alone, connecting to nothing, so a
 * stale socket still yields one.
 */
#include "session_bus.h"

#include <cstdlib>

#include <sys/stat.h>

std::string SessionBusAddress()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    // Unescaped, a comma or semicolon in the path would end the address's value early.
    g_autofree gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    return std::string("unix:path=") + escaped;
}
