// Start and stop of a recording, the capture tick and the encoder processes.
#include "app/controle.h"

#include "app/ids.h"
#include "launcher.h"

#include <wx/log.h>
#include <wx/process.h>
#include <wx/socket.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>

void Controle::OnStartRecording(wxCommandEvent& WXUNUSED(event))
{
    const wxString nom = RecordingTimestamp(wxDateTime::Now());
    const auto args =
        EncoderArguments(m_ffmpegPath, m_videoSize, m_port, RecordingPath(m_videoFolder, nom));

    std::vector<wxCharBuffer> buffers;
    std::vector<const char*> argv;
    for (const wxString& arg : args)
        buffers.push_back(arg.fn_str());
    for (const wxCharBuffer& buffer : buffers)
        argv.push_back(buffer.data());
    argv.push_back(nullptr);

    // The process object lets the program know when the encoder ends, so
    // that it can be reaped and told apart from encoders still starting.
    auto* process = new wxProcess(this, ENCODER_ID);
    const long pid = wxExecute(argv.data(), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, process);
    if (pid <= 0)
    {
        delete process;
        return;
    }
    m_encoders.push_back(Encoder{pid, process, m_videoSize, false});
}

void Controle::OnStopRecording(wxCommandEvent& WXUNUSED(event))
{
    EndRecording();
    CancelUnconnectedEncoders();
}

// An encoder launched but not connected yet would start a recording after
// the user asked for none: end it before it connects.
void Controle::CancelUnconnectedEncoders()
{
    for (const Encoder& encoder : m_encoders)
    {
        if (encoder.connected)
            continue;
        wxLogMessage("Stopping the encoder that had not started recording yet.");
        wxProcess::Kill(static_cast<int>(encoder.pid), wxSIGTERM);
    }
}

void Controle::OnEncoderEnded(wxProcessEvent& event)
{
    const auto ended = std::find_if(m_encoders.begin(), m_encoders.end(),
                                    [&](const Encoder& e) { return e.pid == event.GetPid(); });
    if (ended == m_encoders.end())
        return;
    delete ended->process;
    m_encoders.erase(ended);
}

void Controle::BeginStreaming(wxSocketBase* WXUNUSED(sock), const wxSize& size)
{
    m_streamSize = size;
    m_stream.Reset();
    m_pacer = FramePacer();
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
    }
}

void Controle::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    if (!m_sock)
        return;

    // The encoder is still reading the last frame: try to push more of it;
    // the missing frames are made up once it is through.
    if (m_stream.IsPending())
    {
        WriteFrames();
        return;
    }

    if (!m_sock->IsConnected())
    {
        EndRecording();
        return;
    }

    const int copies = m_pacer.FramesDue(FramePacer::Clock::now());
    if (copies == 0)
        return;
    const unsigned char* frame = m_grabber.Grab(m_streamSize);
    m_stream.Queue(frame, FrameBytes(m_streamSize), copies);
    m_pacer.Sent(copies);
    WriteFrames();
}

void Controle::WriteFrames()
{
    wxSocketBase* sock = m_sock;
    const auto result = m_stream.Pump([sock](const unsigned char* data, size_t size) -> long {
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
    EndRecording();
    CancelUnconnectedEncoders();
    event.Skip();
}
