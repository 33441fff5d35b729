// Start and stop of a recording, the capture tick and the encoder processes.
#include "app/controle.h"

#include "app/ids.h"
#include "app/translate.h"
#include "file_sync.h"
#include "launcher.h"
#include "sound_launch.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/socket.h>
#include <wx/stream.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <sys/socket.h>

void Controle::OnStartRecording(wxCommandEvent& WXUNUSED(event))
{
    const wxString nom = RecordingTimestamp(wxDateTime::Now());
    const wxString output = RecordingPath(m_videoFolder, nom);
    const auto args = EncoderArguments(m_ffmpegPath, m_videoSize, m_port, output);

    if (!m_videoFolder.empty() && !wxDirExists(m_videoFolder))
    {
        wxLogError(_("The destination folder \"%s\" does not exist."), m_videoFolder);
        return;
    }
    // The toolkit cannot tell on this system that the program failed to
    // start: check first, and report it in the toolkit's own words.
    if (const int error = CheckRunnable(m_ffmpegPath))
    {
        errno = error;
        wxLogSysError(_("Execution of command '%s' failed"), DescribeCommand(args));
        return;
    }

    // Sound when it is asked for and can be had; otherwise one line says why
    // and the video is recorded all the same.
    const SoundLaunch sound = PrepareSoundLaunch(args, m_sound.record, m_sound.source);
    if (!sound.notice.empty())
        wxLogWarning("%s", sound.notice);

    std::vector<wxCharBuffer> buffers;
    std::vector<const char*> argv;
    for (const wxString& arg : sound.args)
        buffers.push_back(arg.fn_str());
    for (const wxCharBuffer& buffer : buffers)
        argv.push_back(buffer.data());
    argv.push_back(nullptr);

    // The process object tells when the encoder ends and carries its error
    // output, which the pane shows when it fails.
    auto* process = new wxProcess(this, ENCODER_ID);
    process->Redirect();
    const long pid = wxExecute(argv.data(), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, process);
    if (pid <= 0)
    {
        delete process;
        return;
    }
    process->CloseOutput();
    Encoder encoder{pid, process, m_videoSize, output, false, false, ErrorTail(), {}, {}};
    if (sound.withSound)
    {
        encoder.frameZero = sound.frameZero;
        // The watch calls from a thread of its own; the line is logged on
        // the window's.
        encoder.soundWatch = std::make_shared<SoundSourceWatch>(
            sound.source.utf8_string(), [this, source = sound.source] {
                CallAfter([source] { wxLogWarning("%s", DescribeLostSound(source)); });
            });
    }
    m_encoders.push_back(std::move(encoder));
}

void Controle::OnStopRecording(wxCommandEvent& WXUNUSED(event))
{
    StopRecording();
}

// Stop recording, and closing the window: the encoder gets what it is owed,
// its input ends, and no encoder that is still starting may record later.
void Controle::StopRecording()
{
    FinishStream();
    EndRecording();
    CancelUnconnectedEncoders();
}

// Before a recording is ended on purpose, the encoder gets every frame owed
// up to this moment: the frame still being written and those due since the
// last tick. Otherwise the end of the video would be cut short. The encoder
// is reading, so this is quick; a deadline bounds it all the same.
void Controle::FinishStream()
{
    if (!m_sock || !m_sock->IsConnected())
        return;
    const auto deadline = FramePacer::Clock::now() + std::chrono::seconds(2);
    m_sock->SetFlags(wxSOCKET_WAITALL | wxSOCKET_BLOCK);
    m_sock->SetTimeout(2);

    WriteFrames(deadline);
    if (!m_sock || m_stream.IsPending())
        return;
    const int copies = m_pacer.FramesDue(FramePacer::Clock::now());
    if (copies > 0)
        SendGrab(copies, deadline);
}

// Grabs the screen once and sends the picture as that many frames.
void Controle::SendGrab(int copies, std::optional<FramePacer::Clock::time_point> deadline)
{
    m_stats.Grabbed(copies);
    // The frame is the grabber's own buffer, written in place: it stays
    // unchanged until the stream is through with it, since no grab happens
    // while a frame is pending.
    const unsigned char* frame = m_grabber.Grab(m_streamSize);
    m_stream.Queue(frame, FrameBytes(m_streamSize), copies);
    m_pacer.Sent(copies);
    WriteFrames(deadline);
}

// An encoder launched but not connected yet would start a recording after
// the user asked for none: end it before it connects.
void Controle::CancelUnconnectedEncoders()
{
    for (Encoder& encoder : m_encoders)
    {
        if (encoder.connected || encoder.cancelled)
            continue;
        wxLogMessage(_("Stopping the encoder that had not started recording yet."));
        encoder.cancelled = true;
        wxProcess::Kill(static_cast<int>(encoder.pid), wxSIGTERM);
    }
}

void Controle::ReadEncoderOutput(Encoder& encoder)
{
    char buffer[4096];
    for (wxInputStream* in : {encoder.process->GetErrorStream(), encoder.process->GetInputStream()})
    {
        while (in && in->CanRead())
        {
            in->Read(buffer, sizeof buffer);
            const size_t got = in->LastRead();
            if (got == 0)
                break;
            if (in == encoder.process->GetErrorStream())
                encoder.errors.Append(wxString::FromUTF8(buffer, got));
        }
    }
}

void Controle::OnEncoderEnded(wxProcessEvent& event)
{
    const auto ended = std::find_if(m_encoders.begin(), m_encoders.end(),
                                    [&](const Encoder& e) { return e.pid == event.GetPid(); });
    if (ended == m_encoders.end())
        return;

    ReadEncoderOutput(*ended);
    if (!ended->cancelled)
    {
        const wxFileName file(ended->output);
        const bool exists = file.FileExists();
        if (exists)
            SyncFileToDisk(ended->output);
        const wxString line =
            DescribeEncoderEnd(event.GetExitCode(), ended->errors.LastLine(), ended->output, exists,
                               exists ? file.GetSize().GetValue() : 0);
        if (event.GetExitCode() == 0 && exists)
            wxLogMessage("%s", line);
        else
            wxLogError("%s", line);
    }
    delete ended->process;
    m_encoders.erase(ended);
}

void Controle::BeginStreaming(wxSocketBase* sock, const wxSize& size)
{
    m_streamSize = size;
    m_stream.Reset();
    m_pacer = FramePacer();
    m_streamStart = FramePacer::Clock::now();
    m_shownSeconds = -1;
    UpdateRecordingTime();
    m_stats = CaptureStats();

    // The first grab at a size sets up the grabber's buffers, which costs
    // far more than a grab; done now, it does not hold up the first tick.
    m_grabber.Grab(size);

    // A send buffer that holds a whole frame lets the kernel take each frame
    // in one write, where the system allows a buffer that large.
    const int sendBuffer = SendBufferFor(FrameBytes(size), SystemSendBufferLimit());
    if (sendBuffer > 0)
        sock->SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
}

CaptureStats Controle::GetCaptureStats() const
{
    CaptureStats stats = m_stats;
    stats.started = m_pacer.StartTime();
    stats.framesDue = m_pacer.FramesExpected();
    stats.framesSent = m_pacer.FramesSent();
    stats.framesGivenUp = m_pacer.FramesGivenUp();
    return stats;
}

void Controle::EndRecording()
{
    if (m_timer)
        m_timer->Stop();
    m_stream.Reset();
    if (m_sock)
    {
        // Destroyed later by the toolkit, once the events already queued for
        // it are handled; closing it ends the encoder's input.
        m_sock->Destroy();
        m_sock = nullptr;
        ShowRecordingState(wxString());
    }
    m_streamOutput.clear();
}

// Once a second while streaming: the time in status field 0, the encoder's
// error output read, and what it wrote pushed to the disk.
void Controle::UpdateRecordingTime()
{
    const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                               FramePacer::Clock::now() - m_streamStart)
                                               .count());
    if (seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    ShowRecordingState(wxString::Format(_("Recording %s"), FormatElapsed(seconds)));

    for (Encoder& encoder : m_encoders)
        ReadEncoderOutput(encoder);
    if (!m_streamOutput.empty() && seconds > 0)
        SyncFileToDisk(m_streamOutput);
}

void Controle::ShowRecordingState(const wxString& text)
{
    // While a menu is open the field shows the highlighted item's help.
    if (!m_menuOpen)
        SetStatusText(text, 0);
}

void Controle::OnMenuOpenOrClose(wxMenuEvent& event)
{
    m_menuOpen = event.GetEventType() == wxEVT_MENU_OPEN;
    if (!m_menuOpen)
        m_shownSeconds = -1;  // show the time again at the next tick
    event.Skip();
}

void Controle::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    if (!m_sock)
        return;
    WorkTimer tick(m_stats);

    // The encoder is still reading the last frame: try to push more of it;
    // the missing frames are made up once it is through.
    if (m_stream.IsPending())
    {
        m_stats.Waiting();
        WriteFrames();
        return;
    }

    if (!m_sock->IsConnected())
    {
        EndRecording();
        return;
    }

    const auto now = FramePacer::Clock::now();
    const int copies = m_pacer.FramesDue(now);
    KeepTimerInStep(now);
    if (copies > 0)
        SendGrab(copies);
    else
        m_stats.Early();
    if (m_sock)
        UpdateRecordingTime();
}

// The toolkit's timer counts each period from the moment its last tick was
// handled, so its ticks slip later and later behind the clock, and every so
// often a frame would go out as a copy of the one before. Aiming each period
// at the next frame's due time keeps the ticks in step.
void Controle::KeepTimerInStep(FramePacer::Clock::time_point now)
{
    const int interval = m_pacer.MillisecondsToNextFrame(now);
    if (interval != m_timer->GetInterval())
        m_timer->Start(interval, wxTIMER_CONTINUOUS);
}

void Controle::WriteFrames(std::optional<FramePacer::Clock::time_point> deadline)
{
    wxSocketBase* sock = m_sock;
    const auto result = m_stream.Pump([this, sock, deadline](const unsigned char* data, size_t size) -> long {
        if (deadline && FramePacer::Clock::now() > *deadline)
            return -1;
        ++m_stats.writeCalls;
        sock->Write(data, static_cast<wxUint32>(size));
        if (sock->LastWriteCount() > 0)
            return static_cast<long>(sock->LastWriteCount());
        if (!sock->Error() || sock->LastError() == wxSOCKET_WOULDBLOCK)
            return 0;
        return -1;
    });
    if (result == FrameStream::Result::Failed)
        EndRecording();
}

void Controle::OnClose(wxCloseEvent& event)
{
    // Closing the window ends a recording as Stop does, so that the encoder
    // completes its file.
    StopRecording();
    event.Skip();
}
