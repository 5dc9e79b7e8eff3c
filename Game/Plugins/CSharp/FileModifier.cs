using System.Runtime.InteropServices;
using QuarnEngine;

// The backup-exclusion mark of a file, through the native plug-in functions.
public static class FileModifier
{
    [DllImport("__Internal")] static extern int AddAppleAttribute(string path);
    [DllImport("__Internal")] static extern int HasModifiedAttribute(string path);

    // True when the file now carries the mark.
    public static bool ExcludeFromBackup(string path)
    {
        return AddAppleAttribute(path) == 0;
    }

    public static void LogBackupAttribute(string path)
    {
        if (HasModifiedAttribute(path) == 1)
            Debug.Log("File is excluded from backup: " + path);
        else
            Debug.Log("File is not excluded from backup: " + path);
    }
}
