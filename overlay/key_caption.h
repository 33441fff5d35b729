// The caption of the keys pressed, as it shows in the lower part of the
// frames: a key combination by its name ("Ctrl+Shift+K", "Alt+Tab"), a
// special key alone ("Return", "F5"), and letters typed in a row joined into
// one caption ("hello"). It shows in full until 1.5 s after the last key,
// then fades out. Times come from outside, so that the rules are tested on
// made-up times.
#ifndef TARVION_KEY_CAPTION_H
#define TARVION_KEY_CAPTION_H

#include <chrono>
#include <optional>
#include <string>

// One key press, as the keyboard's layout reads it at that moment.
struct KeyStroke
{
    // The modifiers held with it.
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    bool shift = false;
    // The key's own name, whatever the modifiers: its letter or sign upper
    // case ("K", "1", "É"), or the name of a special key ("Return", "Tab",
    // "Space", "F5", "Left").
    std::string name;
    // What it types with the modifiers held (UTF-8): "k", "K", "@"; empty
    // for a key that types nothing printable (Return, F5, Escape).
    std::string text;
    // A modifier or lock key alone (Shift, Ctrl, Alt, Super, AltGr, Caps
    // Lock): it shows nothing by itself.
    bool modifier = false;
};

// What a stroke is to the caption.
enum class StrokeKind
{
    Modifier,     // shows nothing
    Text,         // typed: joins the letters before it
    Combination,  // with Ctrl, Alt or Super
    Special       // a key that types nothing, alone or with Shift
};

StrokeKind KindOf(const KeyStroke& stroke);

// "Ctrl+Alt+Super+Shift+" before the key's name, the modifiers held in that
// order; the name alone for a key without them.
std::string CombinationName(const KeyStroke& stroke);

class KeyCaption
{
public:
    using Clock = std::chrono::steady_clock;

    // Shown in full for this long after the last key, then faded out over
    // kFade.
    static constexpr std::chrono::milliseconds kHold{1500};
    static constexpr std::chrono::milliseconds kFade{400};
    // The letters of a long run kept: the last ones, after an ellipsis.
    static constexpr size_t kMostLetters = 32;

    // Only combinations with Ctrl, Alt or Super and special keys, never
    // what is typed: for people who type secrets while they record.
    void SetShortcutsOnly(bool only) { m_shortcutsOnly = only; }
    bool ShortcutsOnly() const { return m_shortcutsOnly; }

    void Press(const KeyStroke& stroke, Clock::time_point at);

    struct View
    {
        std::string text;
        double opacity = 0;  // 1 in full, down to 0 as it fades
    };
    // The caption showing at `now`, if any.
    std::optional<View> At(Clock::time_point now) const;
    bool Showing(Clock::time_point now) const;

private:
    std::string m_text;
    bool m_typing = false;  // the caption is a run of typed text
    bool m_cut = false;     // the run's first letters were left out
    std::optional<Clock::time_point> m_last;
    bool m_shortcutsOnly = false;
};

#endif
