#include "sound_launch.h"

#include "lang/translate.h"
#include "sound_arguments.h"

namespace
{
// The sound server's library words its errors in English: the ones a
// connection can end with are given in the interface's language here.
[[maybe_unused]] const char* const kSoundServerErrors[] = {
    wxTRANSLATE("Access denied"),
    wxTRANSLATE("Connection refused"),
    wxTRANSLATE("Protocol error"),
    wxTRANSLATE("Timeout"),
    wxTRANSLATE("No authentication key"),
    wxTRANSLATE("Internal error"),
    wxTRANSLATE("Connection terminated"),
    wxTRANSLATE("Invalid server"),
    wxTRANSLATE("Incompatible protocol version"),
};
}

SoundDecision DecideSound(bool wanted, const wxString& source, const SoundServer& server)
{
    SoundDecision decision;
    if (!wanted)
        return decision;
    if (!server.reachable)
    {
        decision.notice = wxString::Format(
            _("Recording without sound: no sound server answers (%s)."),
            wxGetTranslation(wxString::FromUTF8(server.error), kProgramCatalog));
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
