/*
 * Resolves the user's configuration, data and cache folders from XDG variables, with fallbacks
 * below the home folder. It also creates folder chains and replaces files through a flushed
 * temporary file beside the target, which HostCreateFolders prepares. The rest finds the running
 * executable's folder and reads or writes extended attributes under the user namespace.
 */
#include "Kits/Host/HostFiles.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// An empty HOME counts as unset; the password database is tried next, and /tmp is the last resort.
static std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/tmp";
}

// Example: with XDG_CACHE_HOME unset, or set to a relative value such as cache, and HOME=/home/u,
// the cache folder is /home/u/.cache.
static std::string XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    // Relative values are invalid and must be ignored.
    if (value && value[0] == '/')
        return value;
    return HomeFolder() + "/" + fallbackBelowHome;
}

std::string HostConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string HostDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string HostCacheFolder()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

bool HostCreateFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // Calls mkdir on each prefix that ends before a slash and then on the whole path, tolerating
    // EEXIST at every step; starting at 1 skips the empty prefix of an absolute path. For a/b the
    // calls are mkdir(a) and mkdir(a/b).
    for (size_t pos = 1; pos <= path.size(); ++pos)
    {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported when a plain file holds the name, so this stat decides whether a
    // folder really stands there.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostWriteFileAtomically(const std::string& path, const std::string& content, std::string* error)
{
    return HostWriteFileAtomically(path, content.data(), content.size(), error);
}

bool HostWriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    // Each failure path restores errno before calling this, so the message names the original
    // cause.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    const size_t slash = path.rfind('/');
    // A bare name gives ".", "/name" gives "/", and "a/b/c" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (!HostCreateFolders(folder))
        return fail("cannot create folder");

    // The temporary file shares the target's folder so the rename stays within one file system;
    // mkstemp fills in the X's in place.
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return fail("cannot create temporary file");
    fchmod(fd, 0644);
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size)
    {
        // Short writes advance the offset, EINTR retries, and a zero return counts as an error.
        const ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            const int saved = errno;
            close(fd);
            unlink(temp.c_str());
            errno = saved;
            return fail("write failed");
        }
        written += static_cast<size_t>(n);
    }
    // The descriptor is closed whether or not the flush worked.
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    if (!synced || !closed)
    {
        const int saved = synced ? errno : syncError;
        unlink(temp.c_str());
        errno = saved;
        return fail("flush failed");
    }
    // The rename runs only once the data is flushed, so readers find the old file or the complete
    // new one; on failure path is left as it was.
    if (rename(temp.c_str(), path.c_str()) != 0)
    {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return fail("rename failed");
    }
    // Make the rename itself durable.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0)
    {
        fsync(dir);
        close(dir);
    }
    return true;
}

std::string HostExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so the returned length bounds the string:
    // /usr/bin/app gives /usr/bin, /app gives /.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

int HostSetUserAttribute(const std::string& path, const std::string& name, const void* value, size_t size)
{
    return setxattr(path.c_str(), ("user." + name).c_str(), value, size, 0);
}

long HostGetUserAttribute(const std::string& path, const std::string& name, void* value, size_t size)
{
    // With size 0, getxattr returns the value's length without copying, which lets a caller size
    // its buffer first.
    return static_cast<long>(getxattr(path.c_str(), ("user." + name).c_str(), value, size));
}
