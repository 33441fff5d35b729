// The program's item in the desktop's tray: what the recorder is doing, and
// a menu that drives it while the window is out of sight. The window hands
// it the recorder's state and acts on the commands it gets back; the item
// itself lives on the session bus (StatusNotifierItem), and where no
// desktop shows it nothing fails and nothing waits.
#ifndef TARVION_TRAY_ITEM_H
#define TARVION_TRAY_ITEM_H

#include "tray_state.h"

#include <wx/string.h>

#include <functional>
#include <memory>

class StatusNotifierItem;

class TrayItem
{
public:
    // `executablePath` is where the program runs from: the icon is found
    // beside it before it is installed.
    TrayItem(std::function<void(TrayCommand)> command, const wxString& executablePath);
    ~TrayItem();
    TrayItem(const TrayItem&) = delete;
    TrayItem& operator=(const TrayItem&) = delete;

    // Shows the state; the desktop hears only of what changed.
    void Show(const TrayState& state);

    // A desktop's tray has taken the item.
    bool IsRegistered() const;

private:
    std::function<void(TrayCommand)> m_command;
    std::string m_iconThemePath;
    std::unique_ptr<StatusNotifierItem> m_item;
};

// The folder of icon themes that holds the program's icon beside the
// executable: the build tree's rendered icons, or an installed copy's
// share/icons; empty when neither is there.
wxString IconThemeFolderBeside(const wxString& executablePath);

#endif
