/*
 * Turns the outcome of a recording into the texts of a notice, keeping no state between calls. A
 * failure gives a critical notice with the reason as its body; a written video gives its file
 * name, length and folder.
 */
#include "video_notice.h"

#include "lang/translate.h"

#include <wx/filename.h>

#include <algorithm>

VideoNotice DescribeFinishedRecording(const RecordingEnd& end, bool offerFolder)
{
    VideoNotice notice;
    if (!end.videoWritten)
    {
        // ReplayFailureSummary tells apart only the replay kinds and would title a plain recording
        // "Replay not saved", so that kind is picked out first.
        notice.summary = end.kind == RecordingEnd::Kind::Recording
                             ? _("Recording failed")
                             : ReplayFailureSummary(end.kind);
        notice.body = end.failure;
        notice.critical = true;
        return notice;
    }
    const wxFileName file(end.output);
    notice.summary = _("Video written");
    // TRANSLATORS: the video's file name, its length, and its folder.
    notice.body = wxString::Format(_("%s, %s long\nin %s"), file.GetFullName(),
                                   FormatVideoLength(end.length), file.GetPath());
    if (offerFolder)
        notice.video = end.output;
    return notice;
}

wxString ReplayFailureSummary(RecordingEnd::Kind kind)
{
    return kind == RecordingEnd::Kind::ReplayBuffer ? _("Replay buffer stopped")
                                                    : _("Replay not saved");
}

VideoNotice DescribeRecordingNotStarted(const wxString& why)
{
    VideoNotice notice;
    notice.summary = _("Recording failed");
    notice.body = why;
    notice.critical = true;
    return notice;
}

wxString FormatVideoLength(std::chrono::milliseconds length)
{
    // Rounding to tenths comes before the choice of format: 59,960 ms becomes 600 tenths and shows
    // as 1:00, not 60.0 s. A negative length counts as zero.
    const long tenths = std::max<long>(0, (length.count() + 50) / 100);
    if (tenths < 600)
    {
        // TRANSLATORS: a length in seconds, with one decimal.
        return wxString::Format(_("%.1f s"), tenths / 10.0);
    }
    // From here the tenths are cut off, not rounded: 61,900 ms is 619 tenths and shows as 1:01.
    const long seconds = tenths / 10;
    if (seconds < 3600)
        return wxString::Format("%ld:%02ld", seconds / 60, seconds % 60);
    return wxString::Format("%ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

wxString OpenFolderLabel()
{
    return _("Open folder");
}
