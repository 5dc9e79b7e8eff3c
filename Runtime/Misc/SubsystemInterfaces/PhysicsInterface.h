#pragma once
// The physics manager sits in its manager-table slot and answers the player loop through the
// GameManager hooks (ZeroTimeStep, BeginFixedUpdates, FixedUpdate, AfterFixedUpdates,
// UpdateBeforeLateUpdate, BeforeRendering, AfterLevelObjectsUnloaded). No physics module means an
// empty slot, and every hook is skipped.
#include "Runtime/BaseClasses/GameManager.h"

// The physics manager, or null while none is loaded.
GameManager* GetPhysicsManagerPtr();
