// The sound's bytes over a connection that takes only what fits at the
// moment: the samples made are written as far as it takes them, those
// written whole leave the made sound, and one written in part stays there
// with its written part counted, so that its rest follows it and no byte is
// sent twice or lost.
#ifndef TARVION_PCM_WRITER_H
#define TARVION_PCM_WRITER_H

#include "socket_write.h"

#include <cstddef>

class MadeSound;

class PcmWriter
{
public:
    enum class Result
    {
        Done,     // everything made is written
        Pending,  // more to write once the connection can take it
        Failed    // the connection failed
    };

    // Writes as much of the made sound as the connection takes now.
    Result Pump(MadeSound& sound, const ByteWriter& write);

    // Bytes of the first sample made that are written already.
    size_t WrittenOfFirstSample() const { return m_sentBytes; }

private:
    size_t m_sentBytes = 0;
};

#endif
