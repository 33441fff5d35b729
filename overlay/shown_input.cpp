/*
 * Collects clicks and keys while a recording runs and draws them over its frames. Choose and
 * SetRecording both end in UpdateListening, which opens or drops the X11 reader. The reader's
 * thread calls Click and Key, which add to the rings and the caption under m_mutex, and Draw
 * copies what shows at a moment under the same lock before painting it. The choice, the recording
 * flag and the reader itself are used without the lock, so the calls that change them belong on
 * one thread.
 */
#include "shown_input.h"

#include "x11_input.h"
#include "capture/session_type.h"
#include "lang/translate.h"
#include "x11/toolkit_display.h"

#include <wx/log.h>

ShownInput::ShownInput() : m_display(ToolkitX11Display()), m_wayland(IsWaylandSession())
{
    // The reason is already known, so the probe counts as done and WhyNotHeard does not try to
    // connect.
    if (!m_wayland && m_display.empty())
    {
        m_probed = true;
        m_whyNotHeard = WhyNoToolkitX11Display();
    }
}

ShownInput::ShownInput(std::string display, bool wayland)
    : m_display(std::move(display)), m_wayland(wayland)
{
}

ShownInput::~ShownInput()
{
    // The reading thread calls into this object: it ends first.
    m_reader.reset();
}

void ShownInput::Choose(const Choice& choice)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_showClicks = choice.clicks;
        m_showKeys = choice.keys;
        if (!choice.clicks)
            m_rings = ClickRings();
        // A caption of typed text goes at once when only shortcuts are to
        // show from now on.
        if (!choice.keys || (choice.shortcutsOnly && !m_choice.shortcutsOnly))
            m_caption = KeyCaption();
        // Set after the possible reset above, since a new KeyCaption does not carry the setting
        // over.
        m_caption.SetShortcutsOnly(choice.shortcutsOnly);
    }
    // Replaced only now, because the test above compares with the old choice. The reading thread
    // never looks at it; it goes by the two flags set under the lock.
    m_choice = choice;
    if (WantsInput())
        TellWhyNotHeard(WhyNotHeard());
    UpdateListening();
}

void ShownInput::TellWhyNotHeard(const std::string& why)
{
    if (why.empty() || m_told)
        return;
    m_told = true;
    if (m_wayland)
        wxLogWarning(_("Clicks and keys cannot be shown on a Wayland desktop: it does not let "
                       "one program see the input of others. The video is recorded "
                       "without them."));
    else
        wxLogWarning(_("Clicks and keys cannot be shown: %s."),
                     wxGetTranslation(wxString::FromUTF8(why), kProgramCatalog));
}

void ShownInput::SetRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    UpdateListening();
}

bool ShownInput::Listening() const
{
    return m_reader != nullptr;
}

// The first call opens a reader only to see whether that works and drops it at once; later calls
// repeat the stored answer. A failure to start shows up only in UpdateListening, which stores it
// here too.
std::string ShownInput::WhyNotHeard()
{
    if (m_wayland)
        return wxTRANSLATE("a Wayland desktop does not tell them");
    if (!m_probed)
    {
        m_probed = true;
        std::string why;
        if (!X11InputReader::Open(m_display, &why))
            m_whyNotHeard = why;
    }
    return m_whyNotHeard;
}

void ShownInput::UpdateListening()
{
    const bool wanted = m_recording && WantsInput() && WhyNotHeard().empty();
    // A change from clicks to keys during a recording keeps the same reader; Click and Key drop
    // what is not wanted.
    if (wanted == Listening())
        return;
    if (!wanted)
    {
        // Dropping the reader joins its thread, so no press can arrive after Forget. m_mutex must
        // not be held here: the thread may be waiting for it in Click or Key, and the join would
        // never end.
        m_reader.reset();
        Forget();
        return;
    }
    std::string why;
    // A new connection, which can fail even though the probe worked.
    m_reader = X11InputReader::Open(m_display, &why);
    X11InputReader::Callbacks callbacks;
    callbacks.click = [this](MouseButton button, int x, int y) {
        Click(button, x, y, Clock::now());
    };
    callbacks.key = [this](const KeyStroke& stroke) { Key(stroke, Clock::now()); };
    if (!m_reader || !m_reader->Start(std::move(callbacks), &why))
    {
        m_reader.reset();
        // Not tried again in this run, and said once, as when the display
        // was first asked.
        m_probed = true;
        // A reason that is not empty keeps `wanted` false from now on.
        m_whyNotHeard = why;
        TellWhyNotHeard(why);
    }
}

// Clears the marks but keeps the shortcuts setting, which a fresh KeyCaption would lose.
void ShownInput::Forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool shortcutsOnly = m_caption.ShortcutsOnly();
    m_rings = ClickRings();
    m_caption = KeyCaption();
    m_caption.SetShortcutsOnly(shortcutsOnly);
}

void ShownInput::Click(MouseButton button, int x, int y, Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested under the lock that Choose holds while clearing, so a late press cannot bring rings
    // back after they are turned off.
    if (m_showClicks)
        m_rings.Press(button, x, y, at);
}

void ShownInput::Key(const KeyStroke& stroke, Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_showKeys)
        m_caption.Press(stroke, at);
}

bool ShownInput::Active(Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stays true for one more frame after the last mark has gone, so that Draw runs once more and
    // clears m_drewLast.
    return m_drewLast || m_rings.Showing(now) || m_caption.Showing(now);
}

void ShownInput::Draw(unsigned char* picture, size_t stride, const PixelRect& region,
                      const PixelRect& drawable, Clock::time_point now)
{
    OverlayScene scene;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_drewLast && !m_rings.Showing(now) && !m_caption.Showing(now))
            return;
        m_rings.Forget(now);
        scene.rings = m_rings.At(now);
        scene.caption = m_caption.At(now);
        // Tells whether there was something to show, even if Paint then finds all of it outside
        // the drawable part.
        m_drewLast = !scene.IsEmpty();
        if (scene.IsEmpty())
            return;
    }
    // Drawn outside the lock: the reading thread never waits on a frame.
    m_painter.Paint(scene, picture, stride, region, drawable);
}
