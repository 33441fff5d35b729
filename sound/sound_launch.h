// What Start recording does about sound: whether the recording gets it and
// from which sources, and the lines the pane shows when a source that was
// asked for cannot be had. The sound reaches the encoder in the one format of
// sound_format.h.
#ifndef TARVION_SOUND_LAUNCH_H
#define TARVION_SOUND_LAUNCH_H

#include "sound_sources.h"

#include <wx/string.h>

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

// The second source, recorded beside the first: none when `source` is empty,
// when there is no first, or when it is the first again; a line when it does
// not exist.
SoundDecision DecideSecondSound(const wxString& source, const SoundDecision& first,
                                const SoundServer& server);

struct SoundLaunch
{
    std::vector<wxString> sources;  // the sources to record, one or two; none without sound
    std::vector<wxString> notices;  // lines for the pane
};

// Asks the server (only when sound is wanted; at most kSoundServerTimeout)
// which of the sources asked for the recording gets.
SoundLaunch PrepareSoundLaunch(bool wanted, const wxString& source, const wxString& secondSource);

// The pane's line when the source of a running recording goes away.
wxString DescribeLostSound(const wxString& source);

#endif
