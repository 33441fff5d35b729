// What a recording asks for, taken from the settings as they are now.
#ifndef TARVION_SETTINGS_REQUEST_H
#define TARVION_SETTINGS_REQUEST_H

#include "settings.h"
#include "capture/capture_request.h"
#include "encoder/encoding_options.h"

RecordingRequest RequestFromSettings(const Settings& settings);

// How the recording is encoded and what it is written as: the speed, the
// format, and a GIF's caps.
EncodingOptions EncodingFromSettings(const Settings& settings);

#endif
