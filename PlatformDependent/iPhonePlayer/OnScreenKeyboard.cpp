/*
 * Simulates the platform's on-screen keyboard with one delegate that owns a multi-line text view,
 * a one-line text field and a toolbar for each. ShowKeyboard picks a view and toolbar, applies the
 * options and makes the view first responder. Becoming first responder reports the host keyboard
 * frame to KeyboardDidShow at once, which lays the toolbar out above the keyboard. Host typing
 * then edits the active view's text until Done or return finishes input, which copies the text to
 * the delegate and hides everything. Script keyboard records seed the delegate's text, open the
 * keyboard and read back the done flag and the text.
 */
#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"

#include <mutex>
#include <set>

#include "Classes/GlesSupport.h"
#include "Kits/Host/HostTextInput.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"

namespace
{
KeyboardDelegate* gDelegate = nullptr;

// Toolbar height and the room the one-line toolbar keeps beside its text field for the Done button.
const float kToolbarHeight = 48.0f;
// These 86 points are taken off the field's width in KeyboardDidShow, so on a 320-point-wide
// keyboard the field is 234 wide.
const float kFieldMargin = 36.0f + 50.0f;
const float kTextViewHeight = 100.0f;

// KeyboardInit returns early once the delegate exists, so this creates it on first use and only
// returns it afterwards.
KeyboardDelegate& EnsureDelegate()
{
    KeyboardInit();
    return *gDelegate;
}

// Example: type 8 or -1 becomes 0, while 0 to 7 pass through unchanged.
int PlatformKeyboardType(int type)
{
    // The platform rejects keyboard types it does not know; an unknown number gets the default one.
    return type >= 0 && type < kKeyboardTypeCount ? type : 0;
}

void ApplyOptions(KeyboardInputView& view, int type, bool autocorrection, bool secure, bool alert)
{
    view.keyboardType = PlatformKeyboardType(type);
    view.autocorrectionType = autocorrection ? kKeyboardAutocorrectionDefault : kKeyboardAutocorrectionNo;
    view.secure = secure;
    view.keyboardAppearance = alert ? kKeyboardAppearanceAlert : kKeyboardAppearanceDefault;
}

void BecomeFirstResponder(KeyboardInputView& view)
{
    view.firstResponder = true;
    HostTextInputStart();
    // The host's keyboard is there at once; tell the delegate as the platform would.
    const KeyboardRect k = GetHostKeyboardFrame();
    // The frame is turned into a centre the way the platform notification gives it, and
    // KeyboardDidShow turns it back into a top edge.
    KeyboardDidShow(k.x + k.width * 0.5f, k.y + k.height * 0.5f, k.width, k.height);
}

void ResignFirstResponder(KeyboardInputView& view)
{
    // Resigning twice stops host text input only once.
    if (!view.firstResponder)
        return;
    view.firstResponder = false;
    HostTextInputStop();
}

void FinishInput(KeyboardInputView& view)
{
    // The view's text becomes the delegate's before hiding, so GetText and the next open see it.
    gDelegate->text = view.text;
    HideKeyboard();
}

// Removes the last UTF-8 code point.
void PopCodePoint(std::string& text)
{
    // Continuation bytes (10xxxxxx) are popped until a lead or ASCII byte goes too, so a
    // three-byte character is removed in one call; an empty string stays empty.
    while (!text.empty())
    {
        const unsigned char c = (unsigned char)text.back();
        text.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}
}

KeyboardDelegate* KeyboardDelegate::Get()
{
    return gDelegate;
}

void KeyboardInit()
{
    // Repeated calls keep the first delegate and its views.
    if (gDelegate)
        return;
    // Lives for the process, like the platform object it stands for.
    gDelegate = new KeyboardDelegate();
    KeyboardDelegate& d = *gDelegate;

    // These frames are starting values: KeyboardDidShow later replaces the toolbar frames, the
    // text view frame and the field's width.
    d.textView.frame = {0, 480, 480, 30};
    d.textView.fontSize = 18;
    d.textView.hidden = true;

    d.viewToolbar.frame = {0, 160, 320, 64};
    d.viewToolbar.hidden = true;
    d.viewToolbar.doneAction = "textViewDone:";

    d.textField.frame = {0, 0, 480, 30};
    d.textField.borderStyle = 3;
    d.textField.fontSize = 20;
    d.textField.clearButtonMode = 1;

    d.fieldToolbar.frame = {0, 160, 320, 64};
    d.fieldToolbar.hidden = true;
    d.fieldToolbar.holdsTextField = true;
    d.fieldToolbar.doneAction = "textFieldDone:";

    d.observesKeyboardNotifications = true;
}

KeyboardRect GetHostKeyboardFrame()
{
    int width = 0, height = 0;
    GetPlatformScreenSize(width, height);
    // A content scale of zero or less counts as 1, which keeps the division defined.
    const float scale = GetContentScale() > 0 ? GetContentScale() : 1.0f;
    const float w = float(width) / scale, h = float(height) / scale;
    // Portrait (height at least width) gets a 216-point keyboard and landscape gets 162. Example:
    // a 640 by 960 screen at scale 2 is 320 by 480 points, giving {0, 264, 320, 216}.
    const float keyboardHeight = h >= w ? 216.0f : 162.0f;
    return {0, h - keyboardHeight, w, keyboardHeight};
}

void ShowKeyboard(int type, bool autocorrection, bool multiline, bool secure, bool alert, const std::string& placeholder)
{
    KeyboardDelegate& d = EnsureDelegate();
    // An open keyboard is hidden first, which resigns its view and marks input done, before the
    // new options apply.
    if (d.active)
        HideKeyboard();
    d.multiline = multiline;
    if (multiline)
    {
        // The delegate's text seeds the view, which is why Open sets it before calling here.
        d.textView.text = d.text;
        ApplyOptions(d.textView, type, autocorrection, secure, alert);
        d.inputView = &d.textView;
        d.toolbar = &d.viewToolbar;
        d.inputView->inRootView = true;
        d.toolbar->inRootView = true;
    }
    else
    {
        d.textField.placeholder = placeholder;
        d.textField.text = d.text;
        ApplyOptions(d.textField, type, autocorrection, secure, alert);
        d.textField.returnKeyType = kKeyboardReturnKeyDefault;
        d.inputView = &d.textField;
        d.toolbar = &d.fieldToolbar;
        // The field sits inside its toolbar, so only the toolbar joins the root view.
        d.toolbar->inRootView = true;
    }
    // Only this line clears done, so IsDone stays true from the end of one input until the next
    // show.
    d.done = false;
    d.active = true;
    BecomeFirstResponder(*d.inputView);
}

void KeyboardDidShow(float centreX, float centreY, float width, float height)
{
    (void)centreX;
    KeyboardDelegate* d = gDelegate;
    if (!d || !d->inputView || !d->toolbar)
        return;
    // Example: the frame {0, 264, 320, 216} arrives as centre y 372 and height 216, giving a top
    // of 264. The one-line toolbar then sits at y 216, and its field is 234 wide.
    const float top = centreY - height * 0.5f;
    if (!d->multiline)
    {
        // The application frame is the whole screen here (no status bar), so there is no offset.
        const float offset = 0.0f;
        d->toolbar->frame = {0, top - kToolbarHeight - offset, width, kToolbarHeight};
        d->textField.frame.width = width - kFieldMargin;
    }
    else
    {
        // The multi-line layout stacks the 100-point text view above the toolbar, so with a top of
        // 264 the view spans y 116 to 216.
        d->toolbar->frame = {0, top - kToolbarHeight, width, kToolbarHeight};
        d->textView.frame = {0, top - kToolbarHeight - kTextViewHeight, width, kTextViewHeight};
        d->textView.hidden = false;
    }
    d->toolbar->hidden = false;
    d->active = true;
    d->visible = true;
}

void KeyboardWillHide()
{
    KeyboardDelegate* d = gDelegate;
    // Before any show there is no input view, so there is nothing to hide.
    if (!d || !d->inputView)
        return;
    if (d->toolbar)
        d->toolbar->hidden = true;
    d->active = false;
    d->visible = false;
}

void HideKeyboard()
{
    KeyboardDelegate* d = gDelegate;
    if (!d)
        return;
    // The flags are cleared before the view resigns, then the views leave the root view; done
    // tells script records that the input is over.
    KeyboardWillHide();
    if (d->inputView)
        ResignFirstResponder(*d->inputView);
    if (d->multiline)
        d->textView.inRootView = false;
    if (d->toolbar)
        d->toolbar->inRootView = false;
    d->done = true;
}

void KeyboardHideIfCreated()
{
    if (gDelegate)
        HideKeyboard();
}

bool IsKeyboardVisible()
{
    return gDelegate && gDelegate->visible;
}

bool IsKeyboardActive()
{
    // Both the active flag and first-responder status are needed, and HideKeyboard clears both, so
    // typing after a hide is ignored.
    return gDelegate && gDelegate->active && gDelegate->inputView && gDelegate->inputView->firstResponder;
}

void KeyboardHideForRotation()
{
    KeyboardDelegate* d = gDelegate;
    if (!d || !d->visible)
        return;
    // Only the multi-line text view stands alone in the root view; the one-line field is hidden
    // along with its toolbar.
    if (d->multiline && d->inputView)
        d->inputView->hidden = true;
    if (d->toolbar)
        d->toolbar->hidden = true;
}

void KeyboardShowAfterRotation()
{
    KeyboardDelegate* d = gDelegate;
    if (!d || !d->visible || !d->inputView)
        return;
    if (d->multiline)
        d->inputView->hidden = false;
    if (d->toolbar)
        d->toolbar->hidden = false;
    // Resigning and then becoming first responder again restarts host text input and reruns
    // KeyboardDidShow, which lays the toolbar out for the new screen shape.
    ResignFirstResponder(*d->inputView);
    BecomeFirstResponder(*d->inputView);
}

void KeyboardTextViewDone()
{
    if (gDelegate)
        FinishInput(gDelegate->textView);
}

void KeyboardTextFieldDone()
{
    if (gDelegate)
        FinishInput(gDelegate->textField);
}

bool KeyboardTextFieldShouldReturn()
{
    // Returning true lets the field's return key end input the way Done does.
    KeyboardTextFieldDone();
    return true;
}

void KeyboardInsertText(const std::string& utf8)
{
    // Text typed while no view is active is dropped.
    if (IsKeyboardActive())
        gDelegate->inputView->text += utf8;
}

void KeyboardDeleteBackward()
{
    if (IsKeyboardActive())
        PopCodePoint(gDelegate->inputView->text);
}

void KeyboardPressReturn()
{
    if (!IsKeyboardActive())
        return;
    // Return adds a newline in multi-line mode; in one-line mode it finishes input like Done.
    if (gDelegate->multiline)
        gDelegate->inputView->text += '\n';
    else
        KeyboardTextFieldShouldReturn();
}

void KeyboardPressDone()
{
    if (!IsKeyboardActive())
        return;
    if (gDelegate->multiline)
        KeyboardTextViewDone();
    else
        KeyboardTextFieldDone();
}

// ---- Script keyboard records

void OnScreenKeyboard::Open(const std::string& initialText, int type, bool autocorrect, bool isMultiline,
                            bool isSecure, bool isAlert, const std::string& placeholderText)
{
    keyboardType = type;
    placeholder = placeholderText;
    autocorrection = autocorrect;
    multiline = isMultiline;
    secure = isSecure;
    alert = isAlert;
    // The initial text goes to the shared delegate because ShowKeyboard copies the delegate's text
    // into the chosen view.
    EnsureDelegate().text = initialText;
    ShowKeyboard(keyboardType, autocorrection, multiline, secure, alert, placeholder);
}

bool OnScreenKeyboard::IsDone()
{
    // This reads the one shared flag, so every record reports the same state.
    return gDelegate && gDelegate->done;
}

std::string OnScreenKeyboard::GetText() const
{
    KeyboardDelegate& d = EnsureDelegate();
    // The view to read is picked by this record's own multiline option, not by the delegate's
    // current mode.
    const KeyboardInputView& view = multiline ? d.textView : d.textField;
    // While the view is being typed into, its text is the answer even when the user erased it all.
    const bool typing = d.active && d.inputView == &view;
    // When the view is neither active nor holding text, the delegate's text is returned unchanged.
    if (typing || !view.text.empty())
        d.text = view.text;
    return d.text;
}

void OnScreenKeyboard::Destroy()
{
    // Only the placeholder's storage is released; the shared delegate and its views are left as
    // they are.
    placeholder.clear();
    placeholder.shrink_to_fit();
}

namespace
{
// Every record a script made and has not destroyed. A script's keyboard may stay reachable from
// managed statics until the process ends, where the runtime runs no finalizers; the set keeps such
// records reachable instead of lost. Never destroyed, so exit-time destructors cannot drop them.
std::mutex gScriptKeyboardsMutex;
std::set<OnScreenKeyboard*>& ScriptKeyboards()
{
    static std::set<OnScreenKeyboard*>* keyboards = new std::set<OnScreenKeyboard*>();
    return *keyboards;
}
} // namespace

OnScreenKeyboard* CreateScriptKeyboard(const std::string& text, const KeyboardOpenArguments& arguments,
                                       const std::string& placeholder)
{
    // The set's insert and erase are the only steps done under the mutex; the keyboard state
    // itself is not locked.
    OnScreenKeyboard* record = new OnScreenKeyboard();
    {
        std::lock_guard<std::mutex> lock(gScriptKeyboardsMutex);
        ScriptKeyboards().insert(record);
    }
    record->Open(text, arguments.keyboardType, arguments.autocorrection, arguments.multiline, arguments.secure,
                 arguments.alert, placeholder);
    return record;
}

bool GetScriptKeyboardDone(const OnScreenKeyboard* record)
{
    // A null record reads as not done, and any other record reports the shared done flag.
    return record ? OnScreenKeyboard::IsDone() : false;
}

std::string GetScriptKeyboardText(const OnScreenKeyboard* record)
{
    return record ? record->GetText() : std::string();
}

// The pointer is taken by reference and nulled, so a second call with the same variable does
// nothing.
void DestroyScriptKeyboard(OnScreenKeyboard*& record)
{
    if (!record)
        return;
    {
        std::lock_guard<std::mutex> lock(gScriptKeyboardsMutex);
        ScriptKeyboards().erase(record);
    }
    record->Destroy();
    delete record;
    record = nullptr;
}
