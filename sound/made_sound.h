// The sound a recording has made for the encoder and the connection has not
// taken yet (s16le, interleaved). The recording appends to it; the writer of
// the encoder's sound connection takes from its front and closes the
// connection once the sound is over. Between the two, nothing but this.
#ifndef TARVION_MADE_SOUND_H
#define TARVION_MADE_SOUND_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class MadeSound
{
public:
    // Made, not yet taken. The recording appends at the end.
    const std::vector<int16_t>& Samples() const { return m_samples; }
    std::vector<int16_t>& Samples() { return m_samples; }

    // The connection took the first `count` samples whole: they leave.
    void Taken(size_t count);

    // Everything up to the sound's end is made: the connection closes once
    // all of it is taken.
    void SetAllMade() { m_allMade = true; }
    // The stop's bound has run out: the connection closes at once, whatever
    // is left.
    void GiveUp() { m_givenUp = true; }
    // Whether the connection is to close now.
    bool Over() const { return m_givenUp || (m_allMade && m_samples.empty()); }

    // The connection failed: nothing more is made for it.
    void ConnectionFailed() { m_failed = true; }
    bool Failed() const { return m_failed; }

    // The writer: called each time more is made, and when the sound is over.
    // One at a time; empty when it goes.
    void SetTaker(std::function<void()> taker) { m_taker = std::move(taker); }
    bool HasTaker() const { return static_cast<bool>(m_taker); }
    void TellTaker()
    {
        if (m_taker)
            m_taker();
    }

private:
    std::vector<int16_t> m_samples;
    bool m_allMade = false;
    bool m_givenUp = false;
    bool m_failed = false;
    std::function<void()> m_taker;
};

#endif
