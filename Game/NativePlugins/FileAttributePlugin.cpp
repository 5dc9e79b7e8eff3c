#include "Game/NativePlugins/FileAttributePlugin.h"
#include "Kits/Host/HostFiles.h"

// Stored in the "user." namespace: the only one an unprivileged process may write.
static const char kBackupAttribute[] = "com.Apple.MobileBackup";

extern "C" int AddAppleAttribute(const char* path)
{
    if (!path)
        return -1;
    const unsigned char value = 1;
    return HostSetUserAttribute(path, kBackupAttribute, &value, 1) == 0 ? 0 : -1;
}

extern "C" int HasModifiedAttribute(const char* path)
{
    if (!path)
        return -1;
    unsigned char value = 1;
    const long read = HostGetUserAttribute(path, kBackupAttribute, &value, 1);
    if (read < 0)
        return -1;
    // An attribute written empty by someone else carries no mark: the byte the buffer started
    // with must not pass for one.
    return read == 0 ? 0 : value;
}
