// An item in the desktop's tray, spoken with GDBus: a StatusNotifierItem
// (org.kde.StatusNotifierItem) registered with the desktop's
// org.kde.StatusNotifierWatcher on the session bus, which KDE, XFCE, LXQt,
// Cinnamon, MATE and GNOME's AppIndicator extension show, with its menu
// exported as com.canonical.dbusmenu.
//
// Not the toolkit's wxTaskBarIcon: on GTK it draws a GtkStatusIcon in the
// older X11 system tray, which those desktops no longer show, and it cannot
// be pointed at a tray host of the tests' own. Here every call returns at
// once and the answers come on the GLib main loop the toolkit runs. Without
// a session bus, a watcher or any answer, nothing is shown and nothing
// waits: the connection is given up after a few seconds, calls end after
// their own time limit, and a watcher that comes later is registered with
// then. No toolkit: its tests run without a display.
#ifndef TARVION_STATUS_NOTIFIER_ITEM_H
#define TARVION_STATUS_NOTIFIER_ITEM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;  // alpha, red, green, blue for each pixel
};

struct StatusNotifierMenuEntry
{
    int id = 0;  // greater than 0: 0 is the menu itself
    std::string label;
    bool enabled = true;
    bool separator = false;
};

// Everything the desktop reads of the item. Texts are UTF-8.
struct StatusNotifierLook
{
    std::string title;
    std::string status;  // "Passive", "Active" or "NeedsAttention"
    std::string iconName;
    std::vector<StatusNotifierPixmap> pixmaps;
    // A folder holding icon themes where the icon is looked for first, as
    // the program's own icon is before it is installed; may be empty.
    std::string iconThemePath;
    std::string tooltipTitle;
    std::string tooltipBody;
    std::vector<StatusNotifierMenuEntry> menu;
};

class StatusNotifierItem
{
public:
    struct Callbacks
    {
        // The item itself was clicked.
        std::function<void()> activated;
        // An enabled entry of its menu was chosen.
        std::function<void(int id)> chosen;
    };

    // `id` names the application to the desktop. Starts connecting to the
    // session bus, if there is one.
    StatusNotifierItem(std::string id, StatusNotifierLook look, Callbacks callbacks);
    // Leaves the bus at once: nothing waits for it.
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The desktop is told of each part that changed.
    void Update(StatusNotifierLook look);

    // A watcher has taken the item.
    bool IsRegistered() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

#endif
