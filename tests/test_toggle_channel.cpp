// What the toggle channel's instance end reads as a request, over a pair of
// connected Unix sockets: the line a client writes, whole or in pieces, and
// a client of before there was a choice, which writes nothing.
#include "app/toggle_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

TEST(ToggleChannel, TheRequestIsTheLineTheClientWrites)
{
    const struct
    {
        const char* name;
        std::vector<std::string> writes;  // in order, before the client closes or waits
        bool closes;                      // or leaves the connection open, writing no more
        ToggleRequest expected;
    } cases[] = {
        {"a pause", {kPauseRequest}, false, ToggleRequest::Pause},
        {"a recording's toggle", {kRecordingRequest}, false, ToggleRequest::Recording},
        {"a pause in two pieces", {"toggle-", "pause\n"}, false, ToggleRequest::Pause},
        {"nothing, waiting for the answer", {}, false, ToggleRequest::Recording},
        {"nothing, closed", {}, true, ToggleRequest::Recording},
        {"a pause without its line end, closed", {"toggle-pause"}, true,
         ToggleRequest::Recording},
        {"something else", {"toggle-everything\n"}, false, ToggleRequest::Recording},
        {"a save of the replay", {kSaveReplayRequest}, false, ToggleRequest::SaveReplay},
        {"a save cut short, closed", {"save-rep"}, true, ToggleRequest::Recording},
    };
    for (const auto& c : cases)
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        for (const std::string& piece : c.writes)
            ASSERT_EQ(write(ends[0], piece.data(), piece.size()),
                      static_cast<ssize_t>(piece.size()));
        if (c.closes)
            close(ends[0]);
        EXPECT_EQ(ReadToggleRequest(ends[1], 100), c.expected) << c.name;
        if (!c.closes)
            close(ends[0]);
        close(ends[1]);
    }
}
