// What the desktop is told when a recording ends: the video written, with
// its length and an offer to open its folder, or the fault that lost it.
// No display: the texts are tested on their own.
#ifndef TARVION_VIDEO_NOTICE_H
#define TARVION_VIDEO_NOTICE_H

#include "recording/recording_end.h"

#include <wx/string.h>

#include <chrono>

struct VideoNotice
{
    wxString summary;
    wxString body;
    // A recording was lost: the notification stays until the user saw it.
    bool critical = false;
    // The video the notification's action shows in its folder; empty when
    // it offers none.
    wxString video;
};

// The notice for a recording that ended; `offerFolder` false when nothing
// will be left to answer the action (the program ends right after).
VideoNotice DescribeFinishedRecording(const RecordingEnd& end, bool offerFolder);

// The title of a failure that is the replay buffer's: a save that wrote no
// video, or the buffer that stopped on a fault.
wxString ReplayFailureSummary(RecordingEnd::Kind kind);

// The notice for a recording that could not start, with the pane's reason.
VideoNotice DescribeRecordingNotStarted(const wxString& why);

// A video's length: tenths of a second below a minute, m:ss from a minute
// on, h:mm:ss from an hour on.
wxString FormatVideoLength(std::chrono::milliseconds length);

// The text of the action that opens the video's folder.
wxString OpenFolderLabel();

#endif
