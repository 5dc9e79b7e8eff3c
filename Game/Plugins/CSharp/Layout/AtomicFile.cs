using System.IO;
using QuarnGame;

// Whole-file writes that never leave a half-written file under the final name: the bytes go to a
// hidden sibling first, are flushed to the disk, and the sibling is renamed over the target. A crash
// at any point leaves either the old file or the new one; a stale sibling is simply overwritten by
// the next write.
public static class AtomicFile
{
    public static string TempPathFor(string path)
    {
        string dir = Path.GetDirectoryName(path);
        string name = Path.GetFileName(path);
        return Path.Combine(dir, ContentNames.Files.LayoutTempPrefix + name + ContentNames.Files.LayoutTempSuffix);
    }

    public static void WriteAllBytes(string path, byte[] bytes)
    {
        string temp = TempPathFor(path);
        try
        {
            using (FileStream stream = new FileStream(temp, FileMode.Create, FileAccess.Write, FileShare.None))
            {
                stream.Write(bytes, 0, bytes.Length);
                stream.Flush(true);
            }
            // rename(2) replaces the target in one step on the same file system.
            if (File.Exists(path))
                File.Replace(temp, path, null);
            else
                File.Move(temp, path);
        }
        catch
        {
            TryDelete(temp);
            throw;
        }
    }

    static void TryDelete(string path)
    {
        try { File.Delete(path); }
        catch (IOException) { }
        catch (System.UnauthorizedAccessException) { }
    }
}
