// One launched encoder: the process, its error output, and how far it got
// when it tells that on its standard output. It tells its owner when it
// ends, with what was left of its output read.
#ifndef TARVION_ENCODER_PROCESS_H
#define TARVION_ENCODER_PROCESS_H

#include "encoder_progress.h"
#include "encoder_report.h"

#include <wx/process.h>

#include <chrono>
#include <optional>
#include <vector>

class EncoderProcess;

class EncoderOwner
{
public:
    virtual ~EncoderOwner() = default;
    // The process has ended and its output is read; the object is deleted
    // right after this returns.
    virtual void OnEncoderEnded(EncoderProcess& encoder, int exitCode) = 0;
};

class EncoderProcess : public wxProcess
{
public:
    explicit EncoderProcess(EncoderOwner* owner);
    ~EncoderProcess() override;

    // Starts the encoder with the arguments, its error output piped to this
    // object, as the leader of a process group of its own (so that stopping
    // it reaches a wrapper's children too). 0; when it could not start, the
    // system's error number, or -1 when none tells why. The toolkit's own
    // line is not logged. It runs in `workingFolder` when one is given.
    int Launch(const std::vector<wxString>& args, const wxString& workingFolder = wxString());

    // Asks the encoder and everything it started to end (SIGTERM).
    void Terminate();
    // Ends them at once (SIGKILL), for those that ignore Terminate.
    void Kill();

    // The owner is gone: the process ends on its own and this object with it.
    void Forget();

    // Reads the error output that has arrived, without waiting.
    void ReadOutput();

    long Pid() const { return m_pid; }
    // When it was launched, and when Terminate was first called.
    std::chrono::steady_clock::time_point LaunchTime() const { return m_launched; }
    const std::optional<std::chrono::steady_clock::time_point>& TerminateTime() const
    {
        return m_terminated;
    }
    // Whether Kill was called.
    bool Killed() const { return m_killed; }
    wxString LastError() const { return m_errors.LastLine(); }
    // What it told of its progress ("-progress pipe:1") so far.
    const EncoderProgress& Progress() const { return m_progress; }

protected:
    void OnTerminate(int pid, int status) override;

private:
    EncoderOwner* m_owner;
    long m_pid = 0;
    std::chrono::steady_clock::time_point m_launched;
    std::optional<std::chrono::steady_clock::time_point> m_terminated;
    bool m_killed = false;
    ErrorTail m_errors;
    EncoderProgress m_progress;
};

#endif
