#include "command_line.h"
#include "tarvion.h"

wxIMPLEMENT_APP_NO_MAIN(Tarvion);

int main(int argc, char** argv)
{
    // The toolkit needs a display before it reads the command line: what can
    // be answered without one is answered first.
    if (const std::optional<int> status = AnswerBeforeToolkit(argc, argv, stdout, stderr))
        return *status;
    return Tarvion::ExitStatus(wxEntry(argc, argv));
}
