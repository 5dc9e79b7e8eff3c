/*
 * Installs an SDL event watch on start that turns finger down, motion and up events into HostTouch
 * records for the input sink. While a finger is down, gFingerIds maps SDL's id for it to a fresh
 * id counted up from kHostTouchScreenFirstId. Positions are scaled from window fractions to
 * drawable pixels. Stop removes the watch and forgets all fingers.
 */
#include "Kits/Host/HostTouchScreen.h"

#include <SDL2/SDL.h>

#include <map>

#include "Kits/Host/HostInput.h"

namespace
{
bool gStarted = false;
std::map<SDL_FingerID, int> gFingerIds;
int gNextId = kHostTouchScreenFirstId;

// Runs as events enter the queue, on the thread pumping them (the main thread).
int TouchScreenWatch(void*, SDL_Event* event)
{
    if (event->type != SDL_FINGERDOWN && event->type != SDL_FINGERMOTION && event->type != SDL_FINGERUP)
        return 0;
    HostInputSink* sink = GetHostInputSink();
    SDL_Window* window = SDL_GetWindowFromID(event->tfinger.windowID);
    // Touch events may carry a window id that SDL does not know, so the current GL window stands
    // in for it.
    if (!window)
        window = SDL_GL_GetCurrentWindow();
    if (!sink || !window)
        return 0;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);

    const SDL_FingerID finger = event->tfinger.fingerId;
    auto it = gFingerIds.find(finger);
    HostTouch touch;
    if (event->type == SDL_FINGERDOWN)
    {
        touch.phase = kHostTouchBegan;
        // A second down for the same SDL finger replaces its entry, so that touch gets a new id.
        it = gFingerIds.insert_or_assign(finger, gNextId++).first;
        if (gNextId < kHostTouchScreenFirstId)
            gNextId = kHostTouchScreenFirstId;
    }
    else
    {
        // Motion or up for a finger whose down was never seen, for example one pressed before
        // start, is dropped.
        if (it == gFingerIds.end())
            return 0;
        touch.phase = event->type == SDL_FINGERUP ? kHostTouchEnded : kHostTouchMoved;
    }
    touch.id = it->second;
    // Finger positions are fractions of the window; the sink takes drawable pixels.
    touch.x = event->tfinger.x * float(width);
    touch.y = event->tfinger.y * float(height);
    touch.timestamp = HostTimeSinceStartup();
    // The entry is erased only after its id was copied, so the ended touch still carries the id.
    if (event->type == SDL_FINGERUP)
        gFingerIds.erase(it);
    sink->OnTouch(touch);
    return 0;
}
}

bool HostTouchScreenStart()
{
    if (gStarted)
        return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_AddEventWatch(&TouchScreenWatch, nullptr);
    gStarted = true;
    return true;
}

void HostTouchScreenStop()
{
    if (!gStarted)
        return;
    SDL_DelEventWatch(&TouchScreenWatch, nullptr);
    // Clearing means fingers lifted while stopped leave no stale entries behind for the next
    // start.
    gFingerIds.clear();
    gStarted = false;
}
