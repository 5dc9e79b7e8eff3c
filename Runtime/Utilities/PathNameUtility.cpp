/*
 * Provides string arithmetic on '/'-separated paths, a process-wide current directory, and lookups
 * of the data, documents and caches folders through the platform services. The current directory
 * is read or replaced only as a whole under its mutex. MakeAbsolutePath reads it through
 * GetCurrentDirectory.
 */
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Threads/Mutex.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"

namespace
{
Mutex& CurrentDirectoryMutex()
{
    // Leaked like the directory string, so calls made during static destruction still work.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

std::string& CurrentDirectory()
{
    static std::string* directory = new std::string();
    return *directory;
}

// Position of the '.' that starts the extension, or npos.
size_t ExtensionDot(std::string_view path)
{
    // "a.b/c" yields npos because the slash follows the dot. ".profile" yields 0, giving the
    // extension "profile" and an empty path without extension.
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return dot;
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot)
        return std::string_view::npos;
    return dot;
}

std::string CreatedFolder(const std::string& path)
{
    // The empty check short-circuits, so CreateDirectoryRecursive never sees an empty path.
    if (path.empty() || !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path[0] == '/';
}

std::string GetCurrentDirectory()
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    // Returns a copy taken under the lock, so a later SetCurrentDirectory cannot change what the
    // caller holds.
    return CurrentDirectory();
}

void SetCurrentDirectory(const std::string& directory)
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    CurrentDirectory() = directory;
}

std::string MakeAbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    // While the current directory is empty, AppendPathName returns the path unchanged, so the
    // result stays relative.
    return AppendPathName(GetCurrentDirectory(), path);
}

std::string AppendPathName(std::string_view a, std::string_view b)
{
    if (b.empty())
        return std::string(a);
    if (a.empty())
        return std::string(b);
    std::string result(a);
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    // "a/" + "/b" drops one slash to give "a/b"; "a" + "b" gets one added to give "a/b".
    if (aSlash && bSlash)
        result.append(b.substr(1));
    else if (aSlash || bSlash)
        result.append(b);
    else
    {
        result += '/';
        result.append(b);
    }
    return result;
}

std::string AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    std::string result(path);
    if (!extension.empty())
    {
        result += '.';
        result.append(extension);
    }
    return result;
}

std::string GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(path);
    // A trailing slash gives an empty component: "dir/" yields "".
    return std::string(path.substr(slash + 1));
}

std::string DeleteLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    // For "/file" the slash is at 0, so the result is empty.
    return std::string(path.substr(0, slash));
}

std::string GetPathNameExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos)
        return std::string();
    return std::string(path.substr(dot + 1));
}

std::string DeletePathNameExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

void ReplaceBackslashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

std::string GetDataFolder()
{
    return GetDataFolderForBundle(GetBundlePath());
}

std::string GetPersistentDataPath()
{
    return CreatedFolder(GetDocumentsPath());
}

std::string GetTemporaryCachePath()
{
    return CreatedFolder(GetCachesPath());
}
