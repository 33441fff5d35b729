// A borderless window at the screen's top-left corner that paints a known
// picture, for the tests that look at what was captured.
#ifndef TARVION_TESTS_PATTERN_WINDOW_H
#define TARVION_TESTS_PATTERN_WINDOW_H

#include <wx/colour.h>
#include <wx/frame.h>

class PatternWindow : public wxFrame
{
public:
    // Colours of the known places: the top-left and top-right pixels of the
    // region and the first pixel of its second row, each as a square block
    // of `block` pixels (1 for exact pixel checks of the raw stream).
    static const wxColour TopLeft;
    static const wxColour TopRight;
    static const wxColour SecondRow;

    PatternWindow(const wxSize& region, int block, const wxPoint& at = wxPoint(0, 0));

    // The colour of everything else, changed to show that frames follow the
    // screen.
    void SetBackground(const wxColour& colour);

private:
    void OnPaint(wxPaintEvent& event);

    wxSize m_region;
    int m_block;
    wxColour m_background;
};

#endif
