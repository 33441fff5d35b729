#include "command_line.h"
#include "tarvion.h"
#include "encoder/malloc_tunables.h"
#include "notify/desktop_notifications.h"

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(Tarvion);

int main(int argc, char** argv)
{
    // For every encoder launched later, which inherits the environment: set
    // here, while the program has one thread and nothing else reads the
    // environment. The program's own memory is not touched: the C library
    // read the variable once, before main.
    setenv(kTunablesVariable, WithEncoderMallocTunables(getenv(kTunablesVariable)).c_str(), 1);
    // The toolkit needs a display before it reads the command line: what can
    // be answered without one is answered first.
    if (const std::optional<int> status = AnswerBeforeToolkit(argc, argv, stdout, stderr))
        return *status;
    // As the display opens, the toolkit's accessibility bridge asks the
    // session bus where the accessibility bus is, and waits for good on a bus
    // that takes the connection and never answers. Such a bus reaches no
    // accessibility service anyway: the bridge stays off.
    if (SessionBusIsSilent())
        setenv("NO_AT_BRIDGE", "1", 1);
    return Tarvion::ExitStatus(wxEntry(argc, argv));
}
