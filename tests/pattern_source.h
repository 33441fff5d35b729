// Frames without any display: each grab gives an I420 frame of grey bars
// whose brightness steps with every grab, so that a decoded video shows
// that its frames came from the source and that they moved. Held still, it
// answers that nothing changed, as the screen grabber does for a screen
// where nothing moves.
#ifndef TARVION_TESTS_PATTERN_SOURCE_H
#define TARVION_TESTS_PATTERN_SOURCE_H

#include "capture/frame_source.h"

class PatternSource : public FrameSource
{
public:
    GrabResult GrabInto(const wxPoint& origin, const wxSize& size, unsigned char* frame,
                        bool havePrevious) override;
    const wxString& FailureText() const override { return m_failure; }
    void Release() override { ++m_releases; }

    void SetShowPointer(bool show) override { m_showPointer = show; }
    bool CanShowPointer() const override { return false; }
    bool CanRead() const override { return true; }
    wxString Description() const override { return "Frames from a test pattern."; }
    void UseStream(std::shared_ptr<StreamFrames>, const wxString&) override {}
    void SetWindow(uint32_t window) override { m_window = window; }

    // From the grab after that many more on, every grab answers Ended, as
    // the grabber does once the window it records has gone.
    void EndAfter(long grabs) { m_endAt = m_grabs + grabs; }
    uint32_t Window() const { return m_window; }

    // The brightness of the bars' left edge in the frame of that grab.
    static unsigned char LeftLuma(long grab) { return static_cast<unsigned char>(16 + grab % 200); }

    // From now on, every grab with a previous frame answers Unchanged.
    void HoldStill(bool still) { m_still = still; }

    // Frames written, and grabs answered Unchanged.
    long Grabs() const { return m_grabs; }
    long UnchangedGrabs() const { return m_unchanged; }
    long Releases() const { return m_releases; }
    bool ShowsPointer() const { return m_showPointer; }

private:
    wxString m_failure;
    long m_grabs = 0;
    long m_unchanged = 0;
    long m_releases = 0;
    bool m_showPointer = false;
    bool m_still = false;
    long m_endAt = -1;
    uint32_t m_window = 0;
};

#endif
