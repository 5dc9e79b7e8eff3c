using System;
using System.IO;
using QuarnEngine;

namespace QuarnGame
{
    // Where the game keeps what it writes: layouts, installed table assets, the texture cache and
    // the music cache. On the phone that is the app's own container; on a desktop it is the player's
    // data folder ($XDG_DATA_HOME/QuarnPlayer), never the user's home folder itself, where a name
    // like "Music" already belongs to the user.
    public static class GameFiles
    {
        // Folders earlier versions kept directly under the home folder, all of them the game's own.
        // The home folder's "Music" is not among them: the user's own files live there too, so the
        // music cache is fetched again rather than taken from there.
        static readonly string[] s_OldFolders = {
            ContentNames.Files.LayoutFolder0, ContentNames.Files.LayoutFolder1, ContentNames.Files.LayoutFolder2,
            ContentNames.Files.BuiltinAssetFolder, ContentNames.Files.ImageCacheFolder };

        static string s_Folder;

        public static string DataFolder
        {
            get
            {
                if (s_Folder == null)
                {
                    string folder = Application.persistentDataPath;
                    if (string.IsNullOrEmpty(folder))
                        folder = Environment.GetFolderPath(Environment.SpecialFolder.Personal);
                    s_Folder = folder.TrimEnd('/');
                    MoveOldFiles(Environment.GetFolderPath(Environment.SpecialFolder.Personal), s_Folder);
                }
                return s_Folder;
            }
        }

        // Moves the files of the old folders under `oldRoot` to the same folders under `newRoot`,
        // once: a moved folder is gone from the old place. A file already at the new place is never
        // replaced (it stays where it was), and any file error only leaves that file behind.
        public static void MoveOldFiles(string oldRoot, string newRoot)
        {
            if (string.IsNullOrEmpty(oldRoot) || string.IsNullOrEmpty(newRoot) || oldRoot.TrimEnd('/') == newRoot.TrimEnd('/'))
                return;
            foreach (string folder in s_OldFolders)
            {
                string from = oldRoot + folder;
                string to = newRoot + folder;
                try
                {
                    if (!Directory.Exists(from))
                        continue;
                    Directory.CreateDirectory(to);
                    foreach (string file in Directory.GetFiles(from))
                    {
                        string target = to + "/" + Path.GetFileName(file);
                        if (!File.Exists(target) && !Directory.Exists(target))
                            File.Move(file, target);
                    }
                    if (Directory.GetFileSystemEntries(from).Length == 0)
                        Directory.Delete(from);
                }
                catch (Exception e)
                {
                    Debug.Log("Could not move " + from + ": " + e.Message);
                }
            }
            // The layouts' parent folder goes too once the moves emptied it.
            try
            {
                string parent = Path.GetDirectoryName(oldRoot + ContentNames.Files.LayoutFolder0);
                if (Directory.Exists(parent) && Directory.GetFileSystemEntries(parent).Length == 0)
                    Directory.Delete(parent);
            }
            catch (Exception e)
            {
                Debug.Log("Could not move " + oldRoot + ": " + e.Message);
            }
        }
    }
}
