/*
 * Splits records between a standard-error target and an owned pane target, queueing those that
 * come before the first pane for SetPane to replay once.
 */
#include "command_line_log.h"

namespace
{
// A script reading standard error wants the message, not the time of day.
class UntimedFormatter : public wxLogFormatter
{
protected:
    wxString FormatTime(time_t WXUNUSED(t)) const override { return wxString(); }
};

bool ReportsFailure(wxLogLevel level)
{
    return level <= wxLOG_Warning;
}
}

CommandLineLog::CommandLineLog(FILE* errors) : m_errors(errors)
{
    // SetFormatter hands the old formatter back to the caller, who must delete it.
    delete m_errors.SetFormatter(new UntimedFormatter);
}

CommandLineLog::~CommandLineLog() = default;

void CommandLineLog::SetPane(wxLog* pane)
{
    m_pane.reset(pane);
    if (!m_pane || m_paneShown)
        return;
    m_paneShown = true;
    // Replayed straight into the pane: going through DoLogRecord would write the failures to
    // standard error a second time.
    for (const wxLogRecord& record : m_beforePane)
        m_pane->LogRecord(record.level, record.msg, record.info);
    m_beforePane.clear();
}

void CommandLineLog::DoLogRecord(wxLogLevel level, const wxString& msg,
                                 const wxLogRecordInfo& info)
{
    if (!m_pane || ReportsFailure(level))
        m_errors.LogRecord(level, msg, info);
    if (m_pane)
        m_pane->LogRecord(level, msg, info);
    else if (!m_paneShown)
        m_beforePane.emplace_back(level, msg, info);
}
