// Writing to a connection that never waits: what it takes at once is
// written, and what it does not is the caller's to try again later. The
// sound's stream writes this way; the frames have a writer thread of their
// own (frame_writer.h).
#ifndef TARVION_SOCKET_WRITE_H
#define TARVION_SOCKET_WRITE_H

#include <cstddef>
#include <functional>

class wxSocketBase;

// Writes up to size bytes; returns how many it took, 0 when the connection
// cannot take anything now (it would block), or -1 when it failed.
using ByteWriter = std::function<long(const unsigned char* data, size_t size)>;

// One write to a connection set not to wait (wxSOCKET_NOWAIT_WRITE), told
// as a ByteWriter tells it.
long WriteWithoutWaiting(wxSocketBase& sock, const unsigned char* data, size_t size);

// What writing as far as the connection takes did.
struct WriteOutcome
{
    size_t taken = 0;     // bytes the connection took
    bool failed = false;  // the connection failed; nothing more can go
};

// Writes until everything is taken, the connection takes nothing more now,
// or it fails.
WriteOutcome WriteWhatFits(const ByteWriter& write, const unsigned char* data, size_t size);

#endif
