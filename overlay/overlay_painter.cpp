/*
 * Turns a scene of rings and a caption into pixels in the caller's picture memory. Paint wraps
 * that memory in a cairo surface, limits drawing to the drawable part, strokes the rings and then
 * lays the caption over them. The caption comes from CaptionFor, which lays out one text for one
 * region size and keeps the result in m_caption until either changes. CaptionBox goes through the
 * same cache, so it reports the place where Paint puts the box. The cache has no lock, so calls on
 * one painter must not overlap.
 */
#include "overlay_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace
{
// cairo's RGB24 pixel is one 32-bit word, 0x00RRGGBB: on a little-endian
// machine its bytes are blue, green, red, unused, the picture's own layout.
constexpr bool kCairoMatchesPicture = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The box's padding and corners, and how much of the region's width a
// caption may take, as fractions of the text's height.
constexpr double kPaddingX = 0.45;
constexpr double kPaddingY = 0.25;
constexpr double kCorner = 0.3;
constexpr double kWidestShare = 0.9;
// The box's bottom edge lies this share of the region's height above its
// bottom.
constexpr double kBottomMargin = 0.06;

struct FreeSurface
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct FreeContext
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct FreeObject
{
    void operator()(void* o) const { g_object_unref(o); }
};
struct FreeFont
{
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

// Cairo joins each arc to the end of the one before with a straight line, so four corner arcs,
// taken clockwise from the top right, make the whole outline. The new sub-path keeps a line from
// being drawn from an earlier current point.
void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double r)
{
    // A radius above half a side would make the corners overlap: a 20 by 10 box asked for 8 gets
    // 5.
    r = std::min({r, width / 2, height / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}
}

int CaptionFontPixels(int regionHeight)
{
    // A region 1080 high gives 54; one 200 high would give 10 and is raised to 12, and one 2160
    // high would give 108 and is held at 96.
    return std::clamp(static_cast<int>(std::lround(regionHeight * 0.05)), 12, 96);
}

// The text and the region's size are the cache's key. A null surface under a matching key means
// that this caption could not be made at this size.
struct OverlayPainter::Caption
{
    std::string text;
    int regionWidth = 0;
    int regionHeight = 0;
    std::unique_ptr<cairo_surface_t, FreeSurface> surface;  // the box and its text
    PixelRect box;  // where it goes, in the region's coordinates
};

OverlayPainter::OverlayPainter() = default;
OverlayPainter::~OverlayPainter() = default;

const OverlayPainter::Caption* OverlayPainter::CaptionFor(const std::string& text,
                                                          int regionWidth, int regionHeight)
{
    // A remembered failure returns null at once, so a caption that does not fit is not laid out
    // again at each frame.
    if (m_caption && m_caption->text == text && m_caption->regionWidth == regionWidth &&
        m_caption->regionHeight == regionHeight)
        return m_caption->surface ? m_caption.get() : nullptr;

    auto caption = std::make_unique<Caption>();
    caption->text = text;
    caption->regionWidth = regionWidth;
    caption->regionHeight = regionHeight;
    // Stored before the work starts, so that each early return below leaves the key with a null
    // surface. This also frees the previous caption: a pointer from an earlier call is dead once
    // the text or size differs.
    m_caption = std::move(caption);

    // The text is measured on a scratch surface, then drawn on its own.
    std::unique_ptr<cairo_surface_t, FreeSurface> scratch(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    std::unique_ptr<cairo_t, FreeContext> measure(cairo_create(scratch.get()));
    std::unique_ptr<PangoLayout, FreeObject> layout(pango_cairo_create_layout(measure.get()));
    std::unique_ptr<PangoFontDescription, FreeFont> font(
        pango_font_description_from_string("Sans Bold"));
    int pixels = CaptionFontPixels(regionHeight);
    // An absolute size is in device units, not points, so the screen's resolution setting does not
    // change the text's height.
    pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    // Line breaks in the text do not start new paragraphs.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), text.c_str(), -1);

    // Too wide for the region: a smaller text, down to a readable least,
    // and then its start left out, so that the last keys always show.
    const int widest = static_cast<int>(regionWidth * kWidestShare);
    PangoRectangle ink{}, logical{};
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    const auto boxWidth = [&](int textWidth, int px) {
        return textWidth + static_cast<int>(std::ceil(2 * kPaddingX * px));
    };
    if (boxWidth(logical.width, pixels) > widest && logical.width > 0)
    {
        // With 50 pixel text, 900 allowed and a box of 1200, the size becomes 50 * 900 / 1200 =
        // 37, cut down from 37.5. It stops at 10, where the text may still be too wide.
        const int smaller = std::max(
            10, static_cast<int>(pixels * static_cast<double>(widest) / boxWidth(logical.width, pixels)));
        if (smaller < pixels)
        {
            pixels = smaller;
            pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
            pango_layout_set_font_description(layout.get(), font.get());
        }
        // The padding alone is taken off the allowed width; at 37 pixels it is 34, which leaves
        // 866 of 900 for the text. A region 10 wide allows 9, all of it padding, and gets no
        // caption.
        const int room = widest - boxWidth(0, pixels);
        if (room <= 0)
            return nullptr;
        // Pango shortens a text only against a set width, given in its own units. A text that now
        // fits is left whole.
        pango_layout_set_width(layout.get(), room * PANGO_SCALE);
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_START);
        // The earlier extents belong to the larger, uncut text.
        pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    }

    // Each side is rounded up by itself, so the box can be a pixel wider than boxWidth said: at 50
    // pixels, 23 twice is 46, not 45. The check below is therefore against the region itself.
    const int padX = static_cast<int>(std::ceil(kPaddingX * pixels));
    const int padY = static_cast<int>(std::ceil(kPaddingY * pixels));
    const int width = logical.width + 2 * padX;
    const int height = logical.height + 2 * padY;
    if (width <= 0 || height <= 0 || width > regionWidth || height > regionHeight)
        return nullptr;

    std::unique_ptr<cairo_surface_t, FreeSurface> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    {
        std::unique_ptr<cairo_t, FreeContext> cr(cairo_create(surface.get()));
        RoundedRectangle(cr.get(), 0, 0, width, height, kCorner * pixels);
        // This opacity is part of the stored box; the caption's own multiplies it in Paint, so at
        // 0.5 the box shows at 0.41.
        cairo_set_source_rgba(cr.get(), 0.08, 0.08, 0.08, 0.82);
        cairo_fill(cr.get());
        // The logical rectangle need not start at zero; taking its origin off puts its corner
        // exactly at the padding.
        cairo_move_to(cr.get(), padX - logical.x, padY - logical.y);
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        // The layout was made for the measuring context and must be fitted to this one before it
        // is shown.
        pango_cairo_update_layout(cr.get(), layout.get());
        pango_cairo_show_layout(cr.get(), layout.get());
    }
    cairo_surface_flush(surface.get());

    // In a region 1080 high the margin is 64, so a box 80 high starts at 1080 - 64 - 80 = 936. In
    // a very low region the top is held at 0.
    const int bottomMargin = std::max(2, static_cast<int>(regionHeight * kBottomMargin));
    m_caption->box = PixelRect{(regionWidth - width) / 2,
                               std::max(0, regionHeight - bottomMargin - height), width, height};
    // Set last: a surface in the cache means that its box is valid too.
    m_caption->surface = std::move(surface);
    return m_caption.get();
}

// An empty rectangle means that no caption can be drawn there. Asking about another text or size
// replaces the cached caption.
PixelRect OverlayPainter::CaptionBox(const std::string& text, int regionWidth, int regionHeight)
{
    const Caption* caption = CaptionFor(text, regionWidth, regionHeight);
    return caption ? caption->box : PixelRect{};
}

void OverlayPainter::Paint(const OverlayScene& scene, unsigned char* picture, size_t stride,
                           const PixelRect& region, const PixelRect& drawable)
{
    if (!kCairoMatchesPicture || scene.IsEmpty() || !picture || stride % 4 != 0)
        return;
    const PixelRect clip = Intersection(region, drawable);
    if (clip.IsEmpty() || stride < static_cast<size_t>(region.width) * 4)
        return;

    // Cairo writes straight into the caller's memory, whose first pixel is the region's top-left
    // corner. Nothing is copied, so the memory must stay valid until this call ends.
    std::unique_ptr<cairo_surface_t, FreeSurface> target(cairo_image_surface_create_for_data(
        picture, CAIRO_FORMAT_RGB24, region.width, region.height, static_cast<int>(stride)));
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS)
        return;
    std::unique_ptr<cairo_t, FreeContext> cr(cairo_create(target.get()));
    // Both rectangles are in root coordinates; the surface counts from the region's corner.
    cairo_rectangle(cr.get(), clip.x - region.x, clip.y - region.y, clip.width, clip.height);
    cairo_clip(cr.get());

    for (const RingView& ring : scene.rings)
    {
        const double x = ring.x - region.x;
        const double y = ring.y - region.y;
        // The wider stroke reaches 3.5 pixels beyond the radius, so 4 covers it, and a ring is
        // skipped only when none of it can show.
        const double reach = ring.radius + 4;
        if (x + reach < 0 || y + reach < 0 || x - reach > region.width ||
            y - reach > region.height)
            continue;
        cairo_new_path(cr.get());
        cairo_arc(cr.get(), x, y, ring.radius, 0, 2 * M_PI);
        // A dark edge under the colour: a yellow ring on a white page, or a
        // red one on a red button, still shows.
        cairo_set_line_width(cr.get(), 7);
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 0.45 * ring.opacity);
        // The path is kept for the second stroke. Seven pixels under four leave 1.5 of dark on
        // either side of the colour.
        cairo_stroke_preserve(cr.get());
        cairo_set_line_width(cr.get(), 4);
        cairo_set_source_rgba(cr.get(), ring.colour.red / 255.0, ring.colour.green / 255.0,
                              ring.colour.blue / 255.0, ring.opacity);
        cairo_stroke(cr.get());
    }

    if (scene.caption)
    {
        if (const Caption* caption = CaptionFor(scene.caption->text, region.width, region.height))
        {
            cairo_set_source_surface(cr.get(), caption->surface.get(), caption->box.x,
                                     caption->box.y);
            cairo_rectangle(cr.get(), caption->box.x, caption->box.y, caption->box.width,
                            caption->box.height);
            // This narrows the clip already set, so the drawable limit still holds. It stays in
            // force for the rest of this context, so anything to be drawn outside the box must
            // come before it.
            cairo_clip(cr.get());
            cairo_paint_with_alpha(cr.get(), scene.caption->opacity);
        }
    }
    // Finishes pending drawing, so the caller finds the pixels in its memory.
    cairo_surface_flush(target.get());
}
