// Recording logic that needs no display: the encoder's arguments and the
// file's time stamp, frame pacing, whole-frame writing, the send buffer, the
// peer check and the conversion of X11 screen pixels.
#include "recording/encoder_report.h"
#include "recording/frame_pacer.h"
#include "recording/frame_stream.h"
#include "recording/launcher.h"
#include "recording/peer_check.h"
#include "recording/pixel_format.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <random>

using namespace std::chrono_literals;

// The stamp has no separators, so the zero padding is what keeps its fields apart: unpadded, 11
// January and 1 November would both read 111 after the year.
TEST(Launcher, TimestampIsTheLocalTimeWithTwoDigitFields)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {
        {2015, 3, 5, 9, 7, 3, "20150305090703"},
        {2024, 1, 31, 12, 30, 45, "20240131123045"},   // January
        {2024, 10, 1, 10, 10, 10, "20241001101010"},   // October, first day
        {2023, 12, 24, 0, 0, 0, "20231224000000"},     // midnight
        {1999, 12, 31, 23, 59, 59, "19991231235959"},  // last second of a day
    };
    for (const Case& c : cases)
    {
        // wxDateTime takes the day first and its Month enum starts at zero for January, so
        // October, 10 in the table, goes in as 9. Without the subtraction that row would give
        // 20241101101010.
        const wxDateTime local(static_cast<wxDateTime::wxDateTime_t>(c.day),
                               static_cast<wxDateTime::Month>(c.month - 1), c.year,
                               static_cast<wxDateTime::wxDateTime_t>(c.hour),
                               static_cast<wxDateTime::wxDateTime_t>(c.minute),
                               static_cast<wxDateTime::wxDateTime_t>(c.second));
        EXPECT_EQ(RecordingTimestamp(local), c.expected);
    }
}

// A separator is added where the folder is not empty and does not end in one already. An empty
// folder must give the bare name, relative to the working directory: a slash in front of it would
// aim at the root folder.
TEST(Launcher, OutputPathJoinsTheFolderWithOneSeparator)
{
    const struct
    {
        const char* folder;
        const char* expected;
    } cases[] = {
        {"/home/me/videos/", "/home/me/videos/Video20150305090703.mp4"},
        {"/home/me/videos", "/home/me/videos/Video20150305090703.mp4"},
        {"/home/me/my videos/", "/home/me/my videos/Video20150305090703.mp4"},
        {"//", "//Video20150305090703.mp4"},
        {"", "Video20150305090703.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingPath(c.folder, "20150305090703"), c.expected) << c.folder;
}

TEST(Launcher, ArgumentsKeepEachValueWhole)
{
    // Each vector element is one argument as the program receives it, with no shell in between.
    // The space, the double quotes and the folder starting with a dash must therefore come through
    // unquoted and unescaped.
    const auto args = EncoderArguments("/opt/my tools/ffmpeg", wxSize(640, 480), 3000,
                                       "/home/me/-my \"videos\"/Video20150305090703.mp4");
    // The order carries meaning for ffmpeg: options before -i describe the input, those after it
    // the output. Raw video has no header, so its pixel format, size and rate must be stated and
    // must match the bytes that are streamed. With -g 20 at 20 frames a second a keyframe comes at
    // least once a second, and each one starts a new fragment of the file.
    const std::vector<wxString> expected = {
        "/opt/my tools/ffmpeg",
        "-hide_banner", "-loglevel", "error", "-nostats",
        "-nostdin",
        "-f", "rawvideo",
        "-pixel_format", "yuv420p",
        "-video_size", "640x480",
        "-framerate", "20",
        "-i", "tcp://127.0.0.1:3000",
        "-colorspace", "smpte170m", "-color_range", "tv",
        "-color_primaries", "bt709", "-color_trc", "iec61966-2-1",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "20",
        "-g", "20",
        "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
        "-flush_packets", "1",
        "file:/home/me/-my \"videos\"/Video20150305090703.mp4",
    };
    EXPECT_EQ(args, expected);
    // The frames of an odd size come padded to even.
    const auto odd = EncoderArguments("ffmpeg", wxSize(641, 479), 3000, "v.mp4");
    // 641 rounds up to 642 and 479 to 480, because yuv420p stores colour at half the width and
    // half the height. The value is read as the element after its option, wherever that stands in
    // the list.
    EXPECT_EQ(odd[std::find(odd.begin(), odd.end(), "-video_size") - odd.begin() + 1], "642x480");
    // Unlike the arguments above, this text is for reading: an element with a space or a quote is
    // put in double quotes, its inner quotes get a backslash, and a plain one such as -i stays
    // bare.
    EXPECT_EQ(DescribeCommand({"/opt/my tools/ffmpeg", "-i", "a\"b"}),
              "\"/opt/my tools/ffmpeg\" -i \"a\\\"b\"");
}

// The result is an errno value, or 0 for a program that can be started. The first two rows need
// ffmpeg installed in /usr/bin and that folder in $PATH.
TEST(Launcher, RunnableCheckFindsWhatCannotBeStarted)
{
    // mkdtemp writes the folder's real name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/tarvion-run-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string plain = std::string(folder) + "/plain";
    FILE* f = fopen(plain.c_str(), "w");
    fputs("not a program\n", f);
    fclose(f);
    // chmod sets the mode outright, whatever the umask left of it. With no execute bit for anyone,
    // even root is refused, so the EACCES row holds under any user.
    chmod(plain.c_str(), 0644);

    const struct
    {
        wxString program;
        int error;
    } cases[] = {
        {"/usr/bin/ffmpeg", 0},
        {"ffmpeg", 0},  // looked up in $PATH
        {"", ENOENT},
        {"/no/such/ffmpeg", ENOENT},
        {"no-such-program-anywhere", ENOENT},
        {plain, EACCES},   // not executable, even for root
        {folder, EACCES},  // a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckRunnable(c.program), c.error) << c.program;

    // rmdir removes empty folders only, so the file has to go first.
    remove(plain.c_str());
    rmdir(folder);
}

// Text read from a pipe can be cut anywhere, so the pieces are joined before lines are looked for.
TEST(EncoderReport, LastErrorLineAcrossPieces)
{
    ErrorTail tail;
    EXPECT_EQ(tail.LastLine(), "");
    // A line that has no newline yet already counts, so the last words of an encoder that dies in
    // mid-line are not lost.
    tail.Append("first li");
    EXPECT_EQ(tail.LastLine(), "first li");
    // This piece completes "first line", adds an empty line and one of blanks with a carriage
    // return, and then begins another line.
    tail.Append("ne\n\n  \r\nsecond");
    EXPECT_EQ(tail.LastLine(), "second");
    // The line of three spaces is passed over as blank, and the answer is the line joined from the
    // last two pieces.
    tail.Append(" line\n   \n");
    EXPECT_EQ(tail.LastLine(), "second line");
}

// Success takes more than exit status 0: the output must exist and at least one frame must have
// been streamed. The rows with 785 bytes but no frame, and with 40 frames but no file, both end
// with status 0 and still count as no video.
TEST(EncoderReport, OneLineForEachWayAnEncoderEnds)
{
    const wxString file = "/v/Video20240101000000.mp4";
    struct Case
    {
        const char* name;
        EncoderEnd end;
        bool wroteVideo;
        wxString line;
    };
    // Fills an EncoderEnd from positional values, with the same output path each time. A negative
    // exit code stands for the signal that ended the process, so -9 is reported as signal 9.
    const auto end = [&](int exitCode, const char* error, bool exists, uint64_t bytes, long frames,
                         long givenUp) {
        EncoderEnd e;
        e.exitCode = exitCode;
        e.lastError = error;
        e.output = file;
        e.outputExists = exists;
        e.outputBytes = bytes;
        e.framesStreamed = frames;
        e.framesGivenUp = givenUp;
        return e;
    };
    // Sizes are in units of 1024 bytes: 1536 gives 1.5 KB. Lost time is the frames given up
    // divided by 20 a second: 134 make 6.7 s, and a single one, 0.05 s, shows as 0.1 s. The noun
    // follows the count, "1 frame" but "134 frames".
    const Case cases[] = {
        {"written", end(0, "", true, 1536, 80, 0), true, "Video written: " + file + " (1.5 KB)"},
        {"written short", end(0, "", true, 1536, 820, 1),
         true, "Video written: " + file + " (1.5 KB); 1 frame could not be sent in time: the video "
               "is 0.1 s shorter than the recording."},
        {"written much shorter", end(0, "", true, 2048, 820, 134), true,
         "Video written: " + file + " (2.0 KB); 134 frames could not be sent in time: the video is "
         "6.7 s shorter than the recording."},
        // An encoder that got no picture writes a file with no video in it.
        {"no frame, ended well", end(0, "", true, 785, 0, 0), false,
         "Nothing was recorded: the encoder ended before it received a picture."},
        {"no frame, failed", end(1, "file:/v/x.mp4: No such file or directory", false, 0, 0, 0),
         false,
         "Nothing was recorded. The encoder failed with exit status 1: file:/v/x.mp4: No such "
         "file or directory"},
        {"killed", end(-9, "", true, 1000, 40, 0), false, "The encoder was ended by signal 9."},
        {"no file", end(0, "", false, 0, 40, 0), false,
         "The encoder ended without writing the video."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WroteVideo(c.end), c.wroteVideo) << c.name;
        EXPECT_EQ(DescribeEncoderEnd(c.end).utf8_string(), c.line.utf8_string()) << c.name;
    }
}

// Hours appear from 3600 seconds on, and the minutes get a leading zero only behind them: 61 is
// 1:01, while 3600 is 1:00:00. A negative time, as after a clock set back, shows as zero.
TEST(EncoderReport, ElapsedTime)
{
    EXPECT_EQ(FormatElapsed(0), "0:00");
    EXPECT_EQ(FormatElapsed(59), "0:59");
    EXPECT_EQ(FormatElapsed(61), "1:01");
    EXPECT_EQ(FormatElapsed(3599), "59:59");
    EXPECT_EQ(FormatElapsed(3600), "1:00:00");
    EXPECT_EQ(FormatElapsed(-4), "0:00");
}

// One frame is due at the start and one more every 50 ms. Tick n comes at 50n + 1 ms, when n + 1
// frames should have gone out and n have, which leaves one.
TEST(FramePacer, OnTimeTicksSendOneFrameEach)
{
    FramePacer pacer;
    const auto t0 = FramePacer::Clock::now();
    for (int tick = 0; tick < 100; ++tick)
    {
        // The time is passed in, not read by the pacer, so the test plays five seconds without
        // waiting for them.
        const int due = pacer.FramesDue(t0 + tick * 50ms + 1ms);
        EXPECT_EQ(due, 1) << tick;
        pacer.Sent(due);
    }
    EXPECT_EQ(pacer.FramesSent(), 100);
}

// The count due is the frames that should be out by now less those sent, at most four a tick. In
// "one late tick", 170 ms calls for 170 / 50 + 1 = 4 frames; two were sent, so two are due. After
// the stall to 500 ms ten are missing, and they go out as 4, 4 and 4 while the clock adds two
// more; then one a tick again.
TEST(FramePacer, LateAndSkippedTicksAreMadeUpWithinBounds)
{
    struct Case
    {
        const char* name;
        std::vector<int> tickTimesMs;  // after the start
        std::vector<int> due;
    };
    const Case cases[] = {
        {"early tick", {0, 30, 50}, {1, 0, 1}},
        {"one late tick", {0, 50, 170, 200}, {1, 1, 2, 1}},
        {"skipped ticks", {0, 50, 250, 300}, {1, 1, 4, 1}},
        // More than four frames behind: caught up over several ticks.
        {"stall of half a second", {0, 500, 550, 600, 650}, {1, 4, 4, 4, 1}},
        // A stall beyond two seconds is given up instead of sent as a burst.
        {"long stall", {0, 10000, 10050, 10100}, {1, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        std::vector<int> due;
        for (int ms : c.tickTimesMs)
        {
            due.push_back(pacer.FramesDue(t0 + std::chrono::milliseconds(ms)));
            // Each answer goes back through Sent before the next tick, even when it is 0; the
            // expected numbers depend on that order.
            pacer.Sent(due.back());
        }
        EXPECT_EQ(due, c.due) << c.name;
    }
}

TEST(FramePacer, DriftingTimerStillYieldsTheClocksDuration)
{
    // A timer that comes a little late every time, with a few long hiccups:
    // the frames sent still match the time that passed.
    std::mt19937 random(7);
    // The ticks average 54 ms. One frame for each would make about 1,110 frames in the 60 seconds
    // instead of 1,200, a video more than four seconds short.
    std::uniform_int_distribution<int> jitter(50, 58);
    FramePacer pacer;
    const auto t0 = FramePacer::Clock::now();
    auto now = t0;
    while (now - t0 < 60s)
    {
        pacer.Sent(pacer.FramesDue(now));
        now += std::chrono::milliseconds(jitter(random));
        // About one tick in 200 comes 400 ms later still. That is eight frames behind: more than
        // one tick may send, but well under the two seconds at which frames are given up, hence
        // the zero expected below.
        if (random() % 200 == 0)
            now += 400ms;
    }
    const double seconds = std::chrono::duration<double>(now - t0).count();
    // The clock moves on once more after the last frames were counted, so the two sides can't
    // match exactly. The 0.2 s allowed is four frames.
    EXPECT_NEAR(pacer.FramesSent() / 20.0, seconds, 0.2);
    EXPECT_EQ(pacer.FramesGivenUp(), 0);
}

// The wait runs to the due time of the next unsent frame, not 50 ms from now, so lateness doesn't
// add up. With two frames sent the next is due at 100 ms: asked at 53 ms, the wait is 47.
// Fractions round up, 49.6 to 50, and the least answer is 1, even when the due time has passed.
TEST(FramePacer, TheNextTickIsAimedAtTheNextFramesDueTime)
{
    const struct
    {
        const char* name;
        std::vector<int> tickTimesMs;  // after the start; the last one asks
        double askedAtMs;
        int expected;
    } cases[] = {
        {"a tick on time", {0, 50}, 50.0, 50},
        {"a tick 3 ms late", {0, 53}, 53.0, 47},
        {"a tick 0.4 ms late: rounded up, never early", {0, 50}, 50.4, 50},
        {"half a millisecond before the next frame", {0, 50}, 99.5, 1},
        {"an early tick", {0, 30}, 30.0, 20},
        {"past the next frame already", {0, 50}, 120.0, 1},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        for (int ms : c.tickTimesMs)
            pacer.Sent(pacer.FramesDue(t0 + std::chrono::milliseconds(ms)));
        // Going through microseconds keeps the fraction that the rounding cases depend on; whole
        // milliseconds would turn 50.4 into 50.
        const auto asked = t0 + std::chrono::microseconds(static_cast<long>(c.askedAtMs * 1000));
        EXPECT_EQ(pacer.MillisecondsToNextFrame(asked), c.expected) << c.name;
    }
    // A pacer that has not been asked for a frame yet answers with one full frame period.
    EXPECT_EQ(FramePacer().MillisecondsToNextFrame(FramePacer::Clock::now()), 50);
}

namespace
{
// A connection that takes at most `chunk` bytes a call and, every other
// call, nothing at all, as a full socket buffer would.
struct SlowConnection
{
    size_t chunk;
    int calls = 0;
    std::vector<unsigned char> received;
    // The number of accepted bytes from which writes fail; a negative value means they don't fail.
    long failAfter = -1;

    // The three kinds of answer a writer gives the stream: the bytes taken, 0 for "try again
    // later", and -1 for a broken connection.
    long Write(const unsigned char* data, size_t size)
    {
        ++calls;
        // Tested before the every-other-call rule, so once the limit is reached the next call
        // fails, whichever turn it is.
        if (failAfter >= 0 && static_cast<long>(received.size()) >= failAfter)
            return -1;
        if (calls % 2 == 0)
            return 0;
        const size_t n = std::min(size, chunk);
        received.insert(received.end(), data, data + n);
        return static_cast<long>(n);
    }
};
}

TEST(FrameStream, FramesArriveWholeAndInOrderThroughPartialWrites)
{
    std::vector<unsigned char> frame(FrameBytes(wxSize(64, 48)));
    // The bytes count up and wrap from 255 to 0. A chunk of 1000 is not a multiple of 256, so a
    // chunk lost or sent twice would shift the pattern and show in the comparison.
    std::iota(frame.begin(), frame.end(), 0);

    SlowConnection connection{1000, 0, {}, -1};
    FrameStream stream;
    // One picture queued to go out three times, as when the pacer asks for several frames at once.
    stream.Queue(frame.data(), frame.size(), 3);
    const auto write = [&](const unsigned char* d, size_t n) { return connection.Write(d, n); };
    int pumps = 0;
    while (stream.Pump(write) == FrameStream::Result::Pending)
    {
        EXPECT_TRUE(stream.IsPending());
        ++pumps;
    }
    // Many returns with work left show that the stream hands control back when the connection is
    // full, instead of looping until all is sent.
    EXPECT_GT(pumps, 10);
    EXPECT_FALSE(stream.IsPending());
    EXPECT_EQ(stream.FramesWritten(), 3);
    // Must hold before the loop below, which reads that many received bytes.
    ASSERT_EQ(connection.received.size(), frame.size() * 3);
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(),
                               connection.received.begin() + copy * frame.size()));
}

TEST(FrameStream, AFailedWriteResetsTheStream)
{
    std::vector<unsigned char> frame(30000, 7);
    SlowConnection connection{4096, 0, {}, -1};
    // With 4096 bytes taken on calls 1, 3 and 5, 12288 are in when call 6 fails. That is inside
    // the first frame of 30000, so a partly sent frame is what gets dropped.
    connection.failAfter = 10000;
    FrameStream stream;
    stream.Queue(frame.data(), frame.size(), 2);
    const auto write = [&](const unsigned char* d, size_t n) { return connection.Write(d, n); };
    FrameStream::Result result;
    while ((result = stream.Pump(write)) == FrameStream::Result::Pending)
    {
    }
    EXPECT_EQ(result, FrameStream::Result::Failed);
    // The rest of the broken frame and the second copy are both gone; a new connection must not
    // start in the middle of a picture.
    EXPECT_FALSE(stream.IsPending());
}

namespace
{
const char* const kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:223D 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2222 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:C350 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000        0 3333 1 0 20 4 30 10 -1\n"
    "   3: 0200007F:C351 0100007F:223D 01 00000000:00000000 00:00000000 00000000    65534        0 4444 1 0 20 4 30 10 -1\n";
const char* const kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:C352 0000000000000000FFFF00000100007F:223D 01 00000000:00000000 00:00000000 00000000  1001        0 5555 1 0 20 4 30 10 -1\n"
    "   1: 00000000000000000000000001000000:C353 00000000000000000000000001000000:223D 01 00000000:00000000 00:00000000 00000000  1002        0 6666 1 0 20 4 30 10 -1\n";
}

TEST(PeerCheck, FindsTheOwnerOfThePeersEndInTheKernelTables)
{
    // Port 0x223D is the server (8765); its peers connect from 0xC350 on.
    const Endpoint server = *MakeEndpoint("127.0.0.1", 8765);
    const struct
    {
        const char* table;
        const char* peerIp;
        uint16_t peerPort;
        std::optional<uid_t> owner;
        unsigned long inode;
    } cases[] = {
        {kTcpTable, "127.0.0.1", 0xC350, 1000, 3333},   // not the server's own end (uid 0)
        {kTcpTable, "127.0.0.2", 0xC351, 65534, 4444},  // another loopback address
        {kTcpTable, "127.0.0.1", 0xC351, std::nullopt, 0},
        {kTcp6Table, "127.0.0.1", 0xC352, 1001, 5555},  // IPv4 through a dual-stack socket
        {kTcp6Table, "127.0.0.1", 0xC353, std::nullopt, 0},  // a true IPv6 address
        {"", "127.0.0.1", 0xC350, std::nullopt, 0},
        {"title\ngarbage line\n   0: zz:zz yy:yy\n", "127.0.0.1", 0xC350, std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        // The peer is sought as the local address and the server as the remote one. Matching them
        // the other way round would find row 1, the server's own end, and report uid 0. Title,
        // garbage and empty input yield no entry.
        const auto entry = FindSocket(c.table, *MakeEndpoint(c.peerIp, c.peerPort), server);
        // Stops the test on a mismatch, so the owner is not read from an empty optional below.
        ASSERT_EQ(entry.has_value(), c.owner.has_value()) << c.peerIp << ":" << c.peerPort;
        if (entry)
        {
            EXPECT_EQ(entry->owner, *c.owner);
            EXPECT_EQ(entry->inode, c.inode);
        }
    }
    // Only numeric addresses are taken; a host name is not looked up and gives nothing.
    EXPECT_FALSE(MakeEndpoint("localhost", 1));
}

TEST(PeerCheck, FindsARealLoopbackConnectionAndTheProcessHoldingIt)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.Ok());
    sockaddr_in addr = listener.Address();

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection from the listener's queue before accept is called, so
    // one thread can play both sides.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    sockaddr_in clientAddr{};
    socklen_t len = sizeof clientAddr;
    // The kernel picked the client's port during connect, so it has to be asked for afterwards.
    getsockname(client, reinterpret_cast<sockaddr*>(&clientAddr), &len);
    const int accepted = accept(listener.Fd(), nullptr, nullptr);

    // The socket address holds the port in network byte order, while MakeEndpoint takes the plain
    // number, hence ntohs. The client's end comes first, as the peer.
    const auto entry = FindLoopbackPeer(*MakeEndpoint("127.0.0.1", ntohs(clientAddr.sin_port)),
                                        *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port())));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->owner, geteuid());
    struct stat info{};
    fstat(client, &info);
    // The inode in the kernel's table is the one fstat reports for the socket, which is what ties
    // a connection to a process's open descriptors.
    EXPECT_EQ(entry->inode, info.st_ino);
    EXPECT_TRUE(ProcessHoldsSocket(getpid(), entry->inode));
    // The parent has no descriptor for a socket that its child opened later. The number in the
    // next check is above the highest process id Linux gives out, so it stands for a process that
    // doesn't exist.
    EXPECT_FALSE(ProcessHoldsSocket(getppid(), entry->inode));
    EXPECT_FALSE(ProcessHoldsSocket(999999999, entry->inode));

    close(accepted);
    close(client);
}

// The buffer asked for is exactly one frame, or 0 when that exceeds the limit or either value is
// 0. 1280 x 960 x 3 is 3686400 and fits in 4194304; 640 x 480 x 3 is 921600 and does not fit in
// 212992.
TEST(FrameStream, TheSendBufferHoldsAWholeFrameWhereTheSystemAllows)
{
    const struct
    {
        size_t frameBytes;
        long systemLimit;
        int expected;
    } cases[] = {
        {1920 * 1080 * 3, 4194304, 0},        // larger than the limit: left to the kernel
        {1280 * 960 * 3, 4194304, 3686400},   // fits
        {640 * 480 * 3, 212992, 0},           // Debian's default limit
        {160 * 120 * 3, 212992, 57600},
        {160 * 120 * 3, 0, 0},                // limit unknown
        {0, 212992, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendBufferFor(c.frameBytes, c.systemLimit), c.expected)
            << c.frameBytes << " " << c.systemLimit;
}

// A layout is the bytes per pixel, then the byte offsets of red, green and blue. The mask 0xFF0000
// is byte 2 counted from the low end; with the high byte first it becomes 4 - 1 - 2 = 1 in a
// 32-bit pixel and 3 - 1 - 2 = 0 in a 24-bit one. A mask has to cover one whole byte inside the
// pixel, and no two may share it.
TEST(PixelFormat, LayoutComesFromTheVisualsMasksAndByteOrder)
{
    const struct
    {
        int bitsPerPixel;
        uint32_t red, green, blue;
        bool msbFirst;
        std::optional<PixelLayout> expected;
    } cases[] = {
        {32, 0xFF0000, 0x00FF00, 0x0000FF, false, PixelLayout{4, 2, 1, 0}},  // the usual BGRX
        {32, 0xFF0000, 0x00FF00, 0x0000FF, true, PixelLayout{4, 1, 2, 3}},   // XRGB
        {32, 0x0000FF, 0x00FF00, 0xFF0000, false, PixelLayout{4, 0, 1, 2}},
        {32, 0xFF000000, 0xFF0000, 0xFF00, false, PixelLayout{4, 3, 2, 1}},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, false, PixelLayout{3, 2, 1, 0}},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, true, PixelLayout{3, 0, 1, 2}},
        {16, 0xF800, 0x07E0, 0x001F, false, std::nullopt},                   // 5-6-5
        {32, 0x3FF00000, 0x000FFC00, 0x000003FF, false, std::nullopt},      // 10-bit colour
        {24, 0xFF000000, 0xFF0000, 0xFF00, false, std::nullopt},           // beyond the pixel
        {32, 0xFF0000, 0xFF0000, 0x0000FF, false, std::nullopt},           // one byte twice
        {32, 0, 0x00FF00, 0x0000FF, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto layout = LayoutFromMasks(c.bitsPerPixel, c.red, c.green, c.blue, c.msbFirst);
        ASSERT_EQ(layout.has_value(), c.expected.has_value()) << c.bitsPerPixel << " " << c.red;
        if (layout)
        {
            EXPECT_TRUE(*layout == *c.expected) << c.bitsPerPixel << " " << c.red;
        }
    }
}

TEST(PixelFormat, ConversionPutsEachPixelsBlueGreenRedInPlace)
{
    const struct
    {
        PixelLayout layout;
        int width, height;
        size_t sourcePadding, picturePadding;  // bytes after each row
    } cases[] = {
        {{4, 2, 1, 0}, 64, 4, 0, 0},     // one long row, copied as it is
        {{4, 2, 1, 0}, 1, 3, 0, 0},
        {{4, 2, 1, 0}, 37, 5, 12, 0},    // padded source rows
        {{4, 2, 1, 0}, 37, 5, 0, 8},     // picture rows wider than the region
        {{4, 2, 1, 0}, 1031, 3, 4, 12},
        {{4, 1, 2, 3}, 33, 3, 0, 0},
        {{4, 0, 1, 2}, 17, 2, 8, 4},
        {{3, 2, 1, 0}, 21, 4, 1, 0},
        {{3, 0, 1, 2}, 9, 2, 3, 4},
    };
    std::mt19937 random(11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bytes/pixel "
                                        << c.layout.bytesPerPixel << " red at " << c.layout.red);
        // The rows' starts are a stride apart, padding included: 37 pixels of 4 bytes with 12 of
        // padding make 160. Source and picture have their own strides.
        const size_t sourceStride = c.width * c.layout.bytesPerPixel + c.sourcePadding;
        const size_t pictureStride = c.width * 4 + c.picturePadding;
        std::vector<unsigned char> source(sourceStride * c.height);
        for (auto& byte : source)
            byte = static_cast<unsigned char>(random());

        // A known fill, so that a write into the padding can be told from bytes left alone.
        std::vector<unsigned char> picture(pictureStride * c.height, 0xAB);
        ConvertToPicture(source.data(), sourceStride, c.layout, c.width, c.height, picture.data(),
                         pictureStride);
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const unsigned char* pixel = &source[y * sourceStride + x * c.layout.bytesPerPixel];
                // The picture has four bytes a pixel in the order blue, green, red, whatever the
                // source's layout. The fourth carries no colour and is not compared.
                const unsigned char* bgrx = &picture[y * pictureStride + x * 4];
                ASSERT_EQ(bgrx[0], pixel[c.layout.blue]) << x << "," << y;
                ASSERT_EQ(bgrx[1], pixel[c.layout.green]) << x << "," << y;
                ASSERT_EQ(bgrx[2], pixel[c.layout.red]) << x << "," << y;
            }
            // The padding after each row is never written.
            for (size_t i = c.width * 4; i < pictureStride; ++i)
                ASSERT_EQ(picture[y * pictureStride + i], 0xAB) << y;
        }
    }
}
