// What Start recording does about sound: whether the recording gets it, the
// encoder's arguments either way, the line the pane shows when sound was
// asked for and cannot be had, and where frame 0 lies on the program's clock.
#ifndef TARVION_SOUND_LAUNCH_H
#define TARVION_SOUND_LAUNCH_H

#include "sound_sources.h"

#include <wx/string.h>

#include <chrono>
#include <vector>

struct SoundDecision
{
    bool withSound = false;
    wxString source;  // the source to record, by the server's name of it
    wxString notice;  // why there is no sound although it was asked for
};

// Decides from the settings and the server's answer. An empty source means
// the system's default source, recorded under its own name.
SoundDecision DecideSound(bool wanted, const wxString& source, const SoundServer& server);

struct SoundLaunch
{
    std::vector<wxString> args;  // the encoder's arguments, with sound or without
    bool withSound = false;
    wxString source;
    wxString notice;
    // Frame 0 is due at this moment, taken when the arguments were made,
    // right before the launch: the sound's time 0 is the same instant.
    std::chrono::steady_clock::time_point frameZero;
};

// Asks the server (only when sound is wanted; at most kSoundServerTimeout)
// and returns the arguments to launch.
SoundLaunch PrepareSoundLaunch(const std::vector<wxString>& videoArgs, bool wanted,
                               const wxString& source);

// The pane's line when the source of a running recording goes away.
wxString DescribeLostSound(const wxString& source);

#endif
