#include "recorder_tray.h"

#include "elapsed_time.h"
#include "recording/recorder.h"

TrayState TrayStateOf(const Recorder& recorder)
{
    TrayState state;
    state.canStart = recorder.CanStart();
    state.canStop = recorder.CanStop();
    state.canPause = recorder.CanPause();
    switch (recorder.State())
    {
        case RecorderState::NotListening:
        case RecorderState::Idle:
            state.stage = TrayState::Stage::Idle;
            break;
        case RecorderState::CountingDown:
            state.stage = TrayState::Stage::CountingDown;
            state.countdownLeft = recorder.CountdownLeft().value_or(0);
            break;
        case RecorderState::Starting:
            state.stage = TrayState::Stage::Starting;
            break;
        case RecorderState::Streaming:
            state.stage = recorder.IsPaused() ? TrayState::Stage::Paused : TrayState::Stage::Recording;
            break;
        case RecorderState::Stopping:
            state.stage = TrayState::Stage::Stopping;
            break;
    }
    if (recorder.ElapsedSeconds() >= 0)
        state.elapsed = FormatElapsed(recorder.ElapsedSeconds());
    return state;
}
