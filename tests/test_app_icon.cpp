// The window icon "sample": the program's own picture, carried at several
// sizes, and its absence when the picture cannot be read.
#include "gui_support.h"

#include "app/app_icon.h"

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

namespace
{
class AppIcon : public GuiTest
{
};

// Counts what reaches the log, to show that nothing does.
class CountingLog : public wxLog
{
public:
    int count = 0;

protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++count; }
};
}

TEST_F(AppIcon, FrameCarriesTheRecordingSymbolAtEachSize)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();

    const wxIconBundle& icons = frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 4u);
    for (int size : {16, 32, 48, 64})
    {
        const wxIcon icon = icons.GetIconOfExactSize(size);
        ASSERT_TRUE(icon.IsOk()) << size;
        const wxImage image = wxBitmap(icon).ConvertToImage();
        ASSERT_TRUE(image.HasAlpha()) << size;

        // The red recording dot in the middle of the screen frame...
        const int x = size / 2, y = size * 28 / 64;
        EXPECT_GT(image.GetRed(x, y), 200) << size;
        EXPECT_LT(image.GetGreen(x, y), 90) << size;
        EXPECT_EQ(image.GetAlpha(x, y), 255) << size;
        // ...and a transparent corner outside the rounded frame.
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << size;
    }

    CloseAndDestroy(frame);
}

TEST_F(AppIcon, WithoutThePngHandlerTheSetIsEmptyAndNothingIsLogged)
{
    ASSERT_TRUE(wxImage::RemoveHandler("PNG file"));
    CountingLog* log = new CountingLog;
    wxLog* previous = wxLog::SetActiveTarget(log);

    const wxIconBundle icons = LoadAppIcons();
    wxLog::FlushActive();
    const int logged = log->count;

    delete wxLog::SetActiveTarget(previous);
    wxImage::AddHandler(new wxPNGHandler);

    EXPECT_TRUE(icons.IsEmpty());
    EXPECT_EQ(logged, 0);
}
