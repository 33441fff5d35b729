/*
 * Copies rectangles of pixels from an X server's drawables, with the pointer's picture on request.
 * Open connects, checks that the root's pixels have a usable layout and settles once whether
 * copies go through a shared memory segment or come back as replies on the connection. CopyFrom
 * then takes that path, and the shared one falls back to replies when no large enough segment can
 * be made. The pixels handed out lie in the segment or in the last reply kept here, so a later
 * copy may overwrite or free them.
 */
#include "x11_capture.h"

#include "cursor_blend.h"

#include <wx/translation.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
// The setup lists visuals under each depth, so both levels are walked. Null when the screen has no
// such visual.
const xcb_visualtype_t* FindVisual(const xcb_screen_t* screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths))
    {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
        {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

// The format tells how a depth is stored: its bits per pixel, which may exceed the depth, and the
// padding of its rows.
const xcb_format_t* FindFormat(const xcb_setup_t* setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
    {
        if (formats.data->depth == depth)
            return formats.data;
    }
    return nullptr;
}

// Shared memory is handed to the server as a file descriptor, which only a
// local (Unix socket) connection can carry; over TCP the attempt would break
// the connection.
bool IsLocal(xcb_connection_t* connection)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}
}

// Null only when the connection fails or the root's pixels cannot be read. Without shared memory
// the capture still opens, and `why` then says what ruled it out, so a filled `why` alone is no
// sign of failure.
std::unique_ptr<X11Capture> X11Capture::Open(const std::string& display, bool allowSharedMemory,
                                             std::string* why)
{
    std::unique_ptr<X11Capture> capture(new X11Capture);
    capture->m_connection = X11Connection(display);
    if (!capture->m_connection.IsOpen())
    {
        *why = capture->m_connection.Why();
        return nullptr;
    }

    const xcb_screen_t* screen = capture->m_connection.Screen();
    const auto format = capture->FormatOf(screen->root_depth, screen->root_visual);
    if (!format)
    {
        *why = wxTRANSLATE("the screen's pixels are not 8-bit true colour");
        return nullptr;
    }

    // Set before UseSharedMemory, which sizes its trial segment from the format and the screen's
    // width and reads from the root.
    capture->m_root = screen->root;
    capture->m_format = *format;
    capture->m_screenWidth = screen->width_in_pixels;
    capture->m_screenHeight = screen->height_in_pixels;
    if (!allowSharedMemory)
        *why = wxTRANSLATE("shared memory not asked for");
    else if (capture->UseSharedMemory(why))
        capture->m_transfer = Transfer::SharedMemory;
    capture->m_cursorImages = capture->UseCursorImages();
    return capture;
}

std::optional<DrawableFormat> X11Capture::FormatOf(uint8_t depth, uint32_t visualId) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const xcb_visualtype_t* visual = FindVisual(m_connection.Screen(), visualId);
    const xcb_format_t* format = FindFormat(setup, depth);
    // RowBytes returns whole bytes, so a row's padding must be a nonzero multiple of 8 bits.
    const bool padded = format && format->scanline_pad > 0 && format->scanline_pad % 8 == 0;
    if (!visual || !padded || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return std::nullopt;
    // The masks describe a pixel as a number; the server's byte order decides where each colour
    // lies in memory.
    const auto layout =
        LayoutFromMasks(format->bits_per_pixel, visual->red_mask, visual->green_mask,
                        visual->blue_mask, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
    if (!layout)
        return std::nullopt;
    return DrawableFormat{*layout, format->bits_per_pixel, format->scanline_pad};
}

// XFixes answers no other request before the client has said which version
// it speaks; version 4 has the pointer's picture with its position.
bool X11Capture::UseCursorImages()
{
    // This reply belongs to xcb's own cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return false;
    const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
    return version && version->major_version >= 4;
}

bool X11Capture::UseSharedMemory(std::string* why)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_shm_id);
    if (!extension || !extension->present)
    {
        *why = wxTRANSLATE("the X server has no MIT-SHM extension");
        return false;
    }
    const XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
    const bool passesFiles =
        version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 2));
    if (!passesFiles)
    {
        *why = wxTRANSLATE("the X server's MIT-SHM is older than 1.2");
        return false;
    }
    if (!IsLocal(m_connection))
    {
        *why = wxTRANSLATE("the X display is not local");
        return false;
    }
    // A first segment of one row, read once, shows that the server takes it.
    ServerPixels pixel;
    // One pixel always fits in a row as wide as the screen, so CopyShared does not turn to
    // CopyRead here, and success proves that the segment itself works.
    if (!MakeSegment(RowBytes(m_format, m_screenWidth)) ||
        !CopyShared(m_root, PixelRect{0, 0, 1, 1}, m_format, &pixel))
    {
        // Does nothing if MakeSegment already failed; otherwise it gives back the segment that
        // could not be read into.
        DropSegment();
        *why = wxTRANSLATE("the X server refused the shared memory");
        return false;
    }
    return true;
}

X11Capture::~X11Capture()
{
    // Runs before the members are destroyed, so the connection is still there to carry the detach
    // request.
    DropSegment();
}

// xcb allocates its replies with malloc, so they are released with free, not delete.
void X11Capture::FreeReply::operator()(void* reply) const
{
    free(reply);
}

// Pixels handed out earlier are invalid after this. The capture stays usable: the next shared copy
// finds a segment of 0 bytes and makes a new one, and the next LookForChanges starts a new watch.
void X11Capture::ReleaseMemory()
{
    DropSegment();
    m_reply.reset();
    m_changes.reset();
}

// The call that starts the watch returns a default Look; later calls take their answer from the
// watch. A failed start is remembered in m_cannotWatch and not tried again.
ScreenChanges::Look X11Capture::LookForChanges(const PixelRect& area, bool pointer)
{
    if (m_changes)
        return m_changes->Take(area, pointer);
    if (!m_cannotWatch && !IsBroken())
    {
        // The watch starts now: what was drawn before it is not known.
        m_changes = ScreenChanges::Watch(m_connection, m_root);
        m_cannotWatch = !m_changes;
    }
    return ScreenChanges::Look{};
}

bool X11Capture::IsBroken() const
{
    return m_connection.IsBroken();
}

size_t X11Capture::RowBytes(const DrawableFormat& format, int width)
{
    const size_t bits = static_cast<size_t>(width) * format.bitsPerPixel;
    const size_t pad = static_cast<size_t>(format.scanlinePad);
    // Rounds the row up to the padding: 3 pixels of 24 bits are 72 bits, which a padding of 32
    // makes 96, so 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

bool X11Capture::MakeSegment(size_t bytes)
{
    // The old segment goes first, so after a failure there is none at all and m_memoryBytes is 0.
    DropSegment();
    const int fd = memfd_create("tarvion-screen", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* memory = MAP_FAILED;
    // A new memfd is empty; it needs its length before the mapping can be touched.
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
    {
        // The descriptor has not been given to xcb yet, so it is closed here.
        close(fd);
        return false;
    }

    // The connection takes the descriptor and closes it once sent.
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    // The checked request waits for the server's verdict. The final 0 means not read-only, since
    // the server has to write the pixels into the segment.
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_shm_attach_fd_checked(m_connection, segment, fd, 0));
    if (error)
    {
        free(error);
        munmap(memory, bytes);
        return false;
    }
    // Set only once the server has attached the segment, so a non-null m_memory means there is
    // something to detach and unmap.
    m_segment = segment;
    m_memory = static_cast<unsigned char*>(memory);
    m_memoryBytes = bytes;
    return true;
}

void X11Capture::DropSegment()
{
    if (!m_memory)
        return;
    xcb_shm_detach(m_connection, m_segment);
    // The detach would otherwise wait in xcb's buffer, and the server would hold on to the memory
    // until some later request was sent.
    xcb_flush(m_connection);
    munmap(m_memory, m_memoryBytes);
    m_memory = nullptr;
    m_memoryBytes = 0;
    m_segment = 0;
}

bool X11Capture::Copy(const PixelRect& area, ServerPixels* pixels, CursorImage* cursor)
{
    return CopyFrom(m_root, area, m_format, pixels, cursor);
}

bool X11Capture::CopyFrom(uint32_t drawable, const PixelRect& area, const DrawableFormat& format,
                          ServerPixels* pixels, CursorImage* cursor)
{
    // Asked for first, so that its reply comes back with the image's.
    xcb_xfixes_get_cursor_image_cookie_t cursorCookie{};
    if (cursor && m_cursorImages)
        cursorCookie = xcb_xfixes_get_cursor_image(m_connection);

    *pixels = ServerPixels{};
    const bool copied = m_transfer == Transfer::SharedMemory
                            ? CopyShared(drawable, area, format, pixels)
                            : CopyRead(drawable, area, format, pixels);
    // A copy of the root fails when the area reaches outside it, as after the screen shrank, so
    // the size is read again for the caller's next try. Other drawables say nothing about the
    // screen's size.
    if (!copied && !IsBroken() && drawable == m_root)
        ReadScreenSize();

    if (cursor)
    {
        *cursor = CursorImage{};
        if (m_cursorImages)
        {
            // Collected even when the copy failed, because the request has been sent and its reply
            // would stay queued in the connection.
            xcb_xfixes_get_cursor_image_reply_t* reply =
                xcb_xfixes_get_cursor_image_reply(m_connection, cursorCookie, nullptr);
            const size_t pixels = reply ? static_cast<size_t>(reply->width) * reply->height : 0;
            // A missing or short reply leaves the cursor empty, which callers can tell by its
            // empty argb.
            if (reply && static_cast<size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(reply)) >= pixels)
            {
                cursor->pointerX = reply->x;
                cursor->pointerY = reply->y;
                cursor->hotX = reply->xhot;
                cursor->hotY = reply->yhot;
                cursor->width = reply->width;
                cursor->height = reply->height;
                const uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(reply);
                cursor->argb.assign(image, image + pixels);
            }
            free(reply);
        }
    }
    return copied;
}

// When MakeSegment fails, the smaller segment is already gone, so this copy is read over the
// connection and the next one tries for a segment again.
bool X11Capture::CopyShared(uint32_t drawable, const PixelRect& area,
                            const DrawableFormat& format, ServerPixels* pixels)
{
    const size_t bytes = RowBytes(format, area.width) * static_cast<size_t>(area.height);
    // A region larger than the segment gets a new one, kept for later copies;
    // without it, this copy is read over the connection.
    if (bytes > m_memoryBytes && !MakeSegment(bytes))
        return CopyRead(drawable, area, format, pixels);

    xcb_generic_error_t* error = nullptr;
    // The server fills the segment from offset 0 before it replies, so waiting for the reply is
    // what makes the memory ready to read.
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, drawable, static_cast<int16_t>(area.x),
                          static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                          static_cast<uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          m_segment, 0),
        &error);
    free(error);
    if (!reply)
        return false;
    const bool whole = reply->size >= bytes;
    free(reply);
    if (whole)
        *pixels = ServerPixels{m_memory, RowBytes(format, area.width), format.layout};
    return whole;
}

// The pixels are not copied out of the reply: they point into it, and m_reply keeps it alive until
// the next CopyRead or ReleaseMemory.
bool X11Capture::CopyRead(uint32_t drawable, const PixelRect& area, const DrawableFormat& format,
                          ServerPixels* pixels)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        &error);
    free(error);
    if (!reply)
        return false;
    const size_t bytes = RowBytes(format, area.width) * static_cast<size_t>(area.height);
    const bool whole = static_cast<size_t>(xcb_get_image_data_length(reply)) >= bytes;
    if (whole)
        *pixels = ServerPixels{xcb_get_image_data(reply), RowBytes(format, area.width), format.layout};
    // Frees the previous reply, and with it the pixels of the previous read. A short reply is kept
    // too, though `pixels` is left unset.
    m_reply.reset(reply);
    return whole;
}

void X11Capture::ReadScreenSize()
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr);
    // Without an answer the last known size stands.
    if (!geometry)
        return;
    m_screenWidth = geometry->width;
    m_screenHeight = geometry->height;
    free(geometry);
}
