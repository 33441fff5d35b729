// What a recording asks for, taken from the settings as they are now.
#ifndef TARVION_SETTINGS_REQUEST_H
#define TARVION_SETTINGS_REQUEST_H

#include "settings.h"
#include "capture/capture_request.h"

RecordingRequest RequestFromSettings(const Settings& settings);

// What the recording is written as: the format, and a GIF's caps.
VideoOutput OutputFromSettings(const Settings& settings);

#endif
