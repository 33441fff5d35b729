/*
 * Asks wxWidgets at each call which display it runs on, and touches Xlib only in GTK builds and
 * after the type is known to be X11.
 */
#include "toolkit_display.h"

#include <wx/translation.h>
#include <wx/utils.h>
#ifdef __WXGTK__
#include <X11/Xlib.h>
#endif

std::string ToolkitX11Display()
{
#ifdef __WXGTK__
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy)
        return XDisplayString(static_cast<Display*>(info.dpy));
#endif
    return std::string();
}

const char* WhyNoToolkitX11Display()
{
#ifdef __WXGTK__
    return wxGetDisplayInfo().type == wxDisplayWayland
               ? wxTRANSLATE("the desktop is Wayland, not X11")
               : wxTRANSLATE("no X11 display");
#else
    return wxTRANSLATE("not an X11 desktop");
#endif
}

void SyncToolkitDisplay()
{
#ifdef __WXGTK__
    const wxDisplayInfo info = wxGetDisplayInfo();
    // False keeps the events that arrived in the queue; True would throw them away.
    if (info.type == wxDisplayX11 && info.dpy)
        XSync(static_cast<Display*>(info.dpy), False);
#endif
}
