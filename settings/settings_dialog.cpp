#include "settings_dialog.h"

#include "settings_store.h"
#include "app/translate.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

std::optional<int> ParsePort(const wxString& text)
{
    const auto port = ParseWholeNumber(text, kMinPort, kMaxPort);
    if (!port)
        return std::nullopt;
    return static_cast<int>(*port);
}

bool PortValidator::Validate(wxWindow* parent)
{
    auto* field = wxDynamicCast(GetWindow(), wxTextCtrl);
    if (!field || ParsePort(field->GetValue()))
        return true;

    wxMessageBox(wxString::Format(_("\"%s\" is not a port number.\n"
                                    "Please enter a whole number from %d to %d."),
                                  field->GetValue(), kMinPort, kMaxPort),
                 _("Settings"), wxOK | wxICON_ERROR, parent);
    field->SetFocus();
    field->SelectAll();
    return false;
}

SettingsDialog::SettingsDialog(wxWindow* parent, const wxString& ffmpegPath,
                               const std::vector<wxSize>& sizes, int sizeIndex, int port)
    : wxDialog(parent, wxID_ANY, _("Settings"))
{
    // The controls are laid out by sizers rather than at fixed pixel
    // positions: GTK controls are taller than 20 pixels and would be clipped.
    auto* path = new wxStaticText(this, ID_SETTINGS_PATH, ffmpegPath);
    auto* sizeLabel = new wxStaticText(this, ID_SETTINGS_SIZE_LABEL, _("Video size"));

    wxArrayString mode;
    for (const wxSize& size : sizes)
        mode.Add(FormatSize(size));
    m_size = new wxChoice(this, ID_SETTINGS_SIZE, wxDefaultPosition, wxDefaultSize, mode);
    if (sizeIndex >= 0 && sizeIndex < static_cast<int>(mode.size()))
        m_size->SetSelection(sizeIndex);

    auto* portLabel = new wxStaticText(this, ID_SETTINGS_PORT_LABEL, _("Port number"));
    m_port = new wxTextCtrl(this, ID_SETTINGS_PORT, wxString::Format("%d", port));
    m_port->SetValidator(PortValidator());

    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));

    auto* grid = new wxFlexGridSizer(2, wxSize(10, 10));
    grid->AddGrowableCol(1);
    grid->Add(sizeLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_size, wxSizerFlags().Expand());
    grid->Add(portLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_port, wxSizerFlags().Expand());

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok);
    buttons->Add(cancel, wxSizerFlags().Border(wxLEFT));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(path, wxSizerFlags().Border(wxALL, 10));
    top->Add(grid, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 10));
    top->Add(buttons, wxSizerFlags().Border(wxALL, 10));
    SetSizerAndFit(top);
    ok->SetDefault();
}

int SettingsDialog::GetSizeIndex() const
{
    return m_size->GetSelection();
}

std::optional<int> SettingsDialog::GetPort() const
{
    return ParsePort(m_port->GetValue());
}
