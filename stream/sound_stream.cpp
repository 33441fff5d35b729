#include "sound_stream.h"

#include "socket_write.h"
#include "sound/made_sound.h"

#include <wx/socket.h>

SoundStream::SoundStream(MadeSound& sound, wxSocketBase* sock) : m_sound(sound), m_sock(sock)
{
    // Writes never wait, and no event is needed: the sound's own pace asks
    // for each write.
    m_sock->SetFlags(wxSOCKET_NOWAIT_WRITE);
    m_sock->Notify(false);
    m_sound.SetTaker([this] { Write(); });
    Write();
}

SoundStream::~SoundStream()
{
    m_sound.SetTaker(nullptr);
    if (m_sock)
        Close();
}

void SoundStream::Write()
{
    if (!m_sock)
        return;
    wxSocketBase* sock = m_sock;
    const auto result = m_writer.Pump(m_sound, [sock](const unsigned char* data, size_t size) {
        return WriteWithoutWaiting(*sock, data, size);
    });
    if (result == PcmWriter::Result::Failed)
    {
        // The encoder has gone: nothing more to send.
        Close();
        m_sound.ConnectionFailed();
        return;
    }
    if (m_sound.Over())
        Close();
}

void SoundStream::Close()
{
    wxSocketBase* sock = m_sock;
    m_sock = nullptr;
    sock->Notify(false);
    // Closing it ends the encoder's sound input.
    sock->Destroy();
}
