/*
 * Binds the managed Random class's float range, int range and unit-circle natives as raw calls.
 * Each passes its bounds to GetScriptRandom and returns its draw.
 */
#include "Runtime/Math/Random.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// QuarnEngine.Random: draws from the scripts' one global state.
namespace
{
float Random_CUSTOM_Range(float min, float max) { return GetScriptRandom().RangeFloat(min, max); }
int Random_CUSTOM_RandomRangeInt(int min, int max) { return GetScriptRandom().RangeInt(min, max); }
// The Vector2 result goes out through the caller's pointer.
void Random_CUSTOM_GetRandomUnitCircle(Vector2f* output) { *output = GetScriptRandom().InsideUnitCircle(); }
} // namespace

void ExportRandomBindings(InternalCallList& list)
{
    list.AddRaw("Random", "Range", &Random_CUSTOM_Range);
    list.AddRaw("Random", "RandomRangeInt", &Random_CUSTOM_RandomRangeInt);
    list.AddRaw("Random", "GetRandomUnitCircle", &Random_CUSTOM_GetRandomUnitCircle);
}
