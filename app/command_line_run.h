// The recording that the command line asks for (--start-recording): started
// once the window is up, and with --stop-after stopped once it holds that
// long, after which the program ends, once, with its status and the video.
// No toolkit window: the window hands it what it needs as functions.
#ifndef TARVION_COMMAND_LINE_RUN_H
#define TARVION_COMMAND_LINE_RUN_H

#include "start_options.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>

class CommandLineRun
{
public:
    // What the run asks of the window and its recorder.
    struct Hooks
    {
        // The Start the menu runs; a refusal comes back through StartFailed.
        std::function<void()> start;
        // The start of the replay buffer the menu runs (--replay).
        std::function<void()> startReplay;
        std::function<void()> stop;
        // Whether frames are being streamed.
        std::function<bool()> streaming;
        // How much longer until the recording holds that long.
        std::function<std::chrono::milliseconds(std::chrono::seconds length)> timeUntilRecorded;
        // Closes the window, which ends the program.
        std::function<void()> close;
    };

    CommandLineRun(StartOptions options, Hooks hooks);

    // Starts the recording when the command line asked for one.
    void Begin();
    // The recorder's state changed: once frames stream, the stop timer runs.
    void RecorderChanged();
    // The recording asked for did not start, whatever refused it.
    void StartFailed();
    // A recording ended.
    void RecordingFinished(bool videoWritten, const wxString& video);
    // A save of the replay buffer ended: under --replay its path is told.
    void ReplaySaved(bool videoWritten, const wxString& video);
    // Whether the program ends when the recording does (--stop-after): no
    // one would be there to answer the notification's button.
    bool EndsWithRecording() const;

private:
    class StopTimer : public wxTimer
    {
    public:
        explicit StopTimer(CommandLineRun& run) : m_run(run) {}
        void Notify() override { m_run.OnStopTime(); }

    private:
        CommandLineRun& m_run;
    };

    void OnStopTime();
    std::chrono::milliseconds TimeLeft() const;
    void Finish(int status, const wxString& video);

    StartOptions m_options;
    Hooks m_hooks;
    StopTimer m_stopTimer;
    bool m_running = false;  // between Begin and the program's end
};

#endif
