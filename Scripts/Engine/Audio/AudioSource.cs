namespace QuarnEngine
{
    // Plays audio clips at the place of its game object.
    public sealed partial class AudioSource : Behaviour
    {
        // Plays the clip from its beginning at the next audio update.
        public void Play()
        {
            Play(0);
        }

        // Stops the clip and every one-shot.
        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        // Plays clip once at the source's volume.
        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0f);
        }
    }
}
