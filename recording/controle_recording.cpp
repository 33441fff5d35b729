// Start and stop of a recording and the capture tick.
#include "app/controle.h"

#include <wx/socket.h>
#include <wx/timer.h>

void Controle::OnStartRecording(wxCommandEvent& WXUNUSED(event))
{
}

void Controle::OnStopRecording(wxCommandEvent& WXUNUSED(event))
{
    if (m_timer)
        m_timer->Stop();
    if (m_sock)
    {
        m_sock->Destroy();
        m_sock = nullptr;
    }
}

void Controle::OnTimer(wxTimerEvent& WXUNUSED(event))
{
}
