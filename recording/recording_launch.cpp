#include "recording_launch.h"

#include "encoder/encoder_command.h"
#include "encoder/launcher.h"
#include "encoder/replay_command.h"
#include "capture/i420_frame.h"
#include "sound/sound_format.h"
#include "sound/sound_launch.h"
#include "sound/sound_shift.h"
#include "lang/translate.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace
{
// Why the encoder works faster than usual, for the pane.
wxString SpeedNotice(EncoderSpeed speed, EncoderSpeedSetting setting, const CaptureRequest& capture)
{
    if (setting != EncoderSpeedSetting::Automatic)
    {
        return wxString::Format(_("The encoder works at x264's %s speed, as the settings file "
                                  "asks (vitesseEncodage=%d)."),
                                X264Preset(speed), static_cast<int>(setting));
    }
    return wxString::Format(_("The encoder works at x264's %s speed to keep up with %dx%d at "
                              "%d frames per second on this machine: the file is larger than at "
                              "the usual speed, for the same quality."),
                            X264Preset(speed), capture.size.x, capture.size.y,
                            capture.framesPerSecond);
}
}

std::optional<wxString> LaunchRefusal(const RecordingRequest& request)
{
    if (!request.folder.empty() && !wxDirExists(request.folder))
    {
        const wxString why =
            wxString::Format(_("The destination folder \"%s\" does not exist."), request.folder);
        wxLogError("%s", why);
        return why;
    }
    // The toolkit cannot tell on this system that the program failed to
    // start: check first. The encoder and the reason are what the user
    // needs, not the whole command.
    if (const int error = CheckRunnable(request.encoderPath))
    {
        const wxString why = DescribeLaunchFailure(request.encoderPath, error);
        wxLogError("%s", why);
        return why;
    }
    return std::nullopt;
}

LaunchedRecording LaunchRecording(const RecordingRequest& request, const EncodingOptions& options,
                                  int port,
                                  const std::function<bool(const wxString& path)>& nameTaken,
                                  RecordingInProgress::EndedCallback ended,
                                  const wxString& piecesFolder)
{
    const bool replay = !piecesFolder.empty();
    RecordingRequest checked = request;
    if (replay)
        checked.folder.clear();
    if (const auto why = LaunchRefusal(checked))
        return {nullptr, *why};

    // The pane names the file by its full path, wherever the folder setting
    // is relative to.
    wxString folder = request.folder;
    if (!wxFileName(folder).IsAbsolute())
        folder = wxFileName::DirName(folder).GetAbsolutePath();
    const VideoOutput& output = options.output;
    const VideoFormatInfo& format = FormatInfo(output.format);
    const wxString timestamp = RecordingTimestamp(wxDateTime::Now());

    // A GIF is made once the recording is over: until then the recording
    // waits in a folder that only this user can read. The replay buffer's
    // pieces wait in its own.
    std::optional<GifPlan> gif;
    if (format.converted && !replay)
    {
        wxString why;
        gif = WithPrivateFolder(GifPlan{request.encoderPath, folder, timestamp, {}, {},
                                        output.gif, request.capture.framesPerSecond,
                                        EvenUp(request.capture.size.x)},
                                why);
        if (!gif)
            return {nullptr, why};
    }

    // The buffer's pieces have names of their own: no video's name is
    // taken for them.
    ClaimedPath claim{piecesFolder, false};
    if (!replay)
        claim = ClaimRecordingPath(
            gif ? gif->privateFolder : folder, timestamp, RecordedExtension(output.format),
            [&](const wxString& path) { return wxFileExists(path) || nameTaken(path); });
    const wxString& file = claim.path;
    EncoderJob job{request.encoderPath, request.capture.size, request.capture.framesPerSecond,
                   request.quality, port, std::nullopt, file};
    job.speed = ChooseEncoderSpeed(options.speed, request.capture.size,
                                   request.capture.framesPerSecond, EncoderCores());
    job.piecesFolder = piecesFolder;
    job.format = output.format;
    // No encoder will write over the claimed file: give the name back.
    const auto unclaim = [&] {
        if (claim.claimed)
            wxRemoveFile(file);
        if (gif)
            RemovePrivateFolder(*gif);
    };

    // Sound when it is asked for, the format carries it and it can be had;
    // otherwise one line says why and the video is recorded all the same.
    // The sources record before the encoder starts, so that nothing of the
    // start is lost.
    std::unique_ptr<SoundRecording> soundRecording;
    if (request.sound.record && !format.sound)
    {
        wxLogMessage(_("The sound is left out: a GIF has no sound."));
    }
    else
    {
        const SoundLaunch sound = PrepareSoundLaunch(request.sound.record, request.sound.source,
                                                     request.sound.secondSource);
        for (const wxString& notice : sound.notices)
            wxLogWarning("%s", notice);
        if (!sound.sources.empty())
        {
            // What the file puts between picture and sound: a recording's,
            // or that of the saves the buffer's pieces become.
            const int rate = request.capture.framesPerSecond;
            const long long delay = replay ? ReplayPictureDelayMicros(output.format)
                                           : PictureDelayMicros(output.format, rate);
            soundRecording =
                std::make_unique<SoundRecording>(sound.sources, SoundShiftMicros(delay, rate));
            job.sound = SoundInput{kSoundSampleFormat, kSoundRate, kSoundChannels};
        }
    }

    auto recording = std::make_unique<RecordingInProgress>(
        file, request.capture, std::move(soundRecording), std::move(ended));
    if (replay)
        recording->WriteReplayBuffer();
    if (gif)
        recording->ConvertToGif(*gif);
    // The buffer's encoder runs in its folder (replay_command.h).
    if (const int error = recording->Launch(EncoderArguments(job), piecesFolder))
    {
        unclaim();
        const wxString why = DescribeLaunchFailure(request.encoderPath, error);
        wxLogError("%s", why);
        return {nullptr, why};
    }
    if (job.speed != kUsualEncoderSpeed && FollowsEncoderSpeed(output.format))
        wxLogMessage("%s", SpeedNotice(job.speed, options.speed, request.capture));
    return {std::move(recording), wxString()};
}
