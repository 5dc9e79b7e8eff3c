#pragma once
// File-system services of the host: the user's folders, atomic writes, the
// executable's folder and extended attributes.
#include <cstddef>
#include <string>

// $XDG_CONFIG_HOME, else $HOME/.config (absolute paths only, as the XDG rules say).
std::string HostConfigFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string HostDataFolder();
// $XDG_CACHE_HOME, else $HOME/.cache.
std::string HostCacheFolder();

// Creates the folder and its missing parents. True when it exists afterwards.
bool HostCreateFolders(const std::string& path);

// Writes a temporary file beside path, flushes it to disk and renames it over path,
// so readers see the old or the new content, never a part. Creates missing folders.
bool HostWriteFileAtomically(const std::string& path, const std::string& content, std::string* error);
bool HostWriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);

// Folder of the running executable, without a trailing slash.
std::string HostExecutableFolder();

// Extended attributes in the "user." namespace (the name is given without the prefix).
// Both return -1 on failure (missing file, attribute absent, or a file system without
// extended attributes) with errno set.
int HostSetUserAttribute(const std::string& path, const std::string& name, const void* value, size_t size);
long HostGetUserAttribute(const std::string& path, const std::string& name, void* value, size_t size);
