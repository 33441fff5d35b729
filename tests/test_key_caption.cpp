// The caption of the keys shown in the video: which presses show and how
// they are named, letters joined, the shortcut-only rule and the caption's
// timing, on made-up strokes and times.
#include "overlay/key_caption.h"

#include <gtest/gtest.h>

namespace
{
using Clock = KeyCaption::Clock;
using std::chrono::milliseconds;

// Every press and every look at the caption is an offset from this fixed point, so no test sleeps
// or depends on how fast it runs.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

// A key whose name is the text it types. Shift is passed separately because it must not turn a
// letter into a combination: Typed("H", true) is still text.
KeyStroke Typed(const std::string& text, bool shift = false)
{
    KeyStroke s;
    s.text = text;
    s.name = text;
    s.shift = shift;
    return s;
}

// The flags come in the order ctrl, alt, super, shift. The text is separate from the name, since
// keys such as Return and Tab also produce a control character, which must not make them count as
// typing.
KeyStroke Named(const std::string& name, bool ctrl = false, bool alt = false, bool super = false,
                bool shift = false, const std::string& text = std::string())
{
    KeyStroke s;
    s.name = name;
    s.ctrl = ctrl;
    s.alt = alt;
    s.super = super;
    s.shift = shift;
    s.text = text;
    return s;
}

// Shift pressed by itself, with its own flag already set, which is why its full name comes out as
// "Shift+Shift_L".
KeyStroke ModifierKey()
{
    KeyStroke s;
    s.modifier = true;
    s.name = "Shift_L";
    s.shift = true;
    return s;
}

// "(none)" stands for no view at all, so a caption that shows an empty string would still fail a
// comparison with it.
std::string Shown(const KeyCaption& caption, Clock::time_point at)
{
    const auto view = caption.At(at);
    return view ? view->text : std::string("(none)");
}

// Presses the strokes one after the other, `step` apart, from kStart.
void PressAll(KeyCaption& caption, const std::vector<KeyStroke>& strokes,
              milliseconds step = milliseconds(150))
{
    // Stroke n lands at n steps: five strokes at the default 150 ms end 600 ms after kStart.
    for (size_t n = 0; n < strokes.size(); ++n)
        caption.Press(strokes[n], kStart + step * static_cast<int>(n));
}
}

TEST(KeyCaption, EachKindOfPressIsNamedAsAKeyboardShowsIt)
{
    const struct
    {
        const char* what;
        KeyStroke stroke;
        StrokeKind kind;
        // The full name of the stroke, given for text too: a capital is "Shift+H" here, while a
        // caption of joined letters shows just "H".
        std::string name;
    } cases[] = {
        {"ctrl shift k", Named("K", true, false, false, true, "\x0b"), StrokeKind::Combination,
         "Ctrl+Shift+K"},
        {"alt tab", Named("Tab", false, true, false, false, "\t"), StrokeKind::Combination,
         "Alt+Tab"},
        {"super e", Named("E", false, false, true, false, "e"), StrokeKind::Combination,
         "Super+E"},
        {"all four", Named("Delete", true, true, true, true), StrokeKind::Combination,
         "Ctrl+Alt+Super+Shift+Delete"},
        {"return", Named("Return", false, false, false, false, "\r"), StrokeKind::Special,
         "Return"},
        {"shift tab", Named("Tab", false, false, false, true, "\t"), StrokeKind::Special,
         "Shift+Tab"},
        {"f5", Named("F5"), StrokeKind::Special, "F5"},
        {"delete types DEL", Named("Delete", false, false, false, false, "\x7f"),
         StrokeKind::Special, "Delete"},
        {"a letter", Typed("h"), StrokeKind::Text, "h"},
        {"a capital", Typed("H", true), StrokeKind::Text, "Shift+H"},
        {"AltGr's sign", Typed("\xE2\x82\xAC"), StrokeKind::Text, "\xE2\x82\xAC"},
        {"shift alone", ModifierKey(), StrokeKind::Modifier, "Shift+Shift_L"},
    };
    // Ctrl, Alt or Super makes a combination even when the stroke carries text, as Super+E does
    // with "e". Shift alone does not: Shift+Tab stays special and a capital stays text.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KindOf(c.stroke), c.kind);
        EXPECT_EQ(CombinationName(c.stroke), c.name);
    }
}

TEST(KeyCaption, LettersTypedInARowJoinAndOtherKeysStandAlone)
{
    const struct
    {
        const char* what;
        std::vector<KeyStroke> strokes;
        // Strokes are 150 ms apart, well within the hold time, so a word here ends because of the
        // kind of key pressed and not because of a pause. A lone space is spelled out, but is
        // dropped once a letter follows it.
        std::string shown;  // just after the last
    } cases[] = {
        {"hello", {Typed("h"), Typed("e"), Typed("l"), Typed("l"), Typed("o")}, "hello"},
        {"capitals and signs", {Typed("H", true), Typed("i"), Typed("!", true)}, "Hi!"},
        {"a space within", {Typed("a"), Typed(" "), Typed("b")}, "a b"},
        {"a space alone", {Typed(" ")}, "Space"},
        {"after a space alone", {Typed(" "), Typed("x")}, "x"},
        {"a combination ends the word", {Typed("a"), Typed("b"), Named("S", true)}, "Ctrl+S"},
        {"a word after a combination", {Named("C", true), Typed("o"), Typed("k")}, "ok"},
        {"return ends it", {Typed("l"), Typed("s"), Named("Return", false, false, false, false, "\r")},
         "Return"},
        {"modifiers alone change nothing", {Typed("a"), ModifierKey(), Typed("B", true)}, "aB"},
        {"combinations replace each other", {Named("Tab", false, true), Named("Tab", false, true)},
         "Alt+Tab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeyCaption caption;
        PressAll(caption, c.strokes);
        // The time of the last stroke, matching PressAll's default step. Each case needs at least
        // one stroke, as size() - 1 would wrap round on an empty list.
        const auto last = kStart + milliseconds(150) * static_cast<int>(c.strokes.size() - 1);
        EXPECT_EQ(Shown(caption, last + milliseconds(1)), c.shown);
    }

    // Letters more than the caption's full time apart make two captions.
    KeyCaption caption;
    caption.Press(Typed("a"), kStart);
    // One millisecond inside the hold time, so "b" still joins "a".
    caption.Press(Typed("b"), kStart + KeyCaption::kHold - milliseconds(1));
    EXPECT_EQ(Shown(caption, kStart + KeyCaption::kHold), "ab");
    // This is kHold + 1 ms after "b". The old caption is still fading then, but a fading caption
    // takes no more letters.
    caption.Press(Typed("c"), kStart + 2 * KeyCaption::kHold);
    EXPECT_EQ(Shown(caption, kStart + 2 * KeyCaption::kHold), "c");
}

TEST(KeyCaption, ALongRunKeepsItsLastLettersAfterAnEllipsis)
{
    KeyCaption caption;
    std::vector<KeyStroke> strokes;
    // One-byte and two-byte letters alternate, so a limit counted in bytes would keep the wrong
    // number of letters or cut one in half.
    for (int n = 0; n < 50; ++n)
        strokes.push_back(Typed(n % 2 ? "\xC3\xA9" : "x"));  // é: two bytes, one letter
    PressAll(caption, strokes, milliseconds(10));
    const std::string shown = Shown(caption, kStart + milliseconds(500));
    const std::string ellipsis = "\xE2\x80\xA6";
    // Asserted, not just expected, because the substr below relies on the ellipsis being there.
    ASSERT_EQ(shown.rfind(ellipsis, 0), 0u) << shown;
    std::string expected;
    // Starts at the first letter kept and uses the letter's original index, so the alternation
    // stays in step. The ellipsis comes on top of kMostLetters and does not use up one of them.
    for (int n = 50 - static_cast<int>(KeyCaption::kMostLetters); n < 50; ++n)
        expected += n % 2 ? "\xC3\xA9" : "x";
    EXPECT_EQ(shown.substr(ellipsis.size()), expected);
}

TEST(KeyCaption, TheCaptionShowsInFullThenFadesOutAfterTheLastKey)
{
    KeyCaption caption;
    EXPECT_FALSE(caption.Showing(kStart));
    caption.Press(Typed("o"), kStart);
    caption.Press(Typed("k"), kStart + milliseconds(400));
    // Times count from the second key, not the first: the later press renews the whole caption.
    const auto last = kStart + milliseconds(400);

    const struct
    {
        milliseconds after;
        // Full until kHold, then falling evenly to nothing over kFade: 0.5 halfway, and 1/kFade
        // with one millisecond left. At exactly kHold + kFade the caption is already gone.
        double opacity;  // negative: not showing
    } times[] = {
        {milliseconds(0), 1.0},
        {milliseconds(1000), 1.0},
        {KeyCaption::kHold - milliseconds(1), 1.0},
        {KeyCaption::kHold + KeyCaption::kFade / 2, 0.5},
        {KeyCaption::kHold + KeyCaption::kFade - milliseconds(1), 1.0 / KeyCaption::kFade.count()},
        {KeyCaption::kHold + KeyCaption::kFade, -1},
        {milliseconds(60000), -1},
    };
    for (const auto& t : times)
    {
        SCOPED_TRACE(t.after.count());
        const auto view = caption.At(last + t.after);
        // Showing and At must agree at each moment, including the exact end of the fade.
        EXPECT_EQ(caption.Showing(last + t.after), t.opacity >= 0);
        if (t.opacity < 0)
        {
            EXPECT_FALSE(view);
            continue;
        }
        ASSERT_TRUE(view);
        EXPECT_EQ(view->text, "ok");
        EXPECT_NEAR(view->opacity, t.opacity, 1e-6);
    }
    // About 1.5 s after the last key it fades, and is gone soon after.
    EXPECT_GE(KeyCaption::kHold, milliseconds(1200));
    // With the bound above, this leaves the fade 800 ms at most.
    EXPECT_LE(KeyCaption::kHold + KeyCaption::kFade, milliseconds(2000));

    // A modifier pressed alone keeps nothing showing longer.
    caption.Press(ModifierKey(), last + milliseconds(1400));
    // Had the modifier renewed the caption, it would last until at least 2600 ms after the last
    // key, past the 2000 ms bound above.
    EXPECT_FALSE(caption.Showing(last + KeyCaption::kHold + KeyCaption::kFade));
    // A key heard a moment after the frame's time shows in full.
    caption.Press(Named("F1"), kStart + std::chrono::seconds(10));
    // The caption's age is minus 2 ms here, and the opacity must stay at 1.0 rather than rise
    // above it.
    EXPECT_EQ(caption.At(kStart + std::chrono::seconds(10) - milliseconds(2))->opacity, 1.0);
}

TEST(KeyCaption, ShortcutsOnlyNeverShowsWhatIsTyped)
{
    const struct
    {
        const char* what;
        std::vector<KeyStroke> strokes;
        // Capitals, spaces and AltGr's signs are all text and stay hidden, while special keys show
        // even without Ctrl, Alt or Super.
        std::string shown;
    } cases[] = {
        {"a password", {Typed("s"), Typed("3"), Typed("C", true), Typed(" "), Typed("t")},
         "(none)"},
        {"AltGr's signs", {Typed("@"), Typed("\xE2\x82\xAC")}, "(none)"},
        {"combinations", {Named("S", true)}, "Ctrl+S"},
        {"special keys", {Named("Return", false, false, false, false, "\r")}, "Return"},
        {"shift tab", {Named("Tab", false, false, false, true, "\t")}, "Shift+Tab"},
        {"typing after a combination leaves it", {Named("K", true, false, false, true), Typed("x")},
         "Ctrl+Shift+K"},
        {"typing between keeps nothing",
         {Named("C", true), Typed("p"), Typed("w"), Named("V", true)}, "Ctrl+V"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeyCaption caption;
        // Set before the first press, so the rule applies to every stroke of the case.
        caption.SetShortcutsOnly(true);
        PressAll(caption, c.strokes);
        const auto last = kStart + milliseconds(150) * static_cast<int>(c.strokes.size() - 1);
        // The look is timed from the last stroke, hidden or not. The longest case ends at 600 ms,
        // so an earlier combination would still be within its hold time.
        EXPECT_EQ(Shown(caption, last + milliseconds(1)), c.shown);
    }

    // What is typed keeps no caption alive either.
    KeyCaption caption;
    caption.SetShortcutsOnly(true);
    caption.Press(Named("Z", true), kStart);
    caption.Press(Typed("a"), kStart + milliseconds(1400));
    // Had the hidden letter at 1400 ms renewed the caption, "Ctrl+Z" would still be showing here.
    EXPECT_FALSE(caption.Showing(kStart + KeyCaption::kHold + KeyCaption::kFade));
}
