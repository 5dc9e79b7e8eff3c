/*
 * Tests the on-screen keyboard that scripts open: CreateScriptKeyboard opens a keyboard object,
 * and the singleton KeyboardDelegate holds the host views it shows. While a keyboard is open, key
 * lines from Key and text from sink go into its text instead of reaching the game. The fixture
 * keeps the keyboards it creates in first and second, so TearDown can destroy them and hide any
 * keyboard still shown, even when an assertion ends a test early. The tests cover editing, the
 * Done path through Return or KeyboardPressDone, layout against GetHostKeyboardFrame, rotation,
 * and how the open arguments map to platform values.
 */
#include "Kits/Host/HostMotionKeys.h"
#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "Tests/Input/InputTestSupport.h"

namespace
{
class OnScreenKeyboardTest : public InputFixture
{
protected:
    // Both recorded keyboards are destroyed and any shown keyboard is hidden before the base
    // fixture's own teardown runs.
    void TearDown() override
    {
        DestroyScriptKeyboard(first);
        DestroyScriptKeyboard(second);
        KeyboardHideIfCreated();
        InputFixture::TearDown();
    }
    // Typing as a replay does it: one key line per key.
    void TypeKeys(std::initializer_list<const char*> keys)
    {
        for (const char* k : keys)
        {
            // Each key is pressed and then released, so a modifier held across calls, such as Left
            // Shift below, stays down while these keys are typed.
            Key(k, true);
            Key(k, false);
        }
    }
    OnScreenKeyboard* first = nullptr;
    OnScreenKeyboard* second = nullptr;
};

TEST_F(OnScreenKeyboardTest, TypedTextReachesTheKeyboardObjectAndDoneEndsIt)
{
    // A false third argument field selects the single-line textField as input view; the final
    // string becomes its placeholder.
    first = CreateScriptKeyboard("", {0, true, false, false, false}, "Your name");
    KeyboardDelegate* d = KeyboardDelegate::Get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->inputView, &d->textField);
    EXPECT_EQ(d->textField.placeholder, "Your name");
    EXPECT_TRUE(IsKeyboardVisible());
    EXPECT_FALSE(GetScriptKeyboardDone(first));
    // The field's toolbar rests on the keyboard, leaving room for the Done button beside the field.
    const KeyboardRect k = GetHostKeyboardFrame();
    EXPECT_FLOAT_EQ(d->fieldToolbar.frame.y + d->fieldToolbar.frame.height, k.y);
    EXPECT_FLOAT_EQ(d->fieldToolbar.frame.width, k.width);
    // The text field is 86 narrower than the keyboard; a keyboard 320 wide, for example, leaves a
    // field 234 wide.
    EXPECT_FLOAT_EQ(d->textField.frame.width, k.width - 86);

    Key("Left Shift", true);
    TypeKeys({"H"});
    Key("Left Shift", false);
    TypeKeys({"I", "Space", "X", "Backspace", "1"});
    EXPECT_EQ(GetScriptKeyboardText(first), "Hi 1");
    EXPECT_FALSE(GetScriptKeyboardDone(first));
    // The game does not see keys typed into the keyboard.
    EXPECT_FALSE(input->GetKey(KeyNameToKeyCode("i")));
    EXPECT_FALSE(input->GetKey(KeyNameToKeyCode("space")));

    // For a single-line keyboard, Return marks it done, keeps its text, hides the keyboard and
    // takes the field toolbar out of the root view.
    TypeKeys({"Return"});
    EXPECT_TRUE(GetScriptKeyboardDone(first));
    EXPECT_EQ(GetScriptKeyboardText(first), "Hi 1");
    EXPECT_FALSE(IsKeyboardVisible());
    EXPECT_FALSE(d->fieldToolbar.inRootView);

    // Closed: keys belong to the game again.
    Key("I", true);
    EXPECT_TRUE(input->GetKey(KeyNameToKeyCode("i")));
    Key("I", false);
    HostMotionKeys::Shared().Reset();
}

TEST_F(OnScreenKeyboardTest, ComposedTextAndErasingEverythingWhileOpen)
{
    first = CreateScriptKeyboard("start", {0, true, false, false, false}, "");
    // OnText appends composed text as given, including multi-byte characters.
    sink->OnText("é");
    sink->OnText("ß");
    EXPECT_EQ(GetScriptKeyboardText(first), "startéß");
    // One Backspace removes the whole ß rather than one of its bytes: "startéß" becomes "starté".
    Key("Backspace", true);
    EXPECT_EQ(GetScriptKeyboardText(first), "starté");
    // Six more presses erase the é and the five letters of "start".
    for (int i = 0; i < 6; ++i)
        Key("Backspace", true);
    // Erased while typing reads empty, not the text the keyboard opened with.
    EXPECT_EQ(GetScriptKeyboardText(first), "");
    KeyboardPressDone();
    EXPECT_EQ(GetScriptKeyboardText(first), "");
    EXPECT_TRUE(GetScriptKeyboardDone(first));
    // Text arriving with no keyboard open goes nowhere.
    sink->OnText("x");
    EXPECT_EQ(GetScriptKeyboardText(first), "");
}

TEST_F(OnScreenKeyboardTest, SecondKeyboardHidesTheFirstAndBothReportIt)
{
    first = CreateScriptKeyboard("one", {0, true, false, false, false}, "");
    // Setting the third argument field switches the input view to textView and shows its toolbar
    // instead of the field toolbar.
    second = CreateScriptKeyboard("two", {0, true, true, false, false}, "");
    KeyboardDelegate* d = KeyboardDelegate::Get();
    EXPECT_EQ(d->inputView, &d->textView);
    EXPECT_FALSE(d->fieldToolbar.inRootView);
    EXPECT_TRUE(d->viewToolbar.inRootView);
    // Hiding the first keyboard does not mark it done; it reports done only once Done is pressed
    // on the second.
    EXPECT_FALSE(GetScriptKeyboardDone(first));
    // In the multi-line view Return inserts a newline instead of finishing, and an unshifted Z
    // types z.
    TypeKeys({"Return", "Z"});
    EXPECT_EQ(GetScriptKeyboardText(second), "two\nz");
    KeyboardPressDone();
    EXPECT_TRUE(GetScriptKeyboardDone(first));
    EXPECT_TRUE(GetScriptKeyboardDone(second));
    EXPECT_EQ(GetScriptKeyboardText(second), "two\nz");
}

TEST_F(OnScreenKeyboardTest, MultiLineViewsRestOnTheKeyboardTop)
{
    first = CreateScriptKeyboard("", {0, true, true, false, false}, "");
    KeyboardDelegate* d = KeyboardDelegate::Get();
    const KeyboardRect k = GetHostKeyboardFrame();
    ASSERT_GT(k.width, 0.0f);
    EXPECT_FALSE(d->textView.hidden);
    EXPECT_FALSE(d->viewToolbar.hidden);
    // The views stack upward from the keyboard top: the toolbar is 48 high and the text view 100
    // high, so the text view's top lies at k.y - 148.
    EXPECT_FLOAT_EQ(d->viewToolbar.frame.y + d->viewToolbar.frame.height, k.y);
    EXPECT_FLOAT_EQ(d->viewToolbar.frame.height, 48);
    EXPECT_FLOAT_EQ(d->textView.frame.height, 100);
    EXPECT_FLOAT_EQ(d->textView.frame.y + d->textView.frame.height, d->viewToolbar.frame.y);
    EXPECT_FLOAT_EQ(d->textView.frame.width, k.width);

    // Turning the device hides the views and lays them out again afterwards.
    KeyboardHideForRotation();
    EXPECT_TRUE(d->textView.hidden);
    EXPECT_TRUE(d->viewToolbar.hidden);
    KeyboardShowAfterRotation();
    EXPECT_FALSE(d->textView.hidden);
    EXPECT_FALSE(d->viewToolbar.hidden);
    // After rotation the text view takes focus again.
    EXPECT_TRUE(d->textView.firstResponder);
}

TEST_F(OnScreenKeyboardTest, OptionsReachThePlatformValues)
{
    // Each row pairs open arguments with the platform values expected. The first field is the
    // keyboard type, which is kept when in range (4, 7) and becomes 0 for 99 or -3. A false second
    // field gives autocorrection No, a true fourth field gives a secure field, and a true fifth
    // field gives the alert appearance.
    struct Row
    {
        KeyboardOpenArguments args;
        int type, autocorrection, appearance;
        bool secure;
    };
    const Row rows[] = {
        {{4, false, false, false, true}, 4, kKeyboardAutocorrectionNo, kKeyboardAppearanceAlert, false},
        {{7, true, false, true, false}, 7, kKeyboardAutocorrectionDefault, kKeyboardAppearanceDefault, true},
        {{99, true, false, false, false}, 0, kKeyboardAutocorrectionDefault, kKeyboardAppearanceDefault, false},
        {{-3, true, false, false, false}, 0, kKeyboardAutocorrectionDefault, kKeyboardAppearanceDefault, false},
    };
    for (const Row& r : rows)
    {
        OnScreenKeyboard* k = CreateScriptKeyboard("", r.args, "");
        const KeyboardInputView& field = KeyboardDelegate::Get()->textField;
        EXPECT_EQ(field.keyboardType, r.type) << r.args.keyboardType;
        EXPECT_EQ(field.autocorrectionType, r.autocorrection);
        EXPECT_EQ(field.keyboardAppearance, r.appearance);
        EXPECT_EQ(field.secure, r.secure);
        // DestroyScriptKeyboard also sets the caller's pointer to null, as the next check shows.
        DestroyScriptKeyboard(k);
        EXPECT_EQ(k, nullptr);
    }
}

TEST_F(OnScreenKeyboardTest, ObjectsWithoutARecordAnswerNotDoneAndEmpty)
{
    // A null keyboard object reads as not done with empty text.
    EXPECT_FALSE(GetScriptKeyboardDone(nullptr));
    EXPECT_EQ(GetScriptKeyboardText(nullptr), "");
}
}
