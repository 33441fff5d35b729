// Tells the desktop when a recording ends, whether the window is shown or
// not: the video written, with its length and a button that shows it in its
// folder, or the fault that lost it. The pane's lines stay as they are.
#ifndef TARVION_VIDEO_NOTIFIER_H
#define TARVION_VIDEO_NOTIFIER_H

#include "desktop_notifications.h"
#include "recording/recording_end.h"

class VideoNotifier
{
public:
    // `offerFolder` false when nothing will be left to answer the button.
    void RecordingFinished(const RecordingEnd& end, bool offerFolder);
    void RecordingNotStarted(const wxString& why);
    void ReplayNotSaved(const wxString& why);

private:
    void ShowInFolder(const wxString& video);

    DesktopNotifications m_desktop;
};

#endif
