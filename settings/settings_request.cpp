/*
 * Copies the current settings into the structures that a recording and its encoding take, so later
 * changes to the settings do not alter a request already made.
 */
#include "settings_request.h"

RecordingRequest RequestFromSettings(const Settings& settings)
{
    RecordingRequest request;
    request.encoderPath = settings.encoderPath;
    request.folder = settings.videoFolder;
    request.capture.size = settings.videoSize;
    request.capture.origin = settings.origin;
    request.capture.showPointer = settings.showPointer;
    request.capture.framesPerSecond = settings.framesPerSecond;
    request.quality = settings.quality;
    request.sound.record = settings.recordSound;
    request.sound.source = settings.soundSource;
    request.sound.secondSource = settings.secondSoundSource;
    return request;
}

EncodingOptions EncodingFromSettings(const Settings& settings)
{
    // The GIF limits go along whatever the format is.
    return EncodingOptions{settings.encoderSpeed, VideoOutput{settings.videoFormat, settings.gif}};
}
