using System;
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
    // screen never waits forever. `installFailed` tells the two apart.
    public static bool installed;
    public static bool installFailed;

    public TextAsset[] assetsA;
    public TextAsset[] assetsB;
    public TextAsset[] builtinLayouts;

    string directory;
    LayoutSerializer serializer;

    void Start()
    {
        installed = false;
        installFailed = false;
        Install();
        installed = true;
    }

    public void Install()
    {
        if (!Try(InstallAssets) | !Try(InstallLayouts))
        {
            installFailed = true;
            Debug.Log("Built-in data is not fully installed; the game goes on with what is there");
        }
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

    void InstallAssets()
    {
        directory = Environment.GetFolderPath(Environment.SpecialFolder.Personal) + ContentNames.BuiltinAssetFolder;
        EnsureDirectory(directory);
        if (assetsA == null)
            return;
        for (int i = 0; i < assetsA.Length; i++)
        {
            InstallFile(assetsA[i], ContentNames.BuiltinAssetExtension);
            // The second set pairs with the first; a missing partner is reported, not thrown.
            if (assetsB == null || i >= assetsB.Length)
                throw new ArgumentException("Asset " + assetsA[i].name + " has no partner in the second set");
            InstallFile(assetsB[i], ContentNames.BuiltinAssetExtension);
        }
    }

    void InstallLayouts()
    {
        serializer = new LayoutSerializer();
        directory = serializer.directory0;
        EnsureDirectory(directory);
        if (builtinLayouts != null)
        {
            foreach (TextAsset layout in builtinLayouts)
                InstallFile(layout, ContentNames.LayoutExtension);
        }
        EnsureDirectory(serializer.directory1);
        EnsureDirectory(serializer.directory2);
    }

    void InstallFile(TextAsset asset, string extension)
    {
        if (!LayoutSerializer.IsPlainName(asset.name))
            throw new ArgumentException(ContentNames.LayoutNotPlainName + asset.name);
        string path = directory + ContentNames.LayoutPathSeparator + asset.name + extension;
        if (!File.Exists(path))
            AtomicFile.WriteAllBytes(path, asset.bytes);
    }

    static void EnsureDirectory(string path)
    {
        if (!Directory.Exists(path))
            Directory.CreateDirectory(path);
    }
}
