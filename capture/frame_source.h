// Where a stream's frames come from: a region of the screen grabbed into an
// I420 frame each frame period, or word that it has not changed. The screen
// grabber is the program's one source; the tests give the recorder one of
// their own that needs no display.
#ifndef TARVION_FRAME_SOURCE_H
#define TARVION_FRAME_SOURCE_H

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

class StreamFrames;

class FrameSource
{
public:
    virtual ~FrameSource() = default;

    enum class GrabResult
    {
        Written,    // the region is in the frame
        Unchanged,  // nothing in the region changed: the previous frame stands
        Failed,     // the frame's memory cannot be had (FailureText)
        Ended       // the window recorded has gone (FailureText says so): the
                    // stream ends as Stop does; `frame` holds the last
                    // picture, or is left untouched with `havePrevious`
    };

    // Grabs the region of `size` whose top-left corner lies at `origin` into
    // `frame`, one I420 frame of FrameBytes(size). With `havePrevious` the
    // caller still holds the frame of this source's last grab, and the
    // source may answer Unchanged, leaving `frame` untouched, where it knows
    // that nothing of the region changed since (the pointer included, when
    // drawn); anything it cannot be sure of counts as a change. Failed when
    // the memory for the picture cannot be had; another try may succeed.
    virtual GrabResult GrabInto(const wxPoint& origin, const wxSize& size, unsigned char* frame,
                                bool havePrevious) = 0;
    // Why the last grab failed, or the sentence that says the source
    // ended; empty after one that succeeded.
    virtual const wxString& FailureText() const = 0;
    // Gives back the picture's memory between recordings.
    virtual void Release() = 0;

    // Draws the mouse pointer into every frame from now on, where the
    // source can (CanShowPointer).
    virtual void SetShowPointer(bool show) = 0;
    virtual bool CanShowPointer() const = 0;
    // Grabs one window (an X11 window id) from now on instead of the
    // region: its own picture wherever it goes, in a frame of the size
    // asked for; 0 goes back to the region. Until it is given back by
    // Release or another id.
    virtual void SetWindow(uint32_t window) = 0;

    // Whether anything of the screen can be read.
    virtual bool CanRead() const = 0;
    // How the frames are made, for the log.
    virtual wxString Description() const = 0;
    // Takes the frames from the stream the desktop shared from now on
    // (none: back to the source's own way); `what` names it for the log.
    virtual void UseStream(std::shared_ptr<StreamFrames> stream, const wxString& what) = 0;
};

#endif
