using System;
using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnGame;

// Installs the data that ships as text assets into writable storage on the start-up screen: the
// built-in layouts into the source-0 folder and the two asset sets into the asset folder. A file
// that exists is never overwritten, so a player's own file of the same name stays. Each file is
// written whole or not at all, so an interrupted first run is completed by the next one.
public class BuiltinLayoutLoader : MonoBehaviour
{
    // Cleared at start; set when the loader has finished, also after a failure, so that the start-up
    // screen never waits for ever. `installFailed` tells the two apart.
    public static bool installed;
    public static bool installFailed;

    public TextAsset[] assetsA;
    public TextAsset[] assetsB;
    public TextAsset[] builtinLayouts;

    void Start()
    {
        installed = false;
        installFailed = !Install(Contents(assetsA), Contents(assetsB), Contents(builtinLayouts));
        installed = true;
    }

    static KeyValuePair<string, byte[]>[] Contents(TextAsset[] assets)
    {
        if (assets == null)
            return new KeyValuePair<string, byte[]>[0];
        KeyValuePair<string, byte[]>[] contents = new KeyValuePair<string, byte[]>[assets.Length];
        for (int i = 0; i < assets.Length; i++)
            contents[i] = new KeyValuePair<string, byte[]>(assets[i].name, assets[i].bytes);
        return contents;
    }

    // Installs what is missing; true when everything is in place. A failing step is logged and the
    // remaining steps still run, so one unwritable folder costs only its own files.
    public static bool Install(KeyValuePair<string, byte[]>[] setA, KeyValuePair<string, byte[]>[] setB,
        KeyValuePair<string, byte[]>[] layouts)
    {
        string assetDirectory = GameFiles.DataFolder + ContentNames.Files.BuiltinAssetFolder;
        LayoutSerializer serializer = new LayoutSerializer();
        bool ok = Try(delegate
        {
            EnsureDirectory(assetDirectory);
            for (int i = 0; i < setA.Length; i++)
            {
                InstallFile(assetDirectory, setA[i], ContentNames.Files.BuiltinAssetExtension);
                // Element i of the second set belongs with element i of the first.
                if (i >= setB.Length)
                    throw new ArgumentException("Asset " + setA[i].Key + " has no partner in the second set");
                InstallFile(assetDirectory, setB[i], ContentNames.Files.BuiltinAssetExtension);
            }
        });
        ok &= Try(delegate
        {
            EnsureDirectory(serializer.directory0);
            foreach (KeyValuePair<string, byte[]> layout in layouts)
                InstallFile(serializer.directory0, layout, ContentNames.Files.LayoutExtension);
        });
        ok &= Try(delegate { EnsureDirectory(serializer.directory1); });
        ok &= Try(delegate { EnsureDirectory(serializer.directory2); });
        if (!ok)
            Debug.Log("Built-in data is not fully installed; the game goes on with what is there");
        return ok;
    }

    static bool Try(Action step)
    {
        try
        {
            step();
            return true;
        }
        catch (Exception e)
        {
            if (!(e is IOException) && !(e is UnauthorizedAccessException) && !(e is ArgumentException)
                && !(e is NotSupportedException))
                throw;
            Debug.Log("Built-in data install failed: " + e.Message);
            return false;
        }
    }

    static void InstallFile(string directory, KeyValuePair<string, byte[]> content, string extension)
    {
        if (!LayoutSerializer.IsPlainName(content.Key))
            throw new ArgumentException(ContentNames.Errors.LayoutNotPlainName + content.Key);
        string path = directory + ContentNames.Files.LayoutPathSeparator + content.Key + extension;
        if (!File.Exists(path))
            AtomicFile.WriteAllBytes(path, content.Value);
    }

    static void EnsureDirectory(string path)
    {
        if (!Directory.Exists(path))
            Directory.CreateDirectory(path);
    }
}
