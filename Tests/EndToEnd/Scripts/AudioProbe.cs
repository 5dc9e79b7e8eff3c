using System;
using QuarnEngine;

// The audio end-to-end test's script: at its tenth update it plays its own source's clip as a
// one-shot at half volume; then it checks which audio calls raise on a destroyed source (the one on
// the game object "Doomed").
public class AudioProbe : MonoBehaviour
{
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
