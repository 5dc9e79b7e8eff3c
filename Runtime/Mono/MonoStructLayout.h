#pragma once
// Value types that cross between managed and native code by address must have the same layout
// on both sides. Managed layouts on this 64-bit runtime are checked against the native twins
// once the engine assembly loads.
#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/BaseClasses/ScriptingHost.h"

struct SharedStructField
{
    const char* managedName;
    size_t nativeOffset;
};

struct SharedStructLayout
{
    const char* managedClass;   // in namespace QuarnEngine
    size_t nativeSize;
    std::vector<SharedStructField> fields;
};

const std::vector<SharedStructLayout>& GetSharedStructLayouts();

// Compares each layout with the runtime's own answers. Every difference is described in errors
// (a class missing from the image counts as one). True when everything matches.
bool CheckSharedStructLayouts(MonoImage* image, const std::vector<SharedStructLayout>& layouts,
                              std::vector<std::string>& errors);

// The link fields of QuarnEngine.Object must sit where the native side writes them.
bool CheckManagedObjectLinkLayout(MonoImage* image, std::vector<std::string>& errors);

// The engine classes whose objects hold a native record's address, which native code reads and
// writes right after the object header (GetManagedRecordField).
const std::vector<const char*>& GetRecordHandleClasses();
// Each class of `nameSpace` must exist and keep "m_Ptr" right after the object header. Every
// difference is described in errors; true when everything matches.
bool CheckRecordHandleLayouts(MonoImage* image, const char* nameSpace, const std::vector<const char*>& classes,
                              std::vector<std::string>& errors);
