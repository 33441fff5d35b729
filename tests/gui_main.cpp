// Entry point of the test programs that need the toolkit's GUI: starts the
// toolkit on the virtual screen given by $DISPLAY, turns its asserts and any
// unexpected modal dialog into test failures, then runs the tests inside an
// active event loop.
#include "toolkit_session.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include <cstdlib>

namespace
{
// Registered before any test's own hook, so it is asked last: a dialog that
// no test expected is answered with Cancel instead of blocking the run.
class UnexpectedDialogHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "Unexpected modal dialog \"" << dialog->GetTitle().utf8_string()
                      << "\" of class " << dialog->GetClassInfo()->GetClassName();
        return wxID_CANCEL;
    }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assert in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // The tests expect the program's own texts wherever the user's language
    // is "System default": the same neutral locale on every machine.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    setenv("LANG", "C.UTF-8", 1);

    ToolkitSession toolkit(argv[0]);
    if (!toolkit.IsOk())
        return 1;
    wxSetAssertHandler(FailOnAssert);

    UnexpectedDialogHook unexpected;
    unexpected.Register();
    const int result = ToolkitSession::InEventLoop([] { return RUN_ALL_TESTS(); });
    unexpected.Unregister();
    return result;
}
