#include "key_names.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <iterator>

namespace
{
// Keys that change what others do rather than doing anything themselves:
// the modifiers and locks, the group and level shifts, dead keys and
// Compose (whose character comes with the next key).
bool IsModifierKeysym(xkb_keysym_t sym)
{
    return sym == XKB_KEY_NoSymbol || (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           sym == XKB_KEY_Num_Lock || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Multi_key ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) ||
           (sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay);
}

struct SpecialName
{
    xkb_keysym_t sym;
    const char* name;
};

// Names people know from keyboards and menus; xkbcommon's own ("Prior",
// "BackSpace") for the rest.
const SpecialName kSpecialNames[] = {
    {XKB_KEY_Return, "Return"},     {XKB_KEY_KP_Enter, "Enter"},
    {XKB_KEY_Tab, "Tab"},           {XKB_KEY_ISO_Left_Tab, "Tab"},
    {XKB_KEY_space, "Space"},       {XKB_KEY_BackSpace, "Backspace"},
    {XKB_KEY_Escape, "Esc"},        {XKB_KEY_Delete, "Delete"},
    {XKB_KEY_Insert, "Insert"},     {XKB_KEY_Home, "Home"},
    {XKB_KEY_End, "End"},           {XKB_KEY_Prior, "Page Up"},
    {XKB_KEY_Next, "Page Down"},    {XKB_KEY_Left, "Left"},
    {XKB_KEY_Right, "Right"},       {XKB_KEY_Up, "Up"},
    {XKB_KEY_Down, "Down"},         {XKB_KEY_Print, "Print"},
    {XKB_KEY_Menu, "Menu"},         {XKB_KEY_Pause, "Pause"},
};

std::string Utf8(xkb_keysym_t sym)
{
    char text[16] = {};
    const int length = xkb_keysym_to_utf8(sym, text, sizeof text);
    return length > 1 ? std::string(text) : std::string();
}

bool IsActive(xkb_state* state, const char* modifier)
{
    return xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}
}

std::string KeysymName(xkb_keysym_t sym)
{
    for (const SpecialName& special : kSpecialNames)
    {
        if (special.sym == sym)
            return special.name;
    }
    // A character: upper case, as keyboards print it. The C1 controls and
    // DEL have no picture.
    const uint32_t character = xkb_keysym_to_utf32(xkb_keysym_to_upper(sym));
    if (character > 0x20 && character != 0x7f && !(character >= 0x80 && character < 0xa0))
        return Utf8(xkb_keysym_to_upper(sym));
    char name[64] = {};
    if (xkb_keysym_get_name(sym, name, sizeof name) > 0)
        return name;
    return std::string();
}

KeyStroke DescribeKey(xkb_state* state, xkb_keycode_t key)
{
    KeyStroke stroke;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
    stroke.modifier = IsModifierKeysym(sym);
    stroke.ctrl = IsActive(state, XKB_MOD_NAME_CTRL);
    stroke.alt = IsActive(state, XKB_MOD_NAME_ALT);
    stroke.super = IsActive(state, XKB_MOD_NAME_LOGO);
    stroke.shift = IsActive(state, XKB_MOD_NAME_SHIFT);

    // The key's first level in the layout in use names it: "K" whether
    // Shift, Caps Lock or Ctrl is held.
    xkb_keysym_t base = sym;
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
    if (layout != XKB_LAYOUT_INVALID)
    {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms) > 0)
            base = syms[0];
    }
    stroke.name = KeysymName(base);

    char text[64] = {};
    if (xkb_state_key_get_utf8(state, key, text, sizeof text) > 0)
        stroke.text = text;
    return stroke;
}
