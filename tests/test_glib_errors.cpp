/*
 * Checks how a GError becomes text for people: a table of errors is run through WasCancelled and
 * ErrorText, then one bus error is read back by its remote name.
 */
#include "glib/glib_errors.h"

#include <gio/gio.h>

#include <gtest/gtest.h>

namespace
{
struct ErrorCase
{
    const char* what;
    // A function rather than a pointer, so the test makes a fresh error for each row and owns it.
    GError* (*make)();
    bool cancelled;
    const char* text;
};

const ErrorCase kCases[] = {
    {"no error at all", [] { return static_cast<GError*>(nullptr); }, false, "unknown error"},
    {"a cancelled call",
     [] { return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled"); },
     true, "Operation was cancelled"},
    {"a call that timed out",
     [] { return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached"); },
     false, "Timeout was reached"},
    {"a service's own error, named on the bus",
     [] {
         // GIO puts "GDBus.Error:org.example.Refused: " before this message, so the expected text
         // proves that the prefix is left out.
         return g_dbus_error_new_for_dbus_error("org.example.Refused", "The share was refused");
     },
     false, "The share was refused"},
    {"a bus error known to GIO",
     [] {
         return g_dbus_error_new_for_dbus_error("org.freedesktop.DBus.Error.ServiceUnknown",
                                                "No such name");
     },
     false, "No such name"},
};

TEST(GlibErrors, ReadAsPeopleReadThem)
{
    for (const ErrorCase& c : kCases)
    {
        SCOPED_TRACE(c.what);
        g_autoptr(GError) error = c.make();
        EXPECT_EQ(WasCancelled(error), c.cancelled);
        EXPECT_EQ(ErrorText(error), c.text);
        // Reading the error leaves it whole, for the caller to free.
        if (error)
        {
            EXPECT_NE(error->message, nullptr);
        }
    }
}

TEST(GlibErrors, TheRemoteNameStaysInTheError)
{
    g_autoptr(GError) error =
        g_dbus_error_new_for_dbus_error("org.example.Refused", "The share was refused");
    // The result is dropped on purpose: for a name GIO has no mapping for, the lookup below parses
    // the message prefix, so stripping it in place would lose the name.
    ErrorText(error);
    g_autofree gchar* name = g_dbus_error_get_remote_error(error);
    EXPECT_STREQ(name, "org.example.Refused");
}
}
