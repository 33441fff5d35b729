#include "tarvion.h"
#include "toggle_channel.h"

#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(Tarvion);

int main(int argc, char** argv)
{
    // Asking the running instance needs no display, no window and no
    // encoder: it is answered before the toolkit starts.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--toggle-recording") == 0)
            return RunToggleCommand();
    }
    return wxEntry(argc, argv);
}
