#include "x11_input.h"

#include "key_names.h"

#include <wx/translation.h>

#include <xcb/xinput.h>
// xcb's XKB header names a member `explicit`, which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace
{
// The XKB events that tell the keymap and the modifiers: a new keyboard or
// keymap (another layout set with setxkbmap or the desktop's settings), and
// every change of the modifiers and of the layout in use.
constexpr uint16_t kXkbEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr uint16_t kKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
constexpr uint16_t kMapParts =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
    XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
constexpr uint16_t kStateDetails =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
    XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
    XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// Every XKB event starts the same way; its second byte says which it is.
struct XkbEventHead
{
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

bool RequestWorked(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}
}

void X11InputReader::Freer::operator()(xkb_context* p) const { xkb_context_unref(p); }
void X11InputReader::Freer::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void X11InputReader::Freer::operator()(xkb_state* p) const { xkb_state_unref(p); }

std::unique_ptr<X11InputReader> X11InputReader::Open(const std::string& display, std::string* why)
{
    std::unique_ptr<X11InputReader> reader(new X11InputReader);
    reader->m_connection = X11Connection(display);
    xcb_connection_t* c = reader->m_connection;
    if (!reader->m_connection.IsOpen())
    {
        *why = reader->m_connection.Why();
        return nullptr;
    }

    // Raw events reach every client that asks for them, grabs or not, from
    // XInput 2.1 on; the version a client announces decides.
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        input && input->present
            ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
            : nullptr);
    if (!version || version->major_version < 2)
    {
        *why = wxTRANSLATE("the X server has no XInput 2 extension");
        return nullptr;
    }
    reader->m_inputOpcode = input->major_opcode;

    uint16_t major = 0, minor = 0;
    uint8_t firstError = 0;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor,
                                     &reader->m_xkbFirstEvent, &firstError))
    {
        *why = wxTRANSLATE("the X server has no XKB extension");
        return nullptr;
    }
    reader->m_xkb.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    reader->m_keyboard = xkb_x11_get_core_keyboard_device_id(c);
    if (!reader->m_xkb || reader->m_keyboard < 0 || !reader->LoadKeymap())
    {
        *why = wxTRANSLATE("the keyboard's layout cannot be read");
        return nullptr;
    }
    return reader;
}

X11InputReader::~X11InputReader()
{
    if (m_thread.joinable())
    {
        const uint64_t one = 1;
        if (write(m_wake, &one, sizeof one) < 0)
        {
            // An eventfd's write fails only when its count would overflow.
        }
        m_thread.join();
    }
    if (m_wake >= 0)
        close(m_wake);
}

bool X11InputReader::LoadKeymap()
{
    xcb_connection_t* c = m_connection;
    std::unique_ptr<xkb_keymap, Freer> keymap(xkb_x11_keymap_new_from_device(
        m_xkb.get(), c, m_keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return false;
    std::unique_ptr<xkb_state, Freer> state(
        xkb_x11_state_new_from_device(keymap.get(), c, m_keyboard));
    if (!state)
        return false;
    m_keymap = std::move(keymap);
    m_state = std::move(state);
    return true;
}

bool X11InputReader::Start(Callbacks callbacks, std::string* why)
{
    if (m_thread.joinable())
        return true;
    xcb_connection_t* c = m_connection;

    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = kKeyboardDetails;
    details.newKeyboardDetails = kKeyboardDetails;
    details.affectState = kStateDetails;
    details.stateDetails = kStateDetails;
    const bool xkbSelected = RequestWorked(
        c, xcb_xkb_select_events_aux_checked(c, static_cast<xcb_xkb_device_spec_t>(m_keyboard),
                                             kXkbEvents, 0, 0, kMapParts, kMapParts, &details));

    // The master devices' raw events only: each press comes once, not once
    // more for the physical device behind it.
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } events{};
    events.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    events.head.mask_len = 1;
    events.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    const bool inputSelected = RequestWorked(
        c, xcb_input_xi_select_events_checked(c, m_connection.Root(), 1, &events.head));
    // The state may have changed between the keymap's reading and the
    // selection: read it again now that every change is told.
    if (!xkbSelected || !inputSelected || !LoadKeymap())
    {
        *why = wxTRANSLATE("the X server refused to report the presses");
        return false;
    }

    m_wake = eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0)
    {
        *why = wxTRANSLATE("no thread could be started to read them");
        return false;
    }
    m_callbacks = std::move(callbacks);
    try
    {
        m_thread = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        // The system has no thread to give (a limit reached): the recording
        // goes on without the presses shown.
        *why = wxTRANSLATE("no thread could be started to read them");
        return false;
    }
    return true;
}

void X11InputReader::Run()
{
    xcb_connection_t* c = m_connection;
    pollfd waits[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;)
    {
        // Handling a click asks the server where the pointer is, and events
        // that come meanwhile wait in xcb's queue: all of them are taken
        // before the thread waits on the socket again.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
            Handle(event.get());
        if (xcb_connection_has_error(c))
            return;  // the display went away: nothing more will come
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents & POLLIN)
            return;
    }
}

void X11InputReader::Handle(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    const uint8_t type = generic->response_type & 0x7f;
    xcb_connection_t* c = m_connection;

    if (type == XCB_GE_GENERIC)
    {
        const auto* ge = static_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->extension != m_inputOpcode)
            return;
        if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
        {
            const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(event);
            const auto button = ButtonFromNumber(press->detail);
            if (!button || !m_callbacks.click)
                return;
            // Raw events carry no place: the pointer's, asked right away,
            // is where the press was as closely as a person can tell.
            XcbReply<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection.Root()), nullptr));
            if (pointer)
                m_callbacks.click(*button, pointer->root_x, pointer->root_y);
        }
        else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS)
        {
            const auto* press = static_cast<const xcb_input_raw_key_press_event_t*>(event);
            if (m_callbacks.key)
                m_callbacks.key(DescribeKey(m_state.get(), press->detail));
        }
        return;
    }

    if (type == m_xkbFirstEvent)
    {
        const auto* head = static_cast<const XkbEventHead*>(event);
        switch (head->xkbType)
        {
            case XCB_XKB_STATE_NOTIFY:
            {
                const auto* s = static_cast<const xcb_xkb_state_notify_event_t*>(event);
                xkb_state_update_mask(m_state.get(), s->baseMods, s->latchedMods, s->lockedMods,
                                      s->baseGroup, s->latchedGroup, s->lockedGroup);
                break;
            }
            case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                if (head->deviceID != m_keyboard)
                    break;
                [[fallthrough]];
            case XCB_XKB_MAP_NOTIFY:
                // Another layout: the keys are read with it from now on. The
                // old one stays when the new one cannot be read.
                LoadKeymap();
                break;
            default:
                break;
        }
    }
}
