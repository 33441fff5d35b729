// The replay buffer: a recording of the Recorder's whose encoder writes a
// ring of one-second pieces into a private folder (replay_folder.h) instead
// of one file, and the saves that copy the last pieces into videos. It
// knows the complete pieces from the encoder's list, removes those that
// have left the window (unless a save still uses them), and runs each save
// as a child process that never holds the window, told like a recording's
// end. Its folder goes with it, once its encoder and its saves have ended.
#ifndef TARVION_REPLAY_BUFFER_H
#define TARVION_REPLAY_BUFFER_H

#include "gif_conversion.h"
#include "recording_end.h"
#include "replay_folder.h"
#include "replay_pieces.h"
#include "encoder/encoder_process.h"

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RecordingInProgress;

class ReplayBuffer
{
public:
    using Clock = std::chrono::steady_clock;

    // What a save is told to write, taken from the settings at the moment it
    // is asked for.
    struct SaveRequest
    {
        wxString encoderPath;
        wxString folder;  // the destination folder
    };
    struct Events
    {
        // A save ended, with or without its video.
        std::function<void(const RecordingEnd& end)> saveEnded;
        // A save launched nothing (the destination folder is not there), as
        // the pane's line says.
        std::function<void(const wxString& why)> saveNotStarted;
        // A save into a GIF has its MP4 `recording`, `length` long, in the
        // plan's private folder: the GIF is now to be made from it, and its
        // end told as the save's.
        std::function<void(const GifPlan& plan, const wxString& recording,
                           std::chrono::milliseconds length)>
            gifCopied;
    };
    // What the buffer's encoder writes into the pieces, and so what its
    // saves become.
    struct Contents
    {
        VideoOutput output;  // the format, and a GIF's caps
        int framesPerSecond = 0;
        int width = 0;       // of the frames, padded to even
        bool sound = false;
    };

    // How long a save waits for the piece that holds the moment it was
    // asked for: the rest of that piece, what the encoder and the sound lag
    // behind, and a loaded machine.
    static constexpr std::chrono::seconds kPieceWait{4};

    ReplayBuffer(std::unique_ptr<ReplayFolder> folder, std::chrono::seconds length,
                 const Contents& contents, Events events);
    // Saves still running are ended, their unfinished files removed, and the
    // folder goes with every piece.
    ~ReplayBuffer();
    ReplayBuffer(const ReplayBuffer&) = delete;
    ReplayBuffer& operator=(const ReplayBuffer&) = delete;

    const wxString& Folder() const { return m_folder->Path(); }
    std::chrono::seconds Length() const { return m_length; }

    // Its encoder's recording, until that encoder ends.
    void SetRecording(RecordingInProgress* recording) { m_recording = recording; }
    RecordingInProgress* Recording() const { return m_recording; }

    // Armed from its launch until it is stopped or its encoder ends.
    bool Armed() const { return m_armed; }
    void Disarm() { m_armed = false; }
    // Its encoder has ended: every piece it wrote is complete.
    void EncoderEnded();

    // Saves the last Length() seconds up to `at` (seconds recorded, pauses
    // left out), once the piece holding `at` is complete; at once from what
    // is complete when `wait` is false (a pause: nothing completes then).
    void Save(const SaveRequest& request, double at, bool wait);

    // Reads the encoder's list, starts the saves whose pieces are there,
    // reads what the running ones wrote, ends those that took longer than
    // their bound, removes the pieces no save can want.
    void Poll();

    // Saves waiting for their pieces or running.
    bool Saving() const { return !m_waiting.empty() || !m_saves.empty(); }
    // Stopped, its encoder ended and its saves done: it can go.
    bool Done() const { return !m_armed && !m_recording && !Saving(); }
    // Seconds a save would hold now.
    double SecondsHeld() const;
    // Pieces in its folder now.
    size_t PiecesOnDisk() const;

private:
    class Copy;
    struct Waiting
    {
        SaveRequest request;
        double at = 0;
        Clock::time_point until;
        wxString timestamp;  // of the moment it was asked for: the video's name
    };

    void ReadList();
    void Launch(const Waiting& waiting);
    // The save's copy ended, with its video (for a GIF, its MP4 in `gif`'s
    // private folder) or without.
    void SaveEnded(Copy& save, const RecordingEnd& end, const std::optional<GifPlan>& gif);
    void RemoveOldPieces();

    std::unique_ptr<ReplayFolder> m_folder;
    std::chrono::seconds m_length;
    Contents m_contents;
    Events m_events;
    RecordingInProgress* m_recording = nullptr;
    bool m_armed = true;
    ReplayPieces m_pieces;
    long m_nextRemoved = 0;  // the first piece number whose file may still be there
    std::vector<Waiting> m_waiting;
    std::vector<std::unique_ptr<Copy>> m_saves;
};

#endif
