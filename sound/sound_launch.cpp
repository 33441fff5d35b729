/*
 * Turns the sound settings into the sources to record and the lines for the pane.
 * PrepareSoundLaunch asks the server at most once and hands that one answer to both decisions, the
 * first before the second, because a second source is granted only beside a first that was.
 */
#include "sound_launch.h"

#include "lang/translate.h"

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
        // The error is kept in English until here; a wording the catalogue lacks is shown as it
        // came.
        decision.notice = wxString::Format(
            _("Recording without sound: no sound server answers (%s)."),
            wxGetTranslation(wxString::FromUTF8(server.error), kProgramCatalog));
        return decision;
    }
    // An empty name finds the server's default source. The pointer leads into server, so the name
    // is copied out below.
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
    // The name found, not the one asked for: with an empty setting and a default called "mic" this
    // holds "mic", which DecideSecondSound needs to notice a repeat.
    decision.source = wxString::FromUTF8(found->name);
    return decision;
}

SoundDecision DecideSecondSound(const wxString& source, const SoundDecision& first,
                                const SoundServer& server)
{
    SoundDecision decision;
    if (source.empty() || !first.withSound)
        return decision;
    const SoundSource* found = server.Find(source.utf8_string());
    if (!found)
    {
        decision.notice = wxString::Format(
            _("There is no sound source \"%s\": only the first source is recorded."), source);
        return decision;
    }
    const wxString name = wxString::FromUTF8(found->name);
    // A repeat of the first source is dropped without a notice.
    if (name == first.source)
        return decision;
    decision.withSound = true;
    decision.source = name;
    return decision;
}

SoundLaunch PrepareSoundLaunch(bool wanted, const wxString& source, const wxString& secondSource)
{
    SoundLaunch launch;
    // With sound unwanted the server is not asked, and both decisions come back empty.
    const SoundServer server = wanted ? QuerySoundServer() : SoundServer();
    const SoundDecision first = DecideSound(wanted, source, server);
    const SoundDecision second = DecideSecondSound(secondSource, first, server);
    // The first source keeps index 0. At most one notice results, as a refused first silences the
    // second.
    for (const SoundDecision& decision : {first, second})
    {
        if (decision.withSound)
            launch.sources.push_back(decision.source);
        if (!decision.notice.empty())
            launch.notices.push_back(decision.notice);
    }
    return launch;
}

wxString DescribeLostSound(const wxString& source)
{
    return wxString::Format(
        _("The sound source \"%s\" went away during the recording; the video goes on."), source);
}
