// The encoder's sound connection, fed with what the recording's sound has
// made (PCM: s16le, 48 kHz, stereo) as far as the connection takes it at
// once, never waiting. It is told each time more is made; when the sound is
// over it closes the connection, which ends the encoder's sound input, and
// when the connection fails it closes it and tells the sound, which then
// makes no more.
#ifndef TARVION_SOUND_STREAM_H
#define TARVION_SOUND_STREAM_H

#include "pcm_writer.h"

class MadeSound;
class wxSocketBase;

class SoundStream
{
public:
    // Takes the encoder's sound connection and sends what is made so far.
    // The sound must outlive the stream.
    SoundStream(MadeSound& sound, wxSocketBase* sock);
    // Closes the connection if it is still open, and leaves the sound.
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Writes as much of the sound made as the connection takes now.
    void Write();

    bool IsOpen() const { return m_sock != nullptr; }

private:
    void Close();

    MadeSound& m_sound;
    wxSocketBase* m_sock;
    PcmWriter m_writer;
};

#endif
