// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), spoken to with GDBus.
//
// Not the toolkit's wxNotificationMessage: on GTK it goes through libnotify,
// whose show call waits for the service's answer (up to the bus's time-out
// when a service is being started), which would hold up the window; and it
// cannot be pointed at the tests' own service on a bus of their own. Here
// every call returns at once and the answers come on the GLib main loop the
// toolkit runs. Without a session bus or a service nothing is shown and
// nothing is said: the pane has told the user already. A bus that never
// answers holds nothing up either: the connection is given up after a few
// seconds, calls end after their own time limit, and the end waits for the
// bus only a moment.
#ifndef TARVION_DESKTOP_NOTIFICATIONS_H
#define TARVION_DESKTOP_NOTIFICATIONS_H

#include <functional>
#include <memory>
#include <string>

struct DesktopNotification
{
    std::string summary;
    std::string body;  // plain text; escaped for services that read markup
    bool critical = false;
    // One action, shown as a button with this label; none when empty.
    std::string actionLabel;
    std::function<void()> onAction;
};

class DesktopNotifications
{
public:
    // Starts connecting to the session bus, if there is one.
    DesktopNotifications();
    // Sends what still waits for the bus and what is queued, since the
    // program may end right after a notification; does not wait for answers,
    // and waits for the bus itself two seconds at most.
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void Show(DesktopNotification notification);

    // Asks the desktop's file manager (org.freedesktop.FileManager1) to
    // show the file selected in its folder; `fallback` runs when no file
    // manager answers on the bus.
    void ShowInFileManager(const std::string& path, std::function<void()> fallback);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Whether the session bus takes connections and never answers (a stopped
// bus daemon, a stale socket): true once a connection has waited three
// seconds for it. False with no bus, one that refuses, or one that answers.
bool SessionBusIsSilent();

#endif
