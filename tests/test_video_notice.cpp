// What the desktop is told when a recording ends.
#include "notify/video_notice.h"

#include <gtest/gtest.h>

using std::chrono::milliseconds;

TEST(VideoNotice, LengthInTenthsThenMinutesThenHours)
{
    const struct
    {
        // Tenths are rounded with halves going up, and the form is chosen after rounding: 59940 ms
        // gives 59.9 s, while 59950 ms would round to 60.0 s and so becomes 1:00. A negative
        // length counts as zero.
        long ms;
        const char* text;
    } cases[] = {
        {0, "0.0 s"},        {49, "0.0 s"},        {50, "0.1 s"},      {2000, "2.0 s"},
        {4550, "4.6 s"},     {59940, "59.9 s"},    {59950, "1:00"},    {61000, "1:01"},
        {3599000, "59:59"},  {3600000, "1:00:00"}, {-200, "0.0 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVideoLength(milliseconds(c.ms)), c.text) << c.ms << " ms";
}

TEST(VideoNotice, WrittenVideoNamesFileLengthAndFolder)
{
    RecordingEnd end;
    end.videoWritten = true;
    end.output = "/home/ann/Videos/Video20260101120000.mp4";
    // Halfway between two tenths: 2050 ms is told as 2.1 s.
    end.length = milliseconds(2050);

    const VideoNotice offered = DescribeFinishedRecording(end, true);
    EXPECT_EQ(offered.summary, "Video written");
    EXPECT_EQ(offered.body, "Video20260101120000.mp4, 2.1 s long\nin /home/ann/Videos");
    EXPECT_FALSE(offered.critical);
    // The whole path, where the body has it split into file name and folder.
    EXPECT_EQ(offered.video, end.output);

    // Nothing will answer a button: none is offered.
    EXPECT_EQ(DescribeFinishedRecording(end, false).video, "");
}

TEST(VideoNotice, FailuresCarryThePaneReasonAndNoButton)
{
    RecordingEnd end;
    // An output and a length are set although videoWritten is not, to show that neither gets into
    // the notice: the body is the failure's text alone.
    end.output = "/v/Video1.mp4";
    end.length = milliseconds(1500);
    end.failure = "The encoder failed with exit status 1: Conversion failed!";

    // Passing true says a button would be answered, yet none is offered, as there is no video to
    // open.
    const VideoNotice lost = DescribeFinishedRecording(end, true);
    EXPECT_EQ(lost.summary, "Recording failed");
    EXPECT_EQ(lost.body, end.failure);
    EXPECT_TRUE(lost.critical);
    EXPECT_EQ(lost.video, "");

    const VideoNotice refused = DescribeRecordingNotStarted("The destination folder \"/x\" does not exist.");
    EXPECT_EQ(refused.summary, "Recording failed");
    EXPECT_EQ(refused.body, "The destination folder \"/x\" does not exist.");
    EXPECT_TRUE(refused.critical);
    EXPECT_EQ(refused.video, "");
}
