#pragma once

#include <glib.h>

#include <string>

// The answer of a call whose cancellable was cancelled because its caller
// dropped the conversation: its state is gone, and nothing may touch it.
// The error stays the caller's (hold it in a g_autoptr(GError)).
bool WasCancelled(const GError* error);

// An error as people read it: a bus error's remote name is for programs and
// is left out.
std::string ErrorText(const GError* error);
