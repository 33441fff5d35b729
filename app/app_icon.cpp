#include "app_icon.h"

#include "sample_icon.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/log.h>

wxIconBundle LoadAppIcons()
{
    // A missing image handler or a damaged picture would otherwise be
    // reported; the platform's default icon is answer enough.
    wxLogNull quiet;

    wxIconBundle icons;
    for (const sample_icon::Image& image : sample_icon::images)
    {
        const wxBitmap bitmap = wxBitmap::NewFromPNGData(image.png, image.length);
        if (!bitmap.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}
