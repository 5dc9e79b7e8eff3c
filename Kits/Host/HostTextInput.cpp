#include "Kits/Host/HostTextInput.h"

#include <SDL2/SDL.h>

#include "Kits/Host/HostInput.h"

namespace
{
bool gRunning = false;
bool gWatchInstalled = false;

// Runs as events enter the queue (on the thread that pumps them: the main thread), so the text is in
// the sink before the frame that pumped it.
int TextInputWatch(void*, SDL_Event* event)
{
    if (!gRunning || event->type != SDL_TEXTINPUT)
        return 0;
    if (HostInputSink* sink = GetHostInputSink())
        sink->OnText(event->text.text);
    return 0;
}
}

bool HostTextInputAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void HostTextInputStart()
{
    gRunning = true;
    if (!HostTextInputAvailable())
        return;
    if (!gWatchInstalled)
    {
        SDL_AddEventWatch(&TextInputWatch, nullptr);
        gWatchInstalled = true;
    }
    SDL_StartTextInput();
}

void HostTextInputStop()
{
    gRunning = false;
    if (HostTextInputAvailable())
        SDL_StopTextInput();
}

bool HostTextInputRunning()
{
    return gRunning;
}
