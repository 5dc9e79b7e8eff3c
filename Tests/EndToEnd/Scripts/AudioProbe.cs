using System;
using System.Globalization;
using QuarnEngine;

// The audio end-to-end test's script: at its tenth update it plays its own source's clip as a
// one-shot at half volume; then it checks which audio calls raise on a destroyed source (the one on
// the game object "Doomed"). It says when the player paused and resumed, on the clock the sound
// plays by, so a test can tell the pause it hears from the one the player made.
public class AudioProbe : MonoBehaviour
{
    void OnApplicationPause(bool paused)
    {
        Debug.Log("AudioProbe paused " + paused + " at " +
                  Time.realtimeSinceStartup.ToString("F3", CultureInfo.InvariantCulture));
    }

    int updates;
    AudioSource doomed;

    void Update()
    {
        updates++;
        if (updates == 10)
        {
            AudioSource source = audio;
            source.PlayOneShot(source.clip, 0.5f);
            Debug.Log("AudioProbe played a one-shot; main playing: " + source.isPlaying);
            doomed = GameObject.Find("Doomed").audio;
            Destroy(doomed);
        }
        else if (updates == 12)
        {
            try
            {
                doomed.PlayOneShot(null, 1.0f);
                Debug.Log("AudioProbe: a one-shot without a clip on a destroyed source raised nothing");
            }
            catch (Exception e)
            {
                Debug.Log("AudioProbe: a one-shot without a clip raised " + e.GetType().Name);
            }
            try
            {
                doomed.Play();
                Debug.Log("AudioProbe: Play on a destroyed source raised nothing");
            }
            catch (NullReferenceException)
            {
                Debug.Log("AudioProbe: Play on a destroyed source raised NullReferenceException");
            }
        }
    }
}
