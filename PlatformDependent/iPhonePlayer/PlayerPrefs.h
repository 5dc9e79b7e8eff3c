#pragma once
// The scripts' persistent key/value store of integers, floats and texts. It keeps nothing of its own:
// every call goes straight to the user-defaults store under the same key, and a value is only handed
// back to a getter of its own type (anything else yields the caller's default). Writes reach the
// disk when Sync runs (pause, resume and stop of the player).
#include <string>

class HostUserDefaults;

namespace PlayerPrefs
{
// Writes never fail on this platform: the setters always answer true.
bool SetInt(const std::string& key, int value);
bool SetFloat(const std::string& key, float value);
bool SetString(const std::string& key, const std::string& value);

int GetInt(const std::string& key, int defaultValue = 0);
float GetFloat(const std::string& key, float defaultValue = 0.0f);
std::string GetString(const std::string& key, const std::string& defaultValue = std::string());

// Writes pending changes to storage. False when the store could not be written (it then stays
// pending and the file on disk is unchanged).
bool Sync();

// The store the calls above use; the process's standard user defaults unless replaced. A store that
// refused its file is reported once in the engine log when first used.
HostUserDefaults& GetStore();
// Replaces the store (null goes back to the standard one). The caller keeps ownership.
void SetStore(HostUserDefaults* store);
}

// The scripts' internal calls "QuarnEngine.PlayerPrefs::...", for the script host's registration list.
class InternalCallList;
void ExportPlayerPrefsBindings(InternalCallList& list);
