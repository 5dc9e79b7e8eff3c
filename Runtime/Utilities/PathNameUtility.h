#pragma once
// '/'-separated path arithmetic with a process-wide current directory (empty at start).
#include <string>
#include <string_view>

bool IsAbsolutePath(std::string_view path);
std::string GetCurrentDirectory();
void SetCurrentDirectory(const std::string& directory);
// An absolute path unchanged; a relative one joined to the current directory.
std::string MakeAbsolutePath(const std::string& path);

// Joins with exactly one '/' at the seam; either side empty gives the other side.
std::string AppendPathName(std::string_view a, std::string_view b);
// path + "." + extension; path alone for an empty extension.
std::string AppendPathNameExtension(std::string_view path, std::string_view extension);
// After the last '/'; the whole path when there is none.
std::string GetLastPathNameComponent(std::string_view path);
// Before the last '/'; empty when there is none.
std::string DeleteLastPathNameComponent(std::string_view path);
// After the last '.' of the last component; empty when that component has no '.'.
std::string GetPathNameExtension(std::string_view path);
// Before that same '.'; the whole path when there is none.
std::string DeletePathNameExtension(std::string_view path);
void ReplaceBackslashes(std::string& path);

// The bundle's data folder ("Data" next to the executable unless the command line named another).
std::string GetDataFolder();
// The documents / caches folder, created when missing; empty when there is none or it cannot be made.
std::string GetPersistentDataPath();
std::string GetTemporaryCachePath();
