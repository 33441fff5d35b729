// What the tray item shows of the recorder: the stage of the recording or of
// the replay buffer, its time and what can be done now, as the menu and the
// status bar say it.
#ifndef TARVION_RECORDER_TRAY_H
#define TARVION_RECORDER_TRAY_H

#include "tray/tray_state.h"

class Recorder;

TrayState TrayStateOf(const Recorder& recorder);

#endif
