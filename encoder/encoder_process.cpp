#include "encoder_process.h"

#include "process_tree.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include <cerrno>

#include <signal.h>

EncoderProcess::EncoderProcess(EncoderOwner* owner) : m_owner(owner)
{
    // Must precede wxExecute, which creates the pipes only for a redirected process.
    Redirect();
}

EncoderProcess::~EncoderProcess() = default;

void EncoderProcess::Forget()
{
    m_owner = nullptr;
}

int EncoderProcess::Launch(const std::vector<wxString>& args, const wxString& workingFolder)
{
    std::vector<wxCharBuffer> buffers;
    std::vector<const char*> argv;
    for (const wxString& arg : args)
        buffers.push_back(arg.fn_str());
    // A program named by a path relative to this process's folder stays
    // that program when it runs in another folder (a bare name is looked
    // up in PATH wherever it runs).
    if (!workingFolder.empty() && !args.empty() && args[0].Contains('/') &&
        !wxFileName(args[0]).IsAbsolute())
    {
        wxFileName program(args[0]);
        program.MakeAbsolute();
        buffers[0] = program.GetFullPath().fn_str();
    }
    for (const wxCharBuffer& buffer : buffers)
        argv.push_back(buffer.data());
    argv.push_back(nullptr);

    m_launched = std::chrono::steady_clock::now();
    int error = 0;
    {
        // The toolkit's line names the whole argument vector: the caller
        // says it in a sentence instead.
        wxLogNull quiet;
        errno = 0;
        wxExecuteEnv place;
        place.cwd = workingFolder;
        m_pid = wxExecute(argv.data(),
                          wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE | wxEXEC_MAKE_GROUP_LEADER, this,
                          workingFolder.empty() ? nullptr : &place);
        error = errno;
    }
    if (m_pid <= 0)
        return error ? error : -1;
    // The encoder never reads its input: the frames come over the socket.
    CloseOutput();
    return 0;
}

void EncoderProcess::Terminate()
{
    // Keeps the time of the first call; later calls only send the signal again.
    if (!m_terminated)
        m_terminated = std::chrono::steady_clock::now();
    SignalProcessTree(m_pid, SIGTERM);
}

void EncoderProcess::Kill()
{
    m_killed = true;
    SignalProcessTree(m_pid, SIGKILL);
}

void EncoderProcess::ReadOutput()
{
    char buffer[4096];
    for (wxInputStream* in : {GetErrorStream(), GetInputStream()})
    {
        while (in && in->CanRead())
        {
            in->Read(buffer, sizeof buffer);
            const size_t got = in->LastRead();
            if (got == 0)
                break;
            if (in == GetErrorStream())
                m_errors.Append(wxString::FromUTF8(buffer, got));
            else
                m_progress.Append(wxString::FromUTF8(buffer, got));
        }
    }
}

void EncoderProcess::OnTerminate(int WXUNUSED(pid), int status)
{
    // Drained first, so that LastError is complete when the owner asks for it.
    ReadOutput();
    if (m_owner)
        m_owner->OnEncoderEnded(*this, status);
    delete this;
}
