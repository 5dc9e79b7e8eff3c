/*
 * Gives InputEvent value semantics: each copy or assignment duplicates the command name into its
 * own malloc'd buffer through Duplicate, and the destructor and SetCommandName release it with
 * free, so no two events share a buffer.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A null text stays null; otherwise the copy includes the terminating zero, so the length is
// strlen plus one.
char* Duplicate(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
}

InputEvent::InputEvent()
    : type(kIgnore), mousePositionX(0), mousePositionY(0), deltaX(0), deltaY(0), button(0), modifiers(0), pressure(0),
      clickCount(0), character(0), keycode(0), commandName(nullptr)
{
}

InputEvent::InputEvent(const InputEvent& o)
    : type(o.type), mousePositionX(o.mousePositionX), mousePositionY(o.mousePositionY), deltaX(o.deltaX), deltaY(o.deltaY),
      button(o.button), modifiers(o.modifiers), pressure(o.pressure), clickCount(o.clickCount), character(o.character),
      keycode(o.keycode), commandName(Duplicate(o.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& o)
{
    // The early return skips needless work; the rest would also cope, because the name is copied
    // before the old buffer is freed.
    if (this == &o)
        return *this;
    type = o.type;
    mousePositionX = o.mousePositionX;
    mousePositionY = o.mousePositionY;
    deltaX = o.deltaX;
    deltaY = o.deltaY;
    button = o.button;
    modifiers = o.modifiers;
    pressure = o.pressure;
    clickCount = o.clickCount;
    character = o.character;
    keycode = o.keycode;
    // Duplicate before freeing, so the source's name survives whatever the two share.
    char* copy = Duplicate(o.commandName);
    std::free(commandName);
    commandName = copy;
    return *this;
}

InputEvent::~InputEvent()
{
    std::free(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copying first keeps SetCommandName(GetCommandName()) working: the old buffer is freed only
    // after its text has been copied.
    char* copy = Duplicate(name);
    std::free(commandName);
    commandName = copy;
}
