#include "tray_item.h"

#include "status_notifier_item.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace
{
StatusNotifierLook LookFor(const TrayState& state, const std::string& iconThemePath)
{
    const TrayLook look = TrayLookOf(state);
    StatusNotifierLook shown;
    shown.title = "Tarvion";
    shown.status = look.status;
    shown.iconName = look.iconName;
    for (const TrayPixmap& pixmap : look.pixmaps)
        shown.pixmaps.push_back({pixmap.width, pixmap.height, pixmap.argb});
    shown.iconThemePath = iconThemePath;
    shown.tooltipTitle = look.tooltipTitle.utf8_string();
    shown.tooltipBody = look.tooltipBody.utf8_string();
    for (const TrayMenuEntry& entry : TrayMenu(state))
        shown.menu.push_back({entry.id, entry.label.utf8_string(), entry.enabled, entry.separator});
    return shown;
}
}

TrayItem::TrayItem(std::function<void(TrayCommand)> command, const wxString& executablePath)
    : m_command(std::move(command)),
      m_iconThemePath(IconThemeFolderBeside(executablePath).utf8_string())
{
    StatusNotifierItem::Callbacks callbacks;
    callbacks.activated = [this] { m_command(TrayCommand::ShowWindow); };
    callbacks.chosen = [this](int id) {
        if (const auto command = TrayMenuCommand(id))
            m_command(*command);
    };
    m_item = std::make_unique<StatusNotifierItem>("tarvion", LookFor(TrayState(), m_iconThemePath),
                                                  std::move(callbacks));
}

TrayItem::~TrayItem() = default;

void TrayItem::Show(const TrayState& state)
{
    m_item->Update(LookFor(state, m_iconThemePath));
}

bool TrayItem::IsRegistered() const
{
    return m_item->IsRegistered();
}

wxString IconThemeFolderBeside(const wxString& executablePath)
{
    if (executablePath.empty())
        return wxString();
    const wxFileName exeDir = wxFileName::DirName(wxFileName(executablePath).GetPath());
    // <build>/app/tarvion beside <build>/data/hicolor; <prefix>/bin/tarvion
    // beside <prefix>/share/icons/hicolor.
    for (const auto& parts : {std::vector<wxString>{"..", "data"},
                              std::vector<wxString>{"..", "share", "icons"}})
    {
        wxFileName folder(exeDir);
        for (const wxString& part : parts)
            folder.AppendDir(part);
        folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (wxDirExists(folder.GetPath() + "/hicolor"))
            return folder.GetPath();
    }
    return wxString();
}
