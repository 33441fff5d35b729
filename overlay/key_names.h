// A key press read the way the keyboard's layout and state read it: which
// modifiers are held, the key's name in the current layout, and what it
// types. Through xkbcommon, from any keymap (the X server's, or one made
// from layout names in the tests), without a display.
#ifndef TARVION_KEY_NAMES_H
#define TARVION_KEY_NAMES_H

#include "key_caption.h"

#include <xkbcommon/xkbcommon.h>

// The press of `key` (an X keycode) with the state as it is: the modifiers
// held, the layout in use. The name is that of the key's first level in
// that layout, so that Ctrl+Shift+k reads "Ctrl+Shift+K" and Ctrl with the
// key that types "a" on a French keyboard reads "Ctrl+A".
KeyStroke DescribeKey(xkb_state* state, xkb_keycode_t key);

// The name a keysym shows under: its character upper case, or a special
// key's name ("Return", "Page Up", "F5"); xkbcommon's own name for the rest.
std::string KeysymName(xkb_keysym_t sym);

#endif
