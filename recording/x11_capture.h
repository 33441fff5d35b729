// Reads the top-left of an X screen through a connection of its own, so that
// a grab never queues behind the toolkit's drawing nor disturbs it. A local
// server with the MIT-SHM extension copies the pixels straight into memory
// shared with this program; otherwise each read brings them over the
// connection.
#ifndef TARVION_X11_CAPTURE_H
#define TARVION_X11_CAPTURE_H

#include "pixel_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct xcb_connection_t;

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

    // Copies the top-left width x height pixels of the screen, which must lie
    // on it, into frame rows frameStride bytes apart. False when the server
    // refused, typically because the screen became smaller (its size is read
    // again for the next copy), or when the connection broke (IsBroken).
    bool Copy(int width, int height, unsigned char* frame, size_t frameStride);
    bool IsBroken() const;

    // Gives back the shared memory; the next copy makes it anew.
    void ReleaseMemory();

private:
    X11Capture() = default;

    size_t RowBytes(int width) const;
    bool UseSharedMemory(std::string* why);
    bool MakeSegment(size_t bytes);
    void DropSegment();
    bool CopyShared(int width, int height, unsigned char* frame, size_t frameStride);
    bool CopyRead(int width, int height, unsigned char* frame, size_t frameStride);
    void ReadScreenSize();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    PixelLayout m_layout{};
    int m_bitsPerPixel = 0;
    int m_scanlinePad = 0;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    Transfer m_transfer = Transfer::ImageRead;

    // The shared segment, kept from one copy to the next and grown when a
    // larger region is asked for.
    uint32_t m_segment = 0;
    unsigned char* m_memory = nullptr;
    size_t m_memoryBytes = 0;
};

#endif
