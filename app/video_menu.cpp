#include "video_menu.h"

#include "ids.h"
#include "lang/translate.h"
#include "recording/recorder.h"

#include <wx/menu.h>

wxMenu* CreateVideoMenu(const Settings& settings)
{
    auto* menu = new wxMenu;
    // TRANSLATORS: & marks the mnemonic letter of a menu entry; keep the tab
    // and the shortcut after it ("\tCtrl-G") exactly as they are.
    menu->Append(ID_START, _("&Start recording\tCtrl-G"), wxString());
    menu->Append(ID_STOP, _("&Stop recording\tCtrl-S"), wxString());
    menu->Append(ID_PAUSE, PauseMenuLabel(false), wxString());
    menu->AppendSeparator();
    menu->Append(ID_REPLAY, ReplayMenuLabel(false),
                 _("Keep the last seconds of the screen, ready to be saved"));
    // TRANSLATORS: keep the tab and the shortcut after it ("\tCtrl-Alt-S").
    menu->Append(ID_SAVE_REPLAY, _("Sa&ve replay\tCtrl-Alt-S"),
                 _("Write the last seconds the replay buffer kept into a new video"));
    menu->AppendSeparator();
    menu->Append(ID_SETTINGS, _("&Settings"), wxString());
    menu->Append(ID_FFMPEG_PATH, _("&FFMPEG path"), wxString());
    menu->Append(ID_DEST_FOLDER, _("&Destination folder"), wxString());
    menu->Append(ID_CHOOSE_AREA, _("Choose a&rea..."),
                 _("Drag over the part of the screen to record, or click a window"));
    menu->AppendCheckItem(ID_SHOW_POINTER, _("Show mouse &pointer"),
                          _("Draw the mouse pointer into the video"));
    menu->Check(ID_SHOW_POINTER, settings.showPointer);
    // Beside the pointer: what else of the mouse and keyboard is drawn in,
    // each turned on and off the same way, right before a recording.
    menu->AppendCheckItem(ID_SHOW_CLICKS, _("Show mouse c&licks"),
                          _("Draw a ring into the video where a mouse button is pressed"));
    menu->Check(ID_SHOW_CLICKS, settings.showClicks);
    menu->AppendCheckItem(ID_SHOW_KEYS, _("Show &keys pressed"),
                          _("Draw the keys pressed into the video as a caption"));
    menu->Check(ID_SHOW_KEYS, settings.showKeys);
    menu->AppendCheckItem(ID_KEYS_SHORTCUTS_ONLY, _("Show only shor&tcut keys"),
                          _("Of the keys, show only combinations with Ctrl, Alt or Super and "
                            "special keys, never what is typed"));
    menu->Check(ID_KEYS_SHORTCUTS_ONLY, settings.keysShortcutsOnly);
    menu->Enable(ID_KEYS_SHORTCUTS_ONLY, settings.showKeys);
    menu->AppendCheckItem(ID_RECORD_SOUND, _("Record s&ound"),
                          _("Record the sound source chosen in the Settings with the picture"));
    menu->Check(ID_RECORD_SOUND, settings.recordSound);
    menu->AppendSeparator();
    menu->Append(ID_ABOUT, _("&About"), _("Show about dialog"));
    menu->AppendSeparator();
    menu->Append(ID_QUIT, _("E&xit\tAlt-X"), _("Quit server"));
    return menu;
}

wxString PauseMenuLabel(bool paused)
{
    // Both texts carry the shortcut because SetLabel replaces the whole label, accelerator
    // included: without it, Ctrl-P would be lost at the first refresh.
    return paused ? _("Res&ume recording\tCtrl-P") : _("Paus&e recording\tCtrl-P");
}

wxString ReplayMenuLabel(bool armed)
{
    return armed ? _("Stop rep&lay buffer") : _("Start rep&lay buffer");
}

void RefreshVideoMenu(wxMenu& menu, const Recorder& recorder)
{
    // One capture at a time: the buffer starts when a recording could.
    const bool armed = recorder.ReplayArmed();
    menu.Enable(ID_REPLAY, armed || recorder.CanStart());
    menu.SetLabel(ID_REPLAY, ReplayMenuLabel(armed));
    menu.Enable(ID_SAVE_REPLAY, armed);
    menu.Enable(ID_START, recorder.CanStart());
    menu.Enable(ID_STOP, recorder.CanStop());
    menu.Enable(ID_PAUSE, recorder.CanPause());
    menu.SetLabel(ID_PAUSE, PauseMenuLabel(recorder.IsPaused()));
    // The chooser dims the screen: it would be recorded.
    menu.Enable(ID_CHOOSE_AREA, recorder.CanStart());
}
