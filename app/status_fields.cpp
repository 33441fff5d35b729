/*
 * Measures the status bar's fields and writes the text of the first. SizeStatusFields formats the
 * same translated templates that RecordingStateText fills in, so a state text added to one belongs
 * in the other too, or it may not fit. Neither keeps anything between calls: the widths come from
 * the bar's current font, the text from what the recorder reports at that moment.
 */
#include "status_fields.h"

#include "elapsed_time.h"
#include "lang/translate.h"
#include "recording/recorder.h"
#include "sound/sound_level.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

void SizeStatusFields(wxFrame& frame, const wxMenu& menu)
{
    // The frame needs its status bar, and the menu its entries, before this is called: both are
    // measured here.
    wxStatusBar* status = frame.GetStatusBar();
    wxClientDC dc(status);
    dc.SetFont(status->GetFont());
    const auto width = [&](const wxString& text) { return dc.GetTextExtent(text).x; };
    // With a border of 2 and characters 8 wide on average, the margin is 2 * 2 + 8 * 2 = 20
    // pixels.
    const int margin = 2 * status->GetBorderX() + dc.GetCharWidth() * 2;
    // The toolkit shows a highlighted menu entry's help there too.
    int longest = std::max(width(_("Starting the encoder...")),
                           width(wxString::Format(_("Recording in %d s"), 10)));
    // Each sample is put together as RecordingStateText does it, with two spaces before the level.
    for (const wxString& state :
         {_("Recording %s"), _("Paused %s"), _("Replay %s"), _("Replay paused %s")})
        longest = std::max(longest, width(wxString::Format(state, "00:00:00") + "  " +
                                          LevelText({1.0f, 1.0f})));
    longest = std::max(longest, width(wxString::Format(_("Making the GIF: %d %%"), 100)));
    for (const wxMenuItem* item : menu.GetMenuItems())
        longest = std::max(longest, width(item->GetHelp()));
    const int field0 = longest + margin;
    const int field1 = width(wxString::Format(_("%d Video created"), 9999)) + margin;

    // The toolkit takes a negative width as a share of what is left, so field 1 grows with the
    // frame.
    const int widths[] = {field0, -1};
    status->SetStatusWidths(2, widths);
    // With fields of 300 and 120 and a bar 24 high, 444 pixels are needed; a wider frame is left
    // as it is.
    const int needed = field0 + field1 + status->GetSize().y;  // the size grip is square
    if (frame.GetClientSize().x < needed)
        frame.SetClientSize(needed, frame.GetClientSize().y);
}

wxString RecordingStateText(const Recorder& recorder)
{
    // Idle and NotListening leave the switch, so a GIF's progress shows only when no recording
    // state has a text of its own.
    switch (recorder.State())
    {
        case RecorderState::Streaming:
        case RecorderState::Stopping:
        {
            // With sound, its level follows: a glance shows whether any comes.
            wxString text;
            if (recorder.ReplayCaptures())
            {
                // What a save would hold now, up to the length kept.
                const wxString held = FormatElapsed(std::max(0L, recorder.ReplaySecondsHeld()));
                text = recorder.IsPaused() ? wxString::Format(_("Replay paused %s"), held)
                                           : wxString::Format(_("Replay %s"), held);
            }
            else
            {
                const wxString elapsed = FormatElapsed(recorder.ElapsedSeconds());
                text = recorder.IsPaused() ? wxString::Format(_("Paused %s"), elapsed)
                                           : wxString::Format(_("Recording %s"), elapsed);
            }
            // Without a level the text stands alone, with no spaces trailing it.
            const wxString level = recorder.SoundLevelText();
            return level.empty() ? text : text + "  " + level;
        }
        case RecorderState::CountingDown:
            return wxString::Format(_("Recording in %d s"), recorder.CountdownLeft().value_or(0));
        case RecorderState::Starting:
            return _("Starting the encoder...");
        case RecorderState::Idle:
        case RecorderState::NotListening:
            break;
    }
    // A GIF made from the last recording shows how far it got.
    if (const auto percent = recorder.ConversionPercent())
        return wxString::Format(_("Making the GIF: %d %%"), *percent);
    return wxString();
}
