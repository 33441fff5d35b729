// Everything the user can set, as one value: what the settings file holds,
// read once at start-up and changed by the dialogs and menu commands.
#ifndef TARVION_SETTINGS_H
#define TARVION_SETTINGS_H

#include "capture/capture_request.h"
#include "encoder/encoder_speed.h"
#include "encoder/video_format.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

// Value of "langue" when it is absent: no language chosen yet.
constexpr int kLanguageNotChosen = 1;

// A TCP port the frame server can listen on without privileges; the Settings
// dialog proposes it on the first start.
constexpr int kDefaultPort = 8765;
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// Largest width or height accepted for a capture: anything above is a damaged
// value, not a screen.
constexpr int kMaxVideoDimension = 16384;

// X11 places windows and screens within 16-bit signed coordinates.
constexpr int kMaxOrigin = 32767;

// How many seconds the replay buffer keeps, and the range a value must
// lie in.
constexpr int kDefaultReplaySeconds = 30;
constexpr int kMinReplaySeconds = 5;
constexpr int kMaxReplaySeconds = 3600;

// The first-start Settings dialog opens on the third default preset, 640x480:
// small enough to record smoothly on any machine.
constexpr int kInitialSizeIndex = 2;

// The longest countdown before a recording, in seconds.
constexpr int kMaxCountdownSeconds = 10;

struct Settings
{
    int language = kLanguageNotChosen;  // "langue"
    wxString encoderPath;               // "cmdFFMPEG"
    int port = kDefaultPort;            // "indPort"
    wxString videoFolder;               // "RepertoireVideo", ending with a separator
    std::vector<wxSize> presets;        // "taille%dx", "taille%dy"
    wxSize videoSize{0, 0};             // "largeurVideo", "hauteurVideo"
    int sizeIndex = kInitialSizeIndex;  // position of videoSize among the presets
    wxPoint origin{0, 0};               // "origineX", "origineY": the region's top-left
    bool showPointer = false;           // "afficherCurseur"
    bool recordSound = false;           // "enregistrerSon"
    wxString soundSource;               // "sourceSon": empty for the default source
    wxString secondSoundSource;         // "sourceSon2": mixed in beside it; empty for none
    // "jetonPortail": the desktop portal's token for the screen or window
    // last shared, so that the user is not asked again; empty for none.
    wxString portalToken;
    int framesPerSecond = kDefaultFramesPerSecond;  // "imagesParSeconde"
    VideoQuality quality = VideoQuality::High;      // "qualiteVideo": 0, 1 or 2
    // "vitesseEncodage": x264's speed chosen for each recording, or forced.
    EncoderSpeedSetting encoderSpeed = EncoderSpeedSetting::Automatic;
    // "dureeRelecture": the seconds the replay buffer keeps, and each save holds.
    int replaySeconds = kDefaultReplaySeconds;
    // "decompte": seconds counted down on the screen between Start and the
    // first frame; 0 starts at once.
    int countdownSeconds = 0;
    // "cacherFenetre": the window leaves the screen while a recording runs.
    bool hideWindow = false;
    // What is drawn into the frames of the user's own input.
    bool showClicks = false;         // "afficherClics": a ring at each click
    bool showKeys = false;           // "afficherTouches": a caption of the keys pressed
    bool keysShortcutsOnly = false;  // "touchesRaccourcisSeulement": never what is typed
    VideoFormat videoFormat = VideoFormat::Mp4;     // "formatVideo": mp4, mkv, webm or gif
    // "imagesParSecondeGif", "largeurMaxGif": a GIF's frame rate and width
    // caps.
    GifLimits gif;
};

#endif
