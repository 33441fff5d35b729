// Reads a region of an X screen through a connection of its own, so that
// a grab never queues behind the toolkit's drawing nor disturbs it. A local
// server with the MIT-SHM extension copies the pixels straight into memory
// shared with this program; otherwise each read brings them over the
// connection. The same connection reads the mouse pointer's picture (XFixes).
#ifndef TARVION_X11_CAPTURE_H
#define TARVION_X11_CAPTURE_H

#include "capture_geometry.h"
#include "pixel_format.h"
#include "screen_changes.h"
#include "x11/x11_connection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct CursorImage;

// The server's pixels of one copy, in its own layout, rows stride bytes
// apart. They stay valid, and may be drawn on, until the next copy.
struct ServerPixels
{
    unsigned char* data = nullptr;
    size_t stride = 0;
    PixelLayout layout{};
};

// How the server lays out the pixels of a drawable of one depth.
struct DrawableFormat
{
    PixelLayout layout{};
    int bitsPerPixel = 0;
    int scanlinePad = 0;
};

class X11Capture
{
public:
    enum class Transfer
    {
        SharedMemory,
        ImageRead
    };

    // Connects to the X display of that name ("" for $DISPLAY). None, with
    // the reason in *why, when the display cannot be reached or its pixels
    // are not 8-bit true colour. Shared memory is used when allowed and the
    // server accepts it; otherwise *why says why not.
    static std::unique_ptr<X11Capture> Open(const std::string& display, bool allowSharedMemory,
                                            std::string* why);
    ~X11Capture();
    X11Capture(const X11Capture&) = delete;
    X11Capture& operator=(const X11Capture&) = delete;

    Transfer GetTransfer() const { return m_transfer; }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    // Copies the area of the screen (root-window coordinates, which must lie
    // on the screen) and tells where its pixels are. False when the
    // server refused, typically because the screen became smaller (its size
    // is read again for the next copy), or when the connection broke
    // (IsBroken). With a cursor, the pointer's picture and position are read
    // in the same round trip; *cursor is left empty (no pixels) when the
    // server could not give them.
    bool Copy(const PixelRect& area, ServerPixels* pixels, CursorImage* cursor = nullptr);
    // The same from another drawable (a window's pixmap) of that format;
    // the area must lie inside it.
    bool CopyFrom(uint32_t drawable, const PixelRect& area, const DrawableFormat& format,
                  ServerPixels* pixels, CursorImage* cursor = nullptr);
    bool IsBroken() const;

    // The format of drawables of that depth and visual; none when their
    // pixels are not 8-bit true colour.
    std::optional<DrawableFormat> FormatOf(uint8_t depth, uint32_t visual) const;

    // The connection and its screen's root, for what follows one window on
    // it (X11Window).
    const X11Connection& Connection() const { return m_connection; }
    uint32_t Root() const { return m_root; }
    // Ends the watch for changes of the screen; the next look makes a new
    // one. Whatever follows one window watches on its own meanwhile.
    void EndScreenWatch() { m_changes.reset(); }

    // Whether the server can hand over the pointer's picture (XFixes 4 or
    // later).
    bool HasCursorImages() const { return m_cursorImages; }

    // Gives back the shared segment and the last image read, and ends the
    // watch for changes; the next copy makes a new segment, the next look a
    // new watch.
    void ReleaseMemory();

    // What may have changed in `area` since the last look (ScreenChanges),
    // the pointer's position too when asked. The first look of a watch, or
    // any look on a server without DAMAGE, is uncertain.
    ScreenChanges::Look LookForChanges(const PixelRect& area, bool pointer);

private:
    X11Capture() = default;

    static size_t RowBytes(const DrawableFormat& format, int width);
    bool UseSharedMemory(std::string* why);
    bool MakeSegment(size_t bytes);
    void DropSegment();
    bool CopyShared(uint32_t drawable, const PixelRect& area, const DrawableFormat& format,
                    ServerPixels* pixels);
    bool CopyRead(uint32_t drawable, const PixelRect& area, const DrawableFormat& format,
                  ServerPixels* pixels);
    void ReadScreenSize();
    bool UseCursorImages();

    X11Connection m_connection;
    // Made at the first look; goes before the connection.
    std::unique_ptr<ScreenChanges> m_changes;
    bool m_cannotWatch = false;
    uint32_t m_root = 0;
    DrawableFormat m_format;  // the root's
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    Transfer m_transfer = Transfer::ImageRead;
    bool m_cursorImages = false;

    // The shared segment, kept from one copy to the next and grown when a
    // larger region is asked for.
    uint32_t m_segment = 0;
    unsigned char* m_memory = nullptr;
    size_t m_memoryBytes = 0;

    // The last image read over the connection (its pixels are handed out).
    struct FreeReply
    {
        void operator()(void* reply) const;
    };
    std::unique_ptr<void, FreeReply> m_reply;
};

#endif
