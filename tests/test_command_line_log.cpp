// Where a script's log lines go: standard error before the pane exists and
// after it is gone, the pane for everything while it exists, with failures
// on standard error as well, and what came before the pane shown in it.
#include "app/command_line_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The pane's target, as the log pane would get the records.
class RecordingLog : public wxLog
{
public:
    explicit RecordingLog(std::vector<wxString>& lines) : m_lines(lines) {}

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        m_lines.push_back(msg);
    }

private:
    std::vector<wxString>& m_lines;
};

std::string ReadAll(FILE* file)
{
    fflush(file);
    rewind(file);
    std::string text;
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, got);
    return text;
}
}

TEST(CommandLineLog, FailuresReachStandardErrorAndEverythingReachesThePane)
{
    FILE* errors = tmpfile();
    ASSERT_NE(errors, nullptr);
    std::vector<wxString> pane;
    {
        CommandLineLog* log = new CommandLineLog(errors);
        wxLog* previous = wxLog::SetActiveTarget(log);

        wxLogWarning("duplicate key");
        wxLogMessage("using catalog");
        log->SetPane(new RecordingLog(pane));
        wxLogMessage("listening");
        wxLogError("no encoder");
        wxLogWarning("no sound");
        log->SetPane(nullptr);
        wxLogMessage("after the window");

        delete wxLog::SetActiveTarget(previous);
    }
    const std::vector<wxString> expectedPane = {"duplicate key", "using catalog", "listening",
                                                "no encoder", "no sound"};
    EXPECT_EQ(pane, expectedPane);
    // No time of day: a script compares lines.
    EXPECT_EQ(ReadAll(errors),
              "Warning: duplicate key\nusing catalog\nError: no encoder\nWarning: no sound\n"
              "after the window\n");
    fclose(errors);
}
