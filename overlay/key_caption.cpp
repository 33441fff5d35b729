#include "key_caption.h"

#include <algorithm>

namespace
{
// Whether a typed text shows as itself: a printable character, not a
// control character such as Return's "\r", Tab's "\t" or Delete's.
bool Printable(const std::string& text)
{
    if (text.empty())
        return false;
    const auto first = static_cast<unsigned char>(text[0]);
    return first >= 0x20 && first != 0x7f;
}

size_t CodePoints(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The last `count` code points of a UTF-8 text.
std::string LastCodePoints(const std::string& text, size_t count)
{
    size_t keep = 0;
    size_t at = text.size();
    while (at > 0 && keep < count)
    {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            ++keep;
    }
    return text.substr(at);
}

const char* const kEllipsis = "\xE2\x80\xA6";  // U+2026
}

StrokeKind KindOf(const KeyStroke& stroke)
{
    if (stroke.modifier)
        return StrokeKind::Modifier;
    if (stroke.ctrl || stroke.alt || stroke.super)
        return StrokeKind::Combination;
    if (Printable(stroke.text))
        return StrokeKind::Text;
    return StrokeKind::Special;
}

std::string CombinationName(const KeyStroke& stroke)
{
    std::string name;
    if (stroke.ctrl)
        name += "Ctrl+";
    if (stroke.alt)
        name += "Alt+";
    if (stroke.super)
        name += "Super+";
    if (stroke.shift)
        name += "Shift+";
    return name + stroke.name;
}

void KeyCaption::Press(const KeyStroke& stroke, Clock::time_point at)
{
    const StrokeKind kind = KindOf(stroke);
    if (kind == StrokeKind::Modifier)
        return;
    if (kind == StrokeKind::Text)
    {
        // What is typed is never shown, nor does it touch the caption.
        if (m_shortcutsOnly)
            return;
        const bool joins = m_typing && m_last && at - *m_last < kHold;
        if (joins)
        {
            m_text += stroke.text;
            if (CodePoints(m_text) > kMostLetters)
            {
                m_text = LastCodePoints(m_text, kMostLetters);
                m_cut = true;
            }
        }
        else if (stroke.text == " ")
        {
            // A space alone would be an empty box.
            m_text = "Space";
            m_typing = false;
            m_cut = false;
        }
        else
        {
            m_text = stroke.text;
            m_typing = true;
            m_cut = false;
        }
    }
    else
    {
        m_text = CombinationName(stroke);
        m_typing = false;
        m_cut = false;
    }
    m_last = at;
}

bool KeyCaption::Showing(Clock::time_point now) const
{
    return m_last && !m_text.empty() && now - *m_last < kHold + kFade;
}

std::optional<KeyCaption::View> KeyCaption::At(Clock::time_point now) const
{
    if (!Showing(now))
        return std::nullopt;
    // A key stamped a moment after `now` (read on another thread while the
    // frame was being taken) shows as just pressed.
    const auto age = std::max(Clock::duration::zero(), now - *m_last);
    View view;
    view.text = m_cut ? kEllipsis + m_text : m_text;
    view.opacity = age < kHold ? 1.0
                               : 1.0 - std::chrono::duration<double>(age - kHold) /
                                           std::chrono::duration<double>(kFade);
    return view;
}
