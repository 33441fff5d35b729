#include "sound_launch.h"

#include "lang/translate.h"
#include "sound_arguments.h"

SoundDecision DecideSound(bool wanted, const wxString& source, const SoundServer& server)
{
    SoundDecision decision;
    if (!wanted)
        return decision;
    if (!server.reachable)
    {
        decision.notice = wxString::Format(
            _("Recording without sound: no sound server answers (%s)."),
            wxString::FromUTF8(server.error));
        return decision;
    }
    const SoundSource* found = server.Find(source.utf8_string());
    if (!found)
    {
        decision.notice =
            source.empty()
                ? wxString(_("Recording without sound: the sound server has no source."))
                : wxString::Format(_("Recording without sound: there is no sound source \"%s\"."),
                                   source);
        return decision;
    }
    decision.withSound = true;
    decision.source = wxString::FromUTF8(found->name);
    return decision;
}

SoundLaunch PrepareSoundLaunch(const std::vector<wxString>& videoArgs, bool wanted,
                               const wxString& source)
{
    SoundLaunch launch;
    const SoundDecision decision =
        DecideSound(wanted, source, wanted ? QuerySoundServer() : SoundServer());
    launch.withSound = decision.withSound;
    launch.source = decision.source;
    launch.notice = decision.notice;

    // Both clocks read together: the program paces frames on the steady
    // clock, the encoder stamps sound with the system clock.
    launch.frameZero = std::chrono::steady_clock::now();
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    launch.args = launch.withSound ? WithSound(videoArgs, launch.source, wall) : videoArgs;
    return launch;
}

wxString DescribeLostSound(const wxString& source)
{
    return wxString::Format(
        _("The sound source \"%s\" went away during the recording; the video goes on."), source);
}
