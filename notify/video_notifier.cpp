/*
 * Hands the notice for each recording outcome to the desktop's notification service. Pressing the
 * button of a written video leads through ShowInFolder to the file manager, or to the default
 * folder application if none answers.
 */
#include "video_notifier.h"

#include "video_notice.h"
#include "lang/translate.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace
{
// Leaves the action out, since its callback needs the notifier; RecordingFinished adds label and
// callback together.
DesktopNotification ToDesktop(const VideoNotice& notice)
{
    DesktopNotification notification;
    notification.summary = notice.summary.utf8_str();
    notification.body = notice.body.utf8_str();
    notification.critical = notice.critical;
    return notification;
}
}

void VideoNotifier::RecordingFinished(const RecordingEnd& end, bool offerFolder)
{
    const VideoNotice notice = DescribeFinishedRecording(end, offerFolder);
    DesktopNotification notification = ToDesktop(notice);
    if (!notice.video.empty())
    {
        notification.actionLabel = OpenFolderLabel().utf8_str();
        // Runs after this method has returned, so it holds its own copy of the path; the notifier
        // must still exist then.
        notification.onAction = [this, video = notice.video] { ShowInFolder(video); };
    }
    m_desktop.Show(std::move(notification));
}

void VideoNotifier::RecordingNotStarted(const wxString& why)
{
    m_desktop.Show(ToDesktop(DescribeRecordingNotStarted(why)));
}

void VideoNotifier::ReplayNotSaved(const wxString& why)
{
    // Borrows the body and the critical mark of a recording that could not start; only the title
    // differs.
    VideoNotice notice = DescribeRecordingNotStarted(why);
    notice.summary = ReplayFailureSummary(RecordingEnd::Kind::ReplaySave);
    m_desktop.Show(ToDesktop(notice));
}

// The file manager of the desktop shows the video selected; without one on
// the bus, the folder opens in the application the desktop opens folders
// with (xdg-open).
void VideoNotifier::ShowInFolder(const wxString& video)
{
    // Copied into the fallback, which may run after `video` is gone.
    const wxString folder = wxFileName(video).GetPath();
    m_desktop.ShowInFileManager(std::string(video.fn_str()), [folder] {
        if (!wxLaunchDefaultApplication(folder))
            wxLogWarning(_("The folder %s could not be opened: the desktop has no file manager "
                           "to show it."),
                         folder);
    });
}
