// Where a stream's frames come from: a region of the screen grabbed into an
// I420 frame each frame period. The screen grabber is the program's one
// source; the tests give the recorder one of their own that needs no
// display.
#ifndef TARVION_FRAME_SOURCE_H
#define TARVION_FRAME_SOURCE_H

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>

class StreamFrames;

class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // The region of `size` whose top-left corner lies at `origin` as one
    // I420 frame, FrameBytes(size) long, which stays valid and unchanged
    // until the next Grab or Release. Null when the frame's memory cannot
    // be had; FailureText then says so, and another try may succeed.
    virtual const unsigned char* Grab(const wxPoint& origin, const wxSize& size) = 0;
    // Why the last Grab returned null; empty after one that succeeded.
    virtual const wxString& FailureText() const = 0;
    // Gives back the frame's memory between recordings.
    virtual void Release() = 0;

    // Draws the mouse pointer into every frame from now on, where the
    // source can (CanShowPointer).
    virtual void SetShowPointer(bool show) = 0;
    virtual bool CanShowPointer() const = 0;
    // Whether anything of the screen can be read.
    virtual bool CanRead() const = 0;
    // How the frames are made, for the log.
    virtual wxString Description() const = 0;
    // Takes the frames from the stream the desktop shared from now on
    // (none: back to the source's own way); `what` names it for the log.
    virtual void UseStream(std::shared_ptr<StreamFrames> stream, const wxString& what) = 0;
};

#endif
