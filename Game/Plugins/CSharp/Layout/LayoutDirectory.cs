using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnGame;

// Lists the layouts stored for one source: the base names of its layout files. Files whose names
// carry the rename character get the replacement character on disk; this listing still answers the
// old name, the next one the new.
public class LayoutDirectory
{
    public LayoutSerializer serializer;

    public string[] ListSource0() { serializer = new LayoutSerializer(); return List(serializer.directory0); }
    public string[] ListSource1() { serializer = new LayoutSerializer(); return List(serializer.directory1); }
    public string[] ListSource2() { serializer = new LayoutSerializer(); return List(serializer.directory2); }

    static string[] List(string directory)
    {
        if (!Directory.Exists(directory))
            Directory.CreateDirectory(directory);
        string[] paths = Directory.GetFiles(directory, ContentNames.Files.LayoutSearchPattern, SearchOption.TopDirectoryOnly);
        List<string> names = new List<string>(paths.Length);
        foreach (string path in paths)
        {
            string name = path.Replace(ContentNames.Files.LayoutAltSeparator, ContentNames.Files.LayoutPathSeparator);
            name = name.Substring(name.LastIndexOf(ContentNames.Files.LayoutPathSeparator, System.StringComparison.Ordinal) + 1);
            int cut = name.IndexOf(ContentNames.Files.LayoutExtension, System.StringComparison.Ordinal);
            if (cut >= 0)
                name = name.Substring(0, cut);
            // A name no read would accept is of no use to a caller.
            if (!LayoutSerializer.IsPlainName(name))
                continue;
            if (name.Contains(ContentNames.Files.LayoutRenameChar))
                Rename(directory, name);
            names.Add(name);
        }
        return names.ToArray();
    }

    // A rename onto an existing layout would fail the whole listing: such a file keeps its name.
    static void Rename(string directory, string name)
    {
        string prefix = directory + ContentNames.Files.LayoutPathSeparator;
        string renamed = name.Replace(ContentNames.Files.LayoutRenameChar, ContentNames.Files.LayoutRenameReplacement);
        string from = prefix + name + ContentNames.Files.LayoutExtension;
        string to = prefix + renamed + ContentNames.Files.LayoutExtension;
        if (File.Exists(to))
        {
            Debug.Log("Layout " + name + " keeps its name: " + renamed + " exists");
            return;
        }
        try
        {
            File.Move(from, to);
        }
        catch (IOException e)
        {
            Debug.Log("Layout " + name + " keeps its name: " + e.Message);
        }
        catch (System.UnauthorizedAccessException e)
        {
            Debug.Log("Layout " + name + " keeps its name: " + e.Message);
        }
    }
}
