// Key presses read through real keymaps (xkbcommon from the system's
// keyboard descriptions, no display): the modifiers held, each key's name in
// its layout, and what it types.
#include "overlay/key_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// X keycodes of a PC keyboard (the kernel's codes plus 8).
enum Key : xkb_keycode_t
{
    kEscape = 9,
    kOne = 10,
    kTab = 23,
    kQ = 24,
    kE = 26,
    kY = 29,
    kLeftBrace = 34,
    kReturn = 36,
    kLeftCtrl = 37,
    kA = 38,
    kH = 43,
    kK = 45,
    kLeftShift = 50,
    kLeftAlt = 64,
    kSpace = 65,
    kCapsLock = 66,
    kF5 = 71,
    kRightAlt = 108,
    kPageUp = 112,
    kLeft = 113,
    kSuper = 133,
};

// A keyboard of one layout whose keys the test presses and releases.
class Keyboard
{
public:
    explicit Keyboard(const char* layout)
        : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref)
    {
        xkb_rule_names names{};
        names.rules = "evdev";
        names.model = "pc105";
        names.layout = layout;
        m_keymap.reset(xkb_keymap_new_from_names(m_context.get(), &names,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (m_keymap)
            m_state.reset(xkb_state_new(m_keymap.get()));
    }
    bool IsOk() const { return m_state != nullptr; }

    void Down(xkb_keycode_t key) { xkb_state_update_key(m_state.get(), key, XKB_KEY_DOWN); }
    void Up(xkb_keycode_t key) { xkb_state_update_key(m_state.get(), key, XKB_KEY_UP); }
    // The press of a key with the modifiers held now, then its release.
    KeyStroke Tap(xkb_keycode_t key)
    {
        const KeyStroke stroke = DescribeKey(m_state.get(), key);
        Down(key);
        Up(key);
        return stroke;
    }
    // The key pressed with these modifier keys held.
    KeyStroke With(std::initializer_list<xkb_keycode_t> modifiers, xkb_keycode_t key)
    {
        for (xkb_keycode_t m : modifiers)
            Down(m);
        const KeyStroke stroke = Tap(key);
        for (xkb_keycode_t m : modifiers)
            Up(m);
        return stroke;
    }

private:
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> m_context;
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> m_keymap{nullptr, xkb_keymap_unref};
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> m_state{nullptr, xkb_state_unref};
};
}

TEST(KeyNames, CombinationsAndSpecialKeysOnAnEnglishKeyboard)
{
    Keyboard us("us");
    ASSERT_TRUE(us.IsOk()) << "no keyboard descriptions (xkb-data)";
    const struct
    {
        const char* what;
        std::initializer_list<xkb_keycode_t> held;
        xkb_keycode_t key;
        StrokeKind kind;
        std::string name;
    } cases[] = {
        {"ctrl shift k", {kLeftCtrl, kLeftShift}, kK, StrokeKind::Combination, "Ctrl+Shift+K"},
        {"alt tab", {kLeftAlt}, kTab, StrokeKind::Combination, "Alt+Tab"},
        {"right alt tab", {kRightAlt}, kTab, StrokeKind::Combination, "Alt+Tab"},
        {"super e", {kSuper}, kE, StrokeKind::Combination, "Super+E"},
        {"ctrl 1", {kLeftCtrl}, kOne, StrokeKind::Combination, "Ctrl+1"},
        {"ctrl shift 1: the key's own sign", {kLeftCtrl, kLeftShift}, kOne,
         StrokeKind::Combination, "Ctrl+Shift+1"},
        {"ctrl space", {kLeftCtrl}, kSpace, StrokeKind::Combination, "Ctrl+Space"},
        {"return", {}, kReturn, StrokeKind::Special, "Return"},
        {"shift tab", {kLeftShift}, kTab, StrokeKind::Special, "Shift+Tab"},
        {"escape", {}, kEscape, StrokeKind::Special, "Esc"},
        {"f5", {}, kF5, StrokeKind::Special, "F5"},
        {"left", {}, kLeft, StrokeKind::Special, "Left"},
        {"page up", {}, kPageUp, StrokeKind::Special, "Page Up"},
        {"shift alone", {}, kLeftShift, StrokeKind::Modifier, "Shift_L"},
        {"ctrl alone", {}, kLeftCtrl, StrokeKind::Modifier, "Control_L"},
        {"caps lock alone", {}, kCapsLock, StrokeKind::Modifier, "Caps_Lock"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const KeyStroke stroke = us.With(c.held, c.key);
        EXPECT_EQ(KindOf(stroke), c.kind);
        EXPECT_EQ(CombinationName(stroke), c.name);
    }
}

TEST(KeyNames, WhatIsTypedFollowsShiftAndCapsLock)
{
    Keyboard us("us");
    ASSERT_TRUE(us.IsOk());
    EXPECT_EQ(us.Tap(kH).text, "h");
    EXPECT_EQ(us.Tap(kH).name, "H");
    EXPECT_EQ(us.With({kLeftShift}, kH).text, "H");
    EXPECT_EQ(us.With({kLeftShift}, kOne).text, "!");
    EXPECT_EQ(KindOf(us.With({kLeftShift}, kOne)), StrokeKind::Text);
    EXPECT_EQ(us.Tap(kSpace).text, " ");

    us.Tap(kCapsLock);
    EXPECT_EQ(us.Tap(kA).text, "A");
    // Caps Lock is no Shift: the combination reads as the user pressed it.
    EXPECT_EQ(CombinationName(us.With({kLeftCtrl}, kA)), "Ctrl+A");
    us.Tap(kCapsLock);
    EXPECT_EQ(us.Tap(kA).text, "a");
}

TEST(KeyNames, KeysAreNamedInTheLayoutInUse)
{
    Keyboard fr("fr");
    ASSERT_TRUE(fr.IsOk());
    // The key where an English keyboard has Q types "a" on a French one.
    EXPECT_EQ(fr.Tap(kQ).text, "a");
    EXPECT_EQ(CombinationName(fr.With({kLeftCtrl}, kQ)), "Ctrl+A");
    EXPECT_EQ(fr.Tap(kA).text, "q");
    // AltGr is no Alt: what it types is text.
    const KeyStroke euro = fr.With({kRightAlt}, kE);
    EXPECT_EQ(euro.text, "\xE2\x82\xAC");
    EXPECT_EQ(KindOf(euro), StrokeKind::Text);
    EXPECT_TRUE(fr.Tap(kRightAlt).modifier);
    // A dead key types nothing by itself: it shows nothing.
    EXPECT_EQ(KindOf(fr.Tap(kLeftBrace)), StrokeKind::Modifier);

    Keyboard de("de");
    ASSERT_TRUE(de.IsOk());
    EXPECT_EQ(de.Tap(kY).text, "z");
    EXPECT_EQ(CombinationName(de.With({kLeftCtrl}, kY)), "Ctrl+Z");
}

TEST(KeyNames, KeysymsShowUnderTheirKeyboardNames)
{
    EXPECT_EQ(KeysymName(XKB_KEY_a), "A");
    EXPECT_EQ(KeysymName(XKB_KEY_eacute), "\xC3\x89");  // É
    EXPECT_EQ(KeysymName(XKB_KEY_BackSpace), "Backspace");
    EXPECT_EQ(KeysymName(XKB_KEY_Next), "Page Down");
    EXPECT_EQ(KeysymName(XKB_KEY_KP_Enter), "Enter");
    EXPECT_EQ(KeysymName(XKB_KEY_ISO_Left_Tab), "Tab");
    EXPECT_EQ(KeysymName(XKB_KEY_F12), "F12");
    EXPECT_EQ(KeysymName(XKB_KEY_XF86AudioMute), "XF86AudioMute");
}
