// One launched encoder: the process, its error output, and what it was asked
// to record. It tells its owner when it ends, with what was left of its
// output read.
#ifndef TARVION_ENCODER_PROCESS_H
#define TARVION_ENCODER_PROCESS_H

#include "capture/capture_request.h"
#include "encoder_report.h"

#include <wx/process.h>

#include <chrono>
#include <memory>
#include <optional>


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
    EncoderProcess(EncoderOwner* owner, const wxString& output, const CaptureRequest& capture);
    ~EncoderProcess() override;

    // Starts the encoder with the arguments, its error output piped to this
    // object, as the leader of a process group of its own (so that stopping
    // it reaches a wrapper's children too). 0; when it could not start, the
    // system's error number, or -1 when none tells why. The toolkit's own
    // line is not logged.
    int Launch(const std::vector<wxString>& args);

    // Asks the encoder and everything it started to end (SIGTERM).
    void Terminate();
    // Ends them at once (SIGKILL), for those that ignore Terminate.
    void Kill();

    // The owner is gone: the process ends on its own and this object with it.
    void Forget();

    // With sound, frame 0 is due at the moment the encoder was launched: the
    // sound's time 0.
    std::optional<std::chrono::steady_clock::time_point> frameZero;

    // Reads the error output that has arrived, without waiting.
    void ReadOutput();

    long Pid() const { return m_pid; }
    // When it was launched, and when Terminate was first called.
    std::chrono::steady_clock::time_point LaunchTime() const { return m_launched; }
    const std::optional<std::chrono::steady_clock::time_point>& TerminateTime() const
    {
        return m_terminated;
    }
    const wxString& Output() const { return m_output; }
    const CaptureRequest& Capture() const { return m_capture; }
    wxString LastError() const { return m_errors.LastLine(); }

    // The recording's side of it.
    bool connected = false;   // it was given a connection
    bool cancelled = false;   // Stop ended it before it connected
    bool timedOut = false;    // ended because it did not connect in time
    bool killed = false;      // Kill was called
    bool hung = false;        // ended because it did not complete its file in time
    bool reported = false;    // its end needs no line of its own
    wxString reportedLine;    // the line that told of its end instead
    // Set when its recording was stopped: by when it must have completed its
    // file, and how long that gave it.
    std::optional<std::chrono::steady_clock::time_point> finishBy;
    std::chrono::milliseconds finishBound{0};
    long framesStreamed = 0;
    long framesGivenUp = 0;

protected:
    void OnTerminate(int pid, int status) override;

private:
    EncoderOwner* m_owner;
    long m_pid = 0;
    std::chrono::steady_clock::time_point m_launched;
    std::optional<std::chrono::steady_clock::time_point> m_terminated;
    wxString m_output;
    CaptureRequest m_capture;
    ErrorTail m_errors;
};

#endif
