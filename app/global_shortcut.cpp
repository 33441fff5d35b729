#include "global_shortcut.h"

#include "lang/translate.h"
#include "x11/toolkit_display.h"

#include <wx/translation.h>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/utils.h>

#include <cctype>

namespace
{
// Key symbols (X11/keysymdef.h); a lower-case letter's is its ASCII code.
constexpr uint32_t kNumLock = 0xff7f;
constexpr uint32_t kAltLeft = 0xffe9;
constexpr uint32_t kAltRight = 0xffea;
constexpr uint8_t kBadAccess = 10;

// The text with each %s replaced by the next detail.
wxString WithDetails(const wxString& text, const std::vector<std::string>& details)
{
    switch (details.size())
    {
        case 0:
            return text;
        case 1:
            return wxString::Format(text, wxString::FromUTF8(details[0]));
        default:
            return wxString::Format(text, wxString::FromUTF8(details[0]),
                                    wxString::FromUTF8(details[1]));
    }
}

// The keyboard's layout as the server maps it: key codes to symbols, and
// which keys each of the eight modifiers stands for.
class KeyboardMap
{
public:
    explicit KeyboardMap(xcb_connection_t* connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        m_keys.reset(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, m_first, static_cast<uint8_t>(count)),
            nullptr));
        m_modifiers.reset(xcb_get_modifier_mapping_reply(
            connection, xcb_get_modifier_mapping(connection), nullptr));
    }

    // The first key code that types this symbol, without or with Shift; 0
    // when none does.
    uint8_t KeyFor(uint32_t symbol) const
    {
        if (!m_keys)
            return 0;
        const int perKey = m_keys->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(m_keys.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(m_keys.get());
        for (int i = 0; perKey > 0 && i + perKey <= length; i += perKey)
        {
            for (int column = 0; column < perKey && column < 2; ++column)
            {
                if (symbols[i + column] == symbol)
                    return static_cast<uint8_t>(m_first + i / perKey);
            }
        }
        return 0;
    }

    // The modifier bit that a key with this symbol sets; 0 when none.
    uint16_t ModifierOf(uint32_t symbol) const
    {
        const uint8_t key = KeyFor(symbol);
        if (!m_modifiers || key == 0)
            return 0;
        const int perModifier = m_modifiers->keycodes_per_modifier;
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(m_modifiers.get());
        for (int modifier = 0; modifier < 8; ++modifier)
        {
            for (int i = 0; i < perModifier; ++i)
            {
                if (keys[modifier * perModifier + i] == key)
                    return static_cast<uint16_t>(1u << modifier);
            }
        }
        return 0;
    }

private:
    uint8_t m_first = 0;
    XcbReply<xcb_get_keyboard_mapping_reply_t> m_keys;
    XcbReply<xcb_get_modifier_mapping_reply_t> m_modifiers;
};
}

// Reads the connection's events when the event loop sees its socket ready.
class GlobalShortcut::Reader : public wxEventLoopSourceHandler
{
public:
    explicit Reader(GlobalShortcut& owner) : m_owner(owner) {}
    void OnReadWaiting() override { m_owner.ReadEvents(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { m_owner.ReadEvents(); }

private:
    GlobalShortcut& m_owner;
};

std::string GlobalShortcut::ToolkitDisplay()
{
    return ToolkitX11Display();
}

GlobalShortcut::GlobalShortcut(std::function<void()> onPress, const std::string& display,
                               char letter)
    : m_onPress(std::move(onPress)), m_letter(letter)
{
    if (display.empty())
    {
        SetProblem(wxTRANSLATE("no X11 display (the desktop is not X11)"));
        return;
    }
    m_active = Grab(display);
    if (!m_active)
    {
        Ungrab();
        return;
    }
    m_reader = std::make_unique<Reader>(*this);
    m_source.reset(wxEventLoopBase::AddSourceForFD(xcb_get_file_descriptor(m_connection),
                                                   m_reader.get(), wxEVENT_SOURCE_INPUT));
    // Events that came in with the replies wait in the connection's queue,
    // where the socket no longer signals them.
    ReadEvents();
}

GlobalShortcut::~GlobalShortcut()
{
    m_source.reset();
    Ungrab();
}

void GlobalShortcut::SetProblem(const char* text, std::vector<std::string> details)
{
    m_problemText = text;
    m_problemDetails = std::move(details);
    m_problem = WithDetails(text, m_problemDetails).utf8_string();
}

wxString GlobalShortcut::TranslatedProblem() const
{
    return WithDetails(wxGetTranslation(wxString::FromUTF8(m_problemText), kProgramCatalog),
                       m_problemDetails);
}

std::string GlobalShortcut::KeyName() const
{
    return std::string("Ctrl+Alt+") + static_cast<char>(std::toupper(m_letter));
}

// A connection of this program's own to the toolkit's display: its replies
// tell at once whether the server refused a grab, without touching the
// toolkit's error handling.
bool GlobalShortcut::Grab(const std::string& display)
{
    m_connection = X11Connection(display);
    if (!m_connection.IsOpen())
    {
        if (m_connection.IsBroken())
            SetProblem(wxTRANSLATE("cannot connect to the X display %s"), {display});
        else
            SetProblem(m_connection.Why());
        return false;
    }
    m_root = m_connection.Root();

    const KeyboardMap keyboard(m_connection);
    m_keycode = keyboard.KeyFor(static_cast<uint32_t>(std::tolower(m_letter)));
    if (m_keycode == 0)
    {
        SetProblem(wxTRANSLATE("the keyboard has no %s key"),
                   {std::string(1, static_cast<char>(std::toupper(m_letter)))});
        return false;
    }
    uint16_t alt = keyboard.ModifierOf(kAltLeft);
    if (alt == 0)
        alt = keyboard.ModifierOf(kAltRight);
    if (alt == 0)
        alt = XCB_MOD_MASK_1;
    const uint16_t numLock = keyboard.ModifierOf(kNumLock);
    const uint16_t base = XCB_MOD_MASK_CONTROL | alt;

    // The grab matches the modifiers exactly: Num Lock and Caps Lock, when
    // on, are modifiers too, so each combination needs a grab of its own.
    std::vector<uint16_t> sets = {base, static_cast<uint16_t>(base | XCB_MOD_MASK_LOCK)};
    if (numLock != 0 && numLock != alt)
    {
        sets.push_back(base | numLock);
        sets.push_back(base | numLock | XCB_MOD_MASK_LOCK);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t modifiers : sets)
    {
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, modifiers, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool held = true;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[i]));
        if (error)
        {
            if (held)
            {
                if (error->error_code == kBadAccess)
                    SetProblem(wxTRANSLATE("another program holds %s"), {KeyName()});
                else
                    SetProblem(wxTRANSLATE("the X server refused to pass %s on (error %s)"),
                               {KeyName(), std::to_string(error->error_code)});
            }
            held = false;
        }
        else
        {
            m_grabbed.push_back(sets[i]);
        }
    }
    return held;
}

void GlobalShortcut::Ungrab()
{
    if (!m_connection.IsBroken())
    {
        for (uint16_t modifiers : m_grabbed)
            xcb_ungrab_key(m_connection, m_keycode, m_root, modifiers);
        xcb_flush(m_connection);
    }
    m_grabbed.clear();
    m_connection = X11Connection();
}

void GlobalShortcut::ReadEvents()
{
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)})
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
        {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (key->detail == m_keycode && type == XCB_KEY_RELEASE)
            {
                m_down = false;
                m_lastRelease = key->time;
            }
            // A held key repeats as a release and a press of the same
            // moment: only the first press counts.
            else if (key->detail == m_keycode && !m_down && key->time != m_lastRelease)
            {
                m_down = true;
                m_deferred.CallAfter([this] { m_onPress(); });
            }
            else if (key->detail == m_keycode)
            {
                m_down = true;
            }
        }
    }
    // A connection that broke (the display went away) would keep its socket
    // readable: stop watching it, later, outside this call.
    if (m_connection.IsBroken() && m_source)
    {
        m_active = false;
        SetProblem(wxTRANSLATE("the X connection broke"));
        m_deferred.CallAfter([this] { m_source.reset(); });
    }
}
