// Ctrl+Alt+R (or another letter) from any window: a passive grab of the key
// on the root window of
// the toolkit's X display, so that the X server hands the key to this
// program whichever window has the focus (and keeps it from that window).
#ifndef TARVION_GLOBAL_SHORTCUT_H
#define TARVION_GLOBAL_SHORTCUT_H

#include "x11/x11_connection.h"

#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxEventLoopSource;

class GlobalShortcut
{
public:
    // Grabs Ctrl+Alt and the letter, with and without Num Lock and Caps Lock, on the X
    // display of that name: by default the one the toolkit draws on. On each
    // press (not the key's auto-repeat) onPress runs, from the event loop,
    // never inside the constructor. When the grab cannot be had, IsActive()
    // is false and Problem() says why; nothing is left grabbed.
    explicit GlobalShortcut(std::function<void()> onPress,
                            const std::string& display = ToolkitDisplay(), char letter = 'r');
    ~GlobalShortcut();
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    bool IsActive() const { return m_active; }
    // Why the shortcut is not active, in plain English for the log: "another
    // program holds Ctrl+Alt+R", "no X11 display (...)", ...
    const std::string& Problem() const { return m_problem; }
    // The same in the interface's language, for the pane.
    wxString TranslatedProblem() const;

    // The X display the toolkit draws on ("" when it runs on something else).
    static std::string ToolkitDisplay();

private:
    class Reader;

    // Says why, from an English text marked for translation and the details
    // that replace its %s, in order.
    void SetProblem(const char* text, std::vector<std::string> details = {});
    // "Ctrl+Alt+R".
    std::string KeyName() const;
    bool Grab(const std::string& display);
    void Ungrab();
    void ReadEvents();

    std::function<void()> m_onPress;
    bool m_active = false;
    std::string m_problem;
    const char* m_problemText = "";
    std::vector<std::string> m_problemDetails;
    char m_letter = 'r';

    X11Connection m_connection;
    uint32_t m_root = 0;
    uint8_t m_keycode = 0;
    std::vector<uint16_t> m_grabbed;  // modifier sets held
    bool m_down = false;
    uint32_t m_lastRelease = 0;

    std::unique_ptr<Reader> m_reader;
    std::unique_ptr<wxEventLoopSource> m_source;
    // Runs onPress later, and drops what is still queued when this goes.
    wxEvtHandler m_deferred;
};

#endif
