#pragma once
// One user-interface input event (mouse, touch-as-mouse, key, layout, repaint). A value type that owns
// its command name, so copies never share it.
#include <cstdint>

class InputEvent
{
public:
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
    };

    InputEvent();
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    const char* GetCommandName() const { return commandName; }
    // Copies the text (null clears it).
    void SetCommandName(const char* name);

    int32_t type;
    float mousePositionX;
    float mousePositionY;   // from the top of the screen, as the GUI measures
    float deltaX;
    float deltaY;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keycode;

private:
    char* commandName;
};
