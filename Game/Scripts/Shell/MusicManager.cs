using System;
using System.Collections;
using System.IO;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;
using QuarnScript.Lang;
using QuarnGame;

// Background music from the game server: a random track at a time, none repeated before all have
// played; each track is downloaded once and kept, scrambled, in a music folder on the device, so
// that later picks (and play without a connection) come from there. A track that cannot be had is
// skipped for the next, and a cycle that finds nothing to play tries again later: the music does not
// stop for the session on one bad file or a lost connection.
public class MusicManager : MonoBehaviour
{
    const string StatusNone = "none";
    const string StatusFailed = "failed";
    const string StatusListReady = "list ready";
    const string StatusTrackReady = "track ready";
    const string StatusPlaying = "playing";
    // Seconds before a cycle that found nothing to play tries again.
    const float RetryDelay = 60;
    // Cached tracks are stored with every byte combined with this mask.
    public const byte ScrambleMask = 0x5A;

    public string musicFolder;
    string trackName = "";
    string status = StatusNone;
    ScriptArray played = new ScriptArray();
    WWW request;
    string trackFile = "";
    string separator = "/";
    bool offline;
    string listText = "";
    string baseAddress = "";
    float trackLength;
    // The tracks are drawn from a stream of their own: the list arrives whenever the server answers,
    // and a draw from the shared stream at that moment would change every random value play draws
    // after it (a bumper's kick), so a replayed game would not repeat.
    System.Random trackDraws;
    AudioSource source;

    // The cycle's state as a fixed text ("none", "failed", "list ready", "track ready", "playing")
    // and the picked track's name.
    public string Status { get { return status; } }
    public string TrackName { get { return trackName; } }

    void Awake()
    {
        Object.DontDestroyOnLoad(gameObject);
    }

    void Start()
    {
        TrackDraws();
        source = GetComponent<AudioSource>();
        if (Application.platform == RuntimePlatform.IPhonePlayer || string.IsNullOrEmpty(musicFolder))
            musicFolder = Path.Combine(GameFiles.DataFolder, ContentNames.Music.MusicFolder);
        try
        {
            Directory.CreateDirectory(musicFolder);
        }
        catch (Exception e)
        {
            Debug.Log(ContentNames.Music.MusicDownloadError + ": " + e.Message);
        }
        offline = false;
        StartCoroutine(PlayWhenReadyCoroutine());
    }

    void Update()
    {
        if (source != null && Application.loadedLevelName == ContentNames.Levels.LevelMenu)
            source.volume = GameState.musicVolume;
    }

    string PathOf(string file) { return musicFolder + separator + file; }

    // Seeded from the shared stream once, at a frame that does not depend on the network.
    System.Random TrackDraws()
    {
        if (trackDraws == null)
            trackDraws = new System.Random(Random.Range(0, int.MaxValue));
        return trackDraws;
    }

    public IEnumerator PlayWhenReadyCoroutine()
    {
        while (Application.loadedLevelName == ContentNames.Music.MusicWaitLevel)
            yield return new WaitForSeconds(4);
        StartCoroutine(FetchFileCoroutine());
        float started = Time.time;
        while (status == StatusNone && Time.time - started < 60)
            yield return null;
        if (status == StatusFailed || Time.time - started >= 60)
            offline = true;
        StartCoroutine(PlayRandomTrackCoroutine());
        while (status == StatusNone)
            yield return null;
        while (true)
        {
            if (trackName.Length > 0 && source != null && source.clip != null && source.clip.isReadyToPlay &&
                status == StatusTrackReady)
            {
                yield return new WaitForSeconds(12);
                if (GameState.musicVolume > 0)
                {
                    source.Play();
                    status = StatusPlaying;
                    yield return new WaitForSeconds(trackLength * 4.0f);
                    StartCoroutine(PlayRandomTrackCoroutine());
                }
            }
            if (status == StatusFailed)
            {
                yield return new WaitForSeconds(RetryDelay);
                StartCoroutine(PlayRandomTrackCoroutine());
            }
            yield return null;
        }
    }

    public IEnumerator FetchFileCoroutine()
    {
        trackName = "";
        trackFile = "";
        trackLength = 0;
        if (!GameSettings.online)
        {
            status = StatusFailed;
            yield break;
        }
        request = new WWW(GameSettings.RequestUrl(ContentNames.Server.ServerMusicBasePath));
        yield return request;
        if (!string.IsNullOrEmpty(request.error))
        {
            status = StatusFailed;
            yield break;
        }
        baseAddress = request.text;
        request = new WWW(GameSettings.RequestUrl(ContentNames.Server.ServerMusicListPath));
        yield return request;
        if (!string.IsNullOrEmpty(request.error))
        {
            status = StatusFailed;
            yield break;
        }
        listText = request.text;
        WriteAtomically(PathOf(ContentNames.Music.MusicListFile), request.bytes);
        status = listText.Length > 0 ? StatusListReady : StatusFailed;
    }

    // False, logged, when the file cannot be written; the old file then stays as it was.
    static bool WriteAtomically(string path, byte[] bytes)
    {
        string temporary = path + ".part";
        try
        {
            File.WriteAllBytes(temporary, bytes);
            // A rename over the old file: there is never a moment without one.
            if (File.Exists(path))
                File.Replace(temporary, path, null);
            else
                File.Move(temporary, path);
            return true;
        }
        catch (Exception e)
        {
            Debug.Log(ContentNames.Music.MusicDownloadError + ": " + e.Message);
            TryDelete(temporary);
            return false;
        }
    }

    static void TryDelete(string path)
    {
        try
        {
            if (File.Exists(path))
                File.Delete(path);
        }
        catch (Exception e)
        {
            Debug.Log(ContentNames.Music.MusicDownloadError + ": " + e.Message);
        }
    }

    static bool Exists(string path)
    {
        try
        {
            return File.Exists(path);
        }
        catch (Exception)
        {
            return false;
        }
    }

    // A track file name from the server: one plain, bounded name, never a path.
    public static bool IsPlainTrackName(string name)
    {
        if (string.IsNullOrEmpty(name) || name.Length > 200 || name == "." || name.Contains(".."))
            return false;
        foreach (char c in name)
            if (c == '/' || c == '\\' || c < ' ')
                return false;
        return true;
    }

    public static string TrackFileOf(string trackName)
    {
        return trackName.Replace(ContentNames.Prefs.DisplayFiller, "") + ContentNames.Server.ServerMusicTrackExtension;
    }

    public bool WasPlayed(string entry)
    {
        return played.Contains(entry);
    }

    // Entries that can be played now: a plain name, and cached when offline.
    bool Eligible(string entry)
    {
        string file = TrackFileOf(entry.Split(ContentNames.Server.ServerMusicFieldSeparator[0])[0]);
        if (!IsPlainTrackName(file))
            return false;
        return !offline || Exists(PathOf(file));
    }

    public IEnumerator PlayRandomTrackCoroutine()
    {
        status = StatusNone;
        if (offline)
        {
            string listPath = PathOf(ContentNames.Music.MusicListFile);
            if (!File.Exists(listPath))
            {
                status = StatusFailed;
                yield break;
            }
            request = new WWW(ContentNames.Music.LocalFilePrefix + listPath);
            yield return request;
            listText = string.IsNullOrEmpty(request.error) ? request.text ?? "" : "";
        }
        string[] entries = listText.Split(new string[] { ContentNames.Server.ServerMusicEntrySeparator }, StringSplitOptions.RemoveEmptyEntries);
        if (offline && CachedTrackCount(entries) < 3)
        {
            status = StatusFailed;
            yield break;
        }
        int eligible = 0;
        foreach (string e in entries)
            if (Eligible(e))
                eligible++;
        if (eligible == 0)
        {
            status = StatusFailed;
            yield break;
        }
        // Each pick that cannot be had is skipped for another; a round of picks with none to be had
        // fails the cycle, which then tries again later.
        for (int attempt = 0; attempt < entries.Length; attempt++)
        {
            // Once every eligible entry has played, start the round again instead of searching forever.
            int unplayed = 0;
            foreach (string e in entries)
                if (Eligible(e) && !WasPlayed(e))
                    unplayed++;
            if (unplayed == 0)
                played.Clear();

            string entry = entries[TrackDraws().Next(entries.Length)];
            while (WasPlayed(entry) || !Eligible(entry))
            {
                entry = entries[TrackDraws().Next(entries.Length)];
                yield return null;
            }
            played.Add(entry);
            if (played.length >= entries.Length)
                played.Clear();

            string[] fields = entry.Split(ContentNames.Server.ServerMusicFieldSeparator[0]);
            trackName = fields[0];
            trackFile = TrackFileOf(trackName);
            int seconds;
            if (fields.Length < 3 || !int.TryParse(fields[2], System.Globalization.NumberStyles.Integer,
                                                   System.Globalization.CultureInfo.InvariantCulture, out seconds) || seconds < 0)
                continue;
            trackLength = seconds;

            AudioClip clip = null;
            string cached = PathOf(trackFile);
            if (Exists(cached))
            {
                request = new WWW(ContentNames.Music.LocalFilePrefix + cached);
                yield return request;
                byte[] data = string.IsNullOrEmpty(request.error) ? Scramble(request.bytes) : new byte[0];
                string temporary = PathOf(ContentNames.Music.MusicTempFile);
                if (data.Length > 0 && WriteAtomically(temporary, data))
                {
                    request = new WWW(ContentNames.Music.LocalFilePrefix + temporary);
                    yield return request;
                    if (string.IsNullOrEmpty(request.error))
                        clip = Playable(request.audioClip);
                    TryDelete(temporary);
                }
            }
            // A cached track that cannot be played is fetched again when online (the stored copy
            // replaces it); offline it stays, and is skipped.
            if (clip == null && !offline)
            {
                request = new WWW(baseAddress + Uri.EscapeDataString(trackFile));
                yield return request;
                if (string.IsNullOrEmpty(request.error))
                    clip = Playable(request.audioClip);
                // Only a reply that is a track is kept: the server's "missing" reply is no module.
                if (clip != null)
                    StartCoroutine(StoreDownloadCoroutine());
            }
            if (clip == null)
            {
                Debug.Log(ContentNames.Music.MusicDownloadError + ": " + trackName);
                continue;
            }
            if (source != null)
            {
                source.clip = clip;
                source.volume = GameState.musicVolume;
            }
            status = StatusTrackReady;
            yield break;
        }
        trackName = "";
        status = StatusFailed;
    }

    // The clip, or null when its bytes are no track (a server's error reply, a damaged file): such a
    // clip never gets ready, and waiting for it would stop the music for the session. The download
    // has ended, so the answer is known at once.
    static AudioClip Playable(AudioClip clip)
    {
        return clip != null && clip.isReadyToPlay ? clip : null;
    }

    // Listed tracks kept in the music folder: only the files the list names count, never another
    // file that happens to share the folder or the extension.
    int CachedTrackCount(string[] entries)
    {
        int count = 0;
        foreach (string entry in entries)
        {
            string file = TrackFileOf(entry.Split(ContentNames.Server.ServerMusicFieldSeparator[0])[0]);
            if (IsPlainTrackName(file) && file != ContentNames.Music.MusicTempFile && Exists(PathOf(file)))
                count++;
        }
        return count;
    }

    public static byte[] Scramble(byte[] data)
    {
        if (data == null)
            return new byte[0];
        byte[] result = new byte[data.Length];
        for (int i = 0; i < data.Length; i++)
            result[i] = (byte)(data[i] ^ ScrambleMask);
        return result;
    }

    public IEnumerator StoreDownloadCoroutine()
    {
        WWW download = request;
        while (!download.isDone)
            yield return new WaitForSeconds(2);
        if (!string.IsNullOrEmpty(download.error))
        {
            Debug.Log(ContentNames.Music.MusicDownloadError);
            yield break;
        }
        string path = PathOf(trackFile);
        if (WriteAtomically(path, Scramble(download.bytes)))
            FileModifier.ExcludeFromBackup(path);
    }
}
