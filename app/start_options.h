// What the command line asks of the main window.
#ifndef TARVION_START_OPTIONS_H
#define TARVION_START_OPTIONS_H

#include "encoder/video_format.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>

struct StartOptions
{
    // Start a recording as soon as the window is up.
    bool startRecording = false;
    // Start the replay buffer as soon as the window is up (--replay).
    bool replay = false;
    // The X11 window recorded instead of the area (--window); 0 for none.
    uint32_t window = 0;
    // Stop it once it has streamed that long, then end the program when the
    // encoder has finished the file.
    std::optional<long> stopAfterSeconds;
    // The format of this run's videos, whatever the settings say; the
    // settings file keeps its own.
    std::optional<VideoFormat> format;
    // Called with the program's exit status once that is done: 0 only when a
    // video was written, whose full path is given then (empty otherwise).
    std::function<void(int status, const wxString& video)> finished;
    // Under --replay: called with the full path of each replay saved.
    std::function<void(const wxString& video)> saved;

    // A script runs the program: it waits for no prompt and reads failures
    // on standard error.
    bool Scripted() const { return startRecording || replay; }
};

#endif
