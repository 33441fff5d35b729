// What the log pane says about an encoder: its last error line, one line
// for each way it can end, and a warning of its own for frames left out.
#include "encoder/encoder_report.h"

#include <gtest/gtest.h>

TEST(EncoderReport, LastErrorLineAcrossPieces)
{
    ErrorTail tail;
    EXPECT_EQ(tail.LastLine(), "");
    tail.Append("first li");
    EXPECT_EQ(tail.LastLine(), "first li");
    tail.Append("ne\n\n  \r\nsecond");
    EXPECT_EQ(tail.LastLine(), "second");
    tail.Append(" line\n   \n");
    EXPECT_EQ(tail.LastLine(), "second line");
}

TEST(EncoderReport, OneLineForEachWayAnEncoderEnds)
{
    const wxString file = "/v/Video20240101000000.mp4";
    struct Case
    {
        const char* name;
        EncoderEnd end;
        bool wroteVideo;
        wxString line;
        wxString leftOut = "";  // the warning beside it
    };
    const auto end = [&](int exitCode, const char* error, bool exists, uint64_t bytes, long frames,
                         long givenUp, int framesPerSecond = 20) {
        EncoderEnd e;
        e.framesPerSecond = framesPerSecond;
        e.exitCode = exitCode;
        e.lastError = error;
        e.output = file;
        e.outputExists = exists;
        e.outputBytes = bytes;
        e.framesStreamed = frames;
        e.framesGivenUp = givenUp;
        return e;
    };
    const Case cases[] = {
        {"written", end(0, "", true, 1536, 80, 0), true, "Video written: " + file + " (1.5 KB)"},
        // Frames left out are a warning of their own; the line of the
        // written video stays as it is.
        {"written short", end(0, "", true, 1536, 820, 1), true,
         "Video written: " + file + " (1.5 KB)",
         "1 frame could not be sent in time: the video is 0.1 s shorter than the recording."},
        {"written much shorter", end(0, "", true, 2048, 820, 134), true,
         "Video written: " + file + " (2.0 KB)",
         "134 frames could not be sent in time: the video is 6.7 s shorter than the recording."},
        // The seconds lost are counted at the recording's own rate.
        {"written shorter at 60 fps", end(0, "", true, 2048, 820, 134, 60), true,
         "Video written: " + file + " (2.0 KB)",
         "134 frames could not be sent in time: the video is 2.2 s shorter than the recording."},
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
        EXPECT_EQ(DescribeFramesLeftOut(c.end).utf8_string(), c.leftOut.utf8_string()) << c.name;
    }
}
