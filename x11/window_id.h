// An X11 window id as a user types it, taken from what xwininfo or xdotool
// print: decimal ("56623107") or hexadecimal after 0x ("0x3600003"). No
// connection: tested without a display.
#ifndef TARVION_WINDOW_ID_H
#define TARVION_WINDOW_ID_H

#include <cstdint>
#include <optional>
#include <string>

// The id, or none when the text is not one: empty, signed, with anything
// after the digits, 0, or beyond 32 bits (X11's ids have 29 bits; the
// server itself says which of the others name a window).
std::optional<uint32_t> ParseWindowId(const std::string& text);

// "0x3600003", as xwininfo prints it.
std::string WindowIdText(uint32_t id);

#endif
