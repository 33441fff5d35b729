// Where the log goes when a script runs the program (--start-recording,
// --stop-after): nobody is there to close a message box, and the script
// reads standard error.
//
// Before the log pane exists, and after it is gone, every message goes to
// standard error. While the pane exists it shows every message, and the
// messages that report a failure (warnings and errors) also go to standard
// error. The pane shows what was logged before it existed once it does.
#ifndef TARVION_COMMAND_LINE_LOG_H
#define TARVION_COMMAND_LINE_LOG_H

#include <wx/log.h>

#include <cstdio>
#include <memory>
#include <vector>

class CommandLineLog : public wxLog
{
public:
    explicit CommandLineLog(FILE* errors = stderr);
    ~CommandLineLog() override;

    // The pane's log target, which this one owns from now on; nullptr when
    // the pane goes.
    void SetPane(wxLog* pane);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLogStderr m_errors;
    std::unique_ptr<wxLog> m_pane;
    std::vector<wxLogRecord> m_beforePane;
    bool m_paneShown = false;
};

#endif
