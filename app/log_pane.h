// The main window's log pane: the text control that shows every log line
// while the window lives, the log's target while it does, and standard error
// again once it goes.
#ifndef TARVION_LOG_PANE_H
#define TARVION_LOG_PANE_H

class wxFrame;
class wxLog;
class wxTextCtrl;

// The pane, filling the frame, which keeps room for a few of its lines.
wxTextCtrl* CreateLogPane(wxFrame& frame);

// Makes the pane the log's target (beside standard error for a script's
// log); returns that target.
wxLog* LogIntoPane(wxTextCtrl& pane);

// The pane dies with the frame: what is still logged while the program ends
// goes to the standard error stream.
void StopLoggingIntoPane(const wxLog* paneLog);

#endif
