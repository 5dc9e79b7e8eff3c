#pragma once
// The on-screen keyboard: one process-wide delegate owns the text views and toolbars, lays them out
// above the keyboard and keeps the text; each script keyboard object holds an OnScreenKeyboard record
// with the options it was opened with. Main thread only.
//
// There is no system keyboard on this host: the delegate's views are plain records (frame, text,
// options, hidden, in the root view, first responder), the keyboard "appears" as soon as an input view
// becomes first responder, and typing arrives from the host (text input in a window, keys otherwise)
// through KeyboardInsertText / KeyboardDeleteBackward / KeyboardPressReturn / KeyboardPressDone.
#include <string>

struct KeyboardRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

// Platform values of the options.
enum
{
    kKeyboardAutocorrectionDefault = 0,
    kKeyboardAutocorrectionNo = 1,
    kKeyboardAppearanceDefault = 0,
    kKeyboardAppearanceAlert = 1,
    kKeyboardReturnKeyDefault = 0,
    kKeyboardTypeCount = 8,
};

struct KeyboardInputView
{
    std::string text;
    std::string placeholder;
    KeyboardRect frame;
    float fontSize = 0;
    int borderStyle = 0;
    int clearButtonMode = 0;
    int keyboardType = 0;
    int autocorrectionType = kKeyboardAutocorrectionDefault;
    int keyboardAppearance = kKeyboardAppearanceDefault;
    int returnKeyType = kKeyboardReturnKeyDefault;
    bool secure = false;
    bool hidden = false;
    bool inRootView = false;
    bool firstResponder = false;
};

struct KeyboardToolbar
{
    KeyboardRect frame;
    const char* doneAction = "";
    bool holdsTextField = false;
    bool hidden = false;
    bool inRootView = false;
};

class KeyboardDelegate
{
public:
    // Null until KeyboardInit or the first open.
    static KeyboardDelegate* Get();

    std::string text;
    KeyboardInputView textView;
    KeyboardInputView textField;
    KeyboardInputView* inputView = nullptr;
    KeyboardToolbar viewToolbar;
    KeyboardToolbar fieldToolbar;
    KeyboardToolbar* toolbar = nullptr;
    bool multiline = false;
    bool active = false;
    bool done = false;
    bool visible = false;
    bool observesKeyboardNotifications = false;
};

class OnScreenKeyboard
{
public:
    int keyboardType = 0;
    std::string placeholder;
    bool autocorrection = true;
    bool multiline = false;
    bool secure = false;
    bool alert = false;

    void Open(const std::string& text, int type, bool autocorrection, bool multiline, bool secure, bool alert,
              const std::string& placeholder);
    static bool IsDone();
    std::string GetText() const;
    void Destroy();
};

void KeyboardInit();
void ShowKeyboard(int type, bool autocorrection, bool multiline, bool secure, bool alert, const std::string& placeholder);
void HideKeyboard();
void KeyboardHideIfCreated();
bool IsKeyboardVisible();
// Open and not finished: typing goes to the keyboard.
bool IsKeyboardActive();
void KeyboardHideForRotation();
void KeyboardShowAfterRotation();

// The platform's keyboard notifications: the keyboard's end centre and bounds, in points.
void KeyboardDidShow(float centreX, float centreY, float width, float height);
void KeyboardWillHide();

// The views' delegate callbacks: the Done buttons and the text field's return key.
void KeyboardTextViewDone();
void KeyboardTextFieldDone();
bool KeyboardTextFieldShouldReturn();

// Typing into the view that has the keyboard (nothing happens while none is active). The return key
// ends a one-line field and starts a new line in a multi-line one; Done finishes either.
void KeyboardInsertText(const std::string& utf8);
void KeyboardDeleteBackward();
void KeyboardPressReturn();
void KeyboardPressDone();

// The system keyboard's frame on this host, in points: full screen width at the bottom edge.
KeyboardRect GetHostKeyboardFrame();

// Script objects: a record per keyboard object, null once destroyed.
struct KeyboardOpenArguments
{
    int keyboardType;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
};
OnScreenKeyboard* CreateScriptKeyboard(const std::string& text, const KeyboardOpenArguments& arguments,
                                       const std::string& placeholder);
bool GetScriptKeyboardDone(const OnScreenKeyboard* record);
std::string GetScriptKeyboardText(const OnScreenKeyboard* record);
void DestroyScriptKeyboard(OnScreenKeyboard*& record);
