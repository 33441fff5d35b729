/*
 * Condenses the recorder's current condition into a plain TrayState value. The recorder's state
 * picks a stage first, and the replay buffer, when armed or capturing, then overrides it. Nothing
 * is kept between calls, so a caller needs a new snapshot after each change.
 */
#include "recorder_tray.h"

#include "elapsed_time.h"
#include "recording/recorder.h"

#include <algorithm>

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
    // A negative time means there is none to show: elapsed then keeps its default instead of
    // reading 0:00.
    if (recorder.ElapsedSeconds() >= 0)
        state.elapsed = FormatElapsed(recorder.ElapsedSeconds());
    state.replayArmed = recorder.ReplayArmed();
    // The buffer's capture is no recording, from its encoder's start to its
    // last piece, as the status bar tells it.
    if (state.replayArmed || recorder.ReplayCaptures())
    {
        // Must come after the switch, whose stage it replaces: a buffer capture in the Streaming
        // state would otherwise show as Recording.
        state.stage = recorder.IsPaused() ? TrayState::Stage::ReplayPaused
                                          : TrayState::Stage::Replay;
        // A negative count is raised to 0 and shows as 0:00.
        state.held = FormatElapsed(std::max(0L, recorder.ReplaySecondsHeld()));
    }
    return state;
}
