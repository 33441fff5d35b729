/*
 * Turns socket writes into the byte counts the streams work with, repeating them until one takes
 * nothing or fails.
 */
#include "socket_write.h"

#include <wx/socket.h>

long WriteWithoutWaiting(wxSocketBase& sock, const unsigned char* data, size_t size)
{
    sock.Write(data, static_cast<wxUint32>(size));
    // The count comes before the error state, so a write that took some bytes is reported as
    // progress.
    if (sock.LastWriteCount() > 0)
        return static_cast<long>(sock.LastWriteCount());
    if (!sock.Error() || sock.LastError() == wxSOCKET_WOULDBLOCK)
        return 0;
    return -1;
}

WriteOutcome WriteWhatFits(const ByteWriter& write, const unsigned char* data, size_t size)
{
    WriteOutcome outcome;
    while (outcome.taken < size)
    {
        const long taken = write(data + outcome.taken, size - outcome.taken);
        if (taken < 0)
        {
            outcome.failed = true;
            break;
        }
        if (taken == 0)
            break;
        outcome.taken += static_cast<size_t>(taken);
    }
    // Bytes taken before a failure are still reported along with it.
    return outcome;
}
