#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include "Kits/Host/HostUserDefaults.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
HostUserDefaults* gStore = nullptr;
const HostUserDefaults* gReportedStore = nullptr;

HostUserDefaults& Store()
{
    HostUserDefaults& store = gStore ? *gStore : HostUserDefaults::Standard();
    // A damaged preferences file reads as empty: say so once, so that defaults appearing where the
    // player's choices were do not go unexplained. The file itself is only replaced by a later Sync.
    if (gReportedStore != &store)
    {
        gReportedStore = &store;
        if (store.WasLoadRefused())
            WarningString("Player preferences were not loaded: " + store.LastError());
    }
    return store;
}
}

namespace PlayerPrefs
{
// Keys and texts are held as well-formed UTF-8 from the moment they are set, with U+FFFD where the
// caller's text was not: what is read back in this run is what a reload of the file gives.
bool SetInt(const std::string& key, int value)
{
    Store().SetInt(ToWellFormedUTF8(key), value);
    return true;
}

bool SetFloat(const std::string& key, float value)
{
    Store().SetFloat(ToWellFormedUTF8(key), value);
    return true;
}

bool SetString(const std::string& key, const std::string& value)
{
    Store().SetString(ToWellFormedUTF8(key), ToWellFormedUTF8(value));
    return true;
}

int GetInt(const std::string& key, int defaultValue)
{
    HostUserDefaults::Value value;
    if (!Store().Get(ToWellFormedUTF8(key), value) || value.type != HostUserDefaults::kInt)
        return defaultValue;
    return value.intValue;
}

float GetFloat(const std::string& key, float defaultValue)
{
    HostUserDefaults::Value value;
    if (!Store().Get(ToWellFormedUTF8(key), value) || value.type != HostUserDefaults::kFloat)
        return defaultValue;
    return value.floatValue;
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    HostUserDefaults::Value value;
    if (!Store().Get(ToWellFormedUTF8(key), value) || value.type != HostUserDefaults::kString)
        return defaultValue;
    return value.stringValue;
}

bool Sync()
{
    return Store().Synchronize();
}

HostUserDefaults& GetStore()
{
    return Store();
}

void SetStore(HostUserDefaults* store)
{
    gStore = store;
    // A replaced store is a new file: its state is reported afresh.
    gReportedStore = nullptr;
}
}

// --- Script bindings.

namespace
{
int PlayerPrefs_GetInt(MonoString* key, int defaultValue)
{
    return PlayerPrefs::GetInt(MonoStringToStd(key), defaultValue);
}

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(MonoStringToStd(key), defaultValue);
}

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    return CreateMonoStringFromStd(PlayerPrefs::GetString(MonoStringToStd(key), MonoStringToStd(defaultValue)));
}

mono_bool PlayerPrefs_TrySetInt(MonoString* key, int value)
{
    return PlayerPrefs::SetInt(MonoStringToStd(key), value);
}

mono_bool PlayerPrefs_TrySetFloat(MonoString* key, float value)
{
    return PlayerPrefs::SetFloat(MonoStringToStd(key), value);
}

mono_bool PlayerPrefs_TrySetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(MonoStringToStd(key), MonoStringToStd(value));
}
}

void ExportPlayerPrefsBindings(InternalCallList& list)
{
    list.Add("PlayerPrefs", "GetInt", &PlayerPrefs_GetInt);
    list.Add("PlayerPrefs", "GetFloat", &PlayerPrefs_GetFloat);
    list.Add("PlayerPrefs", "GetString", &PlayerPrefs_GetString);
    list.Add("PlayerPrefs", "TrySetInt", &PlayerPrefs_TrySetInt);
    list.Add("PlayerPrefs", "TrySetFloat", &PlayerPrefs_TrySetFloat);
    // The managed side declares the text setter under this name.
    list.Add("PlayerPrefs", "TrySetSetString", &PlayerPrefs_TrySetString);
}
