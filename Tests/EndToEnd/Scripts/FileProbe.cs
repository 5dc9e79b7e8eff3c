using QuarnEngine;

// The file plug-in's test script: for each path of QUARN_E2E_FILES (separated by '|') it marks the
// file to be left out of backups, logs the answer, then logs the mark as the plug-in reports it.
public class FileProbe : MonoBehaviour
{
    void Start()
    {
        string files = System.Environment.GetEnvironmentVariable("QUARN_E2E_FILES");
        if (string.IsNullOrEmpty(files))
            return;
        foreach (string path in files.Split('|'))
        {
            Debug.Log("FileProbe exclude " + path + " " + FileModifier.ExcludeFromBackup(path));
            FileModifier.LogBackupAttribute(path);
        }
    }
}
