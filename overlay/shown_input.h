// The clicks and keys shown in the video: the marks the grabber draws over
// each frame (InputOverlay), what they show (rings for clicks, a caption for
// keys, or only shortcuts), and the X display's input they are made from,
// heard only while a recording runs.
#ifndef TARVION_SHOWN_INPUT_H
#define TARVION_SHOWN_INPUT_H

#include "click_rings.h"
#include "key_caption.h"
#include "overlay_painter.h"
#include "capture/input_overlay.h"

#include <memory>
#include <mutex>
#include <string>

class X11InputReader;

class ShownInput : public InputOverlay
{
public:
    // What the settings ask to show.
    struct Choice
    {
        bool clicks = false;
        bool keys = false;
        bool shortcutsOnly = false;  // of the keys, only combinations and special keys
        bool operator==(const Choice& o) const
        {
            return clicks == o.clicks && keys == o.keys && shortcutsOnly == o.shortcutsOnly;
        }
    };

    // Hears the toolkit's X display; nothing on a Wayland session, where
    // one program cannot see another's input.
    ShownInput();
    // Hears the X display of that name ("" for $DISPLAY), or nothing when
    // `wayland` says the desktop is a Wayland one.
    ShownInput(std::string display, bool wayland);
    ~ShownInput() override;
    ShownInput(const ShownInput&) = delete;
    ShownInput& operator=(const ShownInput&) = delete;

    // Shows from now on what the settings ask. When clicks or keys are
    // asked for and this desktop cannot tell them, the log says so, once.
    void Choose(const Choice& choice);
    // Hears the presses only while a recording runs and something is shown;
    // what shows is forgotten when it ends.
    void SetRecording(bool recording);
    // Whether the presses are being heard now.
    bool Listening() const;

    // A press to show, at the time it was heard: the X display's, and the
    // tests' and the benchmark's own. Ignored when that kind is not shown.
    // Safe from any thread.
    void Click(MouseButton button, int x, int y, Clock::time_point at);
    void Key(const KeyStroke& stroke, Clock::time_point at);

    // InputOverlay
    bool Active(Clock::time_point now) const override;
    void Draw(unsigned char* picture, size_t stride, const PixelRect& region,
              const PixelRect& drawable, Clock::time_point now) override;

private:
    bool WantsInput() const { return m_choice.clicks || m_choice.keys; }
    // Why the input cannot be heard here (a text marked for translation);
    // empty when it can. Connects once to find out.
    std::string WhyNotHeard();
    // Logs why, once in the program's run.
    void TellWhyNotHeard(const std::string& why);
    void UpdateListening();
    void Forget();

    std::string m_display;
    bool m_wayland = false;
    Choice m_choice;
    bool m_recording = false;
    bool m_told = false;          // the log said why nothing can be heard
    bool m_probed = false;        // whether the display's input can be heard is known
    std::string m_whyNotHeard;

    // The marks, written by the reading thread and read by the grab.
    mutable std::mutex m_mutex;
    ClickRings m_rings;
    KeyCaption m_caption;
    bool m_showClicks = false;
    bool m_showKeys = false;
    bool m_drewLast = false;  // the last Draw drew something

    OverlayPainter m_painter;  // the grab's thread only
    std::unique_ptr<X11InputReader> m_reader;
};

#endif
