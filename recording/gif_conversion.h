// An animated GIF made from a recording once its encoder has ended. The
// recording went into an intermediate in a private folder of the
// destination folder (gif_folder.h); two encoder runs make the GIF from it
// beside the other videos (encoder/gif_command.h), on the window's event
// loop without ever waiting on it, and the intermediate goes with its
// folder once the GIF is
// written. A GIF that cannot be made leaves the recording as it was: the
// intermediate becomes an MP4 in the destination folder, and the pane says
// so. Its end is told as a recording's end is.
#ifndef TARVION_GIF_CONVERSION_H
#define TARVION_GIF_CONVERSION_H

#include "gif_folder.h"
#include "recording_end.h"
#include "encoder/encoder_process.h"
#include "encoder/video_format.h"

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What a recording into a GIF needs beyond a video's.
struct GifPlan
{
    wxString encoderPath;
    wxString folder;          // where the GIF goes
    wxString timestamp;       // of the recording's start, for the GIF's name
    wxString privateFolder;   // holds the intermediate and the palette
    // Held while the folder is in use, by the recording and then by the
    // GIF's making, so that no start of another Tarvion takes it for one
    // that was left.
    std::shared_ptr<const FolderLock> privateFolderLock;
    GifLimits limits;
    int framesPerSecond = 0;  // the recording's
    int width = 0;            // the intermediate's
};

// The plan with its private folder made and locked inside `plan.folder`;
// none when no folder can be made, the error then in the pane and in `why`.
std::optional<GifPlan> WithPrivateFolder(GifPlan plan, wxString& why);

// What was recorded for a GIF that will not come: the intermediate moved
// into the destination folder as Video<timestamp>.mp4 (or the first free
// name after it). Its new path, or empty when it cannot be moved there and
// stays where it is.
wxString KeepAsVideo(const GifPlan& plan, const wxString& intermediate);

// Removes the private folder with what is left in it.
void RemovePrivateFolder(const GifPlan& plan);

class GifConversion : private EncoderOwner
{
public:
    using Clock = std::chrono::steady_clock;
    // Told once the GIF is written or has failed; it may destroy the
    // conversion.
    using EndedCallback = std::function<void(GifConversion& conversion, const RecordingEnd& end)>;

    // From the intermediate `recording`, `length` long; its end is told as
    // that of `kind` (a recording's, or a save's of the replay buffer).
    GifConversion(GifPlan plan, wxString recording, std::chrono::milliseconds length,
                  RecordingEnd::Kind kind, EndedCallback ended);
    // A run still going is left to end on its own.
    ~GifConversion() override;
    GifConversion(const GifConversion&) = delete;
    GifConversion& operator=(const GifConversion&) = delete;

    // Claims the GIF's name and launches the first run, with a line in the
    // pane. When nothing could be launched, the recording is kept as an MP4
    // and the end is returned at once, never told.
    std::optional<RecordingEnd> Begin();

    // The GIF's path, once claimed.
    const wxString& Output() const { return m_output; }
    // How far both runs together got, 0 to 100.
    int Percent() const;
    // Reads what the run wrote so far.
    void ReadOutput();
    // A run past its bound is ended; the GIF then fails.
    void EndIfOverdue(Clock::time_point now);

private:
    void OnEncoderEnded(EncoderProcess& encoder, int exitCode) override;
    // Launches run 0 (the palette) or 1 (the GIF); 0 or why not.
    int Launch(int run);
    RecordingEnd Succeeded();
    RecordingEnd Failed(const wxString& why);

    GifPlan m_plan;
    wxString m_recording;
    std::chrono::milliseconds m_length;
    RecordingEnd::Kind m_kind;
    EndedCallback m_ended;
    wxString m_output;
    wxString m_palette;
    bool m_claimed = false;
    EncoderProcess* m_encoder = nullptr;  // deletes itself once it has ended
    int m_run = 0;
    Clock::time_point m_runDue;
    // Set when a run was ended for taking too long: what the pane says.
    wxString m_overdue;
};

#endif
