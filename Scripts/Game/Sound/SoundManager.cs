using System.Collections;
using QuarnEngine;

// Every sound of the game: effects and spoken comments on demand, the music
// with its cross-fades, and the player's music choice. It listens to the game
// events and survives level loads; one per run.
public class SoundManager : MonoBehaviour
{
    public const string SoundManagerPrefab = Literals.SoundManagerPrefab;
    // The child whose two sources play the effects (first) and the voices (second).
    public const string SfxSourceName = Literals.SfxSourceName;
    public const string MusicMutedKey = Literals.MusicMutedKey;
    public const int NoMusic = 2;

    const string kWakeLog = "SoundManager: awake";
    const string kDuplicateLog = "SoundManager: a manager already exists; removing this one";
    const string kIgnoredLog = "SoundManager: repeated event ignored: ";
    const string kNoManagerLog = "SoundManager: no manager to play music";
    const float kRepeatWindow = 0.1f;
    // The real-time clock reads as a float: two readings 0.1 s apart can
    // differ by a rounding step more than 0.1.
    const float kClockSlack = 1e-5f;

    public enum Effect
    {
        Joined = 0,
        Bounce = 1,
        Miss = 2,
        Spawned = 3,
        Lost = 4,
        Push = 5,
        Falling = 6,
        Combo = 7,
    }

    static SoundManager s_Instance;
    static int s_CurrentTrack = NoMusic;
    static string[] s_Events;

    public string LastEvent;
    public float LastEventTime;
    public AudioClip[] MusicClips = new AudioClip[0];
    public AudioClip[] EffectClips = new AudioClip[0];
    public AudioClip[] VoiceClips = new AudioClip[0];
    public int[] WarmUpVoices = { 0, 1, 2, 4, 7 };
    public int[] ComboComments = { 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
    public int[] LostComments = { 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33 };

    [System.NonSerialized] public AudioSource MusicSource;
    [System.NonSerialized] public AudioSource EffectSource;
    [System.NonSerialized] public AudioSource VoiceSource;
    [System.NonSerialized] public AudioClip PendingClip;
    [System.NonSerialized] public bool m_VoiceLock;
    [System.NonSerialized] public int CurrentVoice;
    [System.NonSerialized] public float FadeSpeed = 1.0f;
    [System.NonSerialized] public float FadeDirection = 1.0f;
    [System.NonSerialized] public float MusicVolume;
    [System.NonSerialized] public bool m_MusicMuted;
    // Real time at which the voice the voice source started last stops
    // sounding; a voice plays as a one-shot, which the source's own play
    // state does not show.
    [System.NonSerialized] public float VoiceEndTime;
    // Counts the ends of the comments under way (a StopVoice, a new game).
    // A comment waits a while before it speaks and holds the lock a while
    // after; an end in between (a quit, a restart) ended the game it was
    // about, so it neither speaks nor lets go of a lock a later one holds.
    [System.NonSerialized] int m_CommentEnds;

    public static SoundManager Instance
    {
        get { return s_Instance; }
    }

    public static int CurrentTrack
    {
        get { return s_CurrentTrack; }
    }

    public static void EnsureInstance()
    {
        if (s_Instance != null)
            return;
        Object prefab = Resources.Load(SoundManagerPrefab);
        if (prefab != null)
            Instantiate(prefab);
    }

    void Awake()
    {
        Debug.Log(kWakeLog);
        if (s_Instance != null && s_Instance != this)
        {
            Debug.Log(kDuplicateLog);
            Destroy(gameObject);
            return;
        }
        s_Instance = this;
        DontDestroyOnLoad(gameObject);
        MusicSource = GetComponent<AudioSource>();
        EffectSource = FindSfxSource(0);
        VoiceSource = FindSfxSource(1);
        m_MusicMuted = PlayerPrefs.GetInt(MusicMutedKey, 0) == 1;
    }

    // The index-th source on the child SfxSourceName; the last one there when
    // it has fewer, so that one source can serve both.
    AudioSource FindSfxSource(int index)
    {
        Transform child = transform.Find(SfxSourceName);
        if (child == null)
            return null;
        AudioSource[] sources = child.gameObject.GetComponents<AudioSource>();
        if (sources.Length == 0)
            return null;
        return sources[index < sources.Length ? index : sources.Length - 1];
    }

    void Start()
    {
        if (s_Instance != this)
            return;
        FadeDirection = 1.0f;
        EffectSource = FindSfxSource(0);
        EventDispatcher dispatcher = EventDispatcher.Instance;
        string[] names = EventNames();
        for (int i = 0; i < names.Length; i++)
            dispatcher.AddListener(names[i], OnGameEvent);
        StartCoroutine(WarmUp());
    }

    void OnDestroy()
    {
        if (s_Instance == this)
            s_Instance = null;
    }

    static string[] EventNames()
    {
        if (s_Events == null)
        {
            s_Events = new string[]
            {
                GameEvents.BallSpawned, GameEvents.BallBounced, GameEvents.BallMissed, GameEvents.BallPushed,
                GameEvents.BallLost, GameEvents.FirstBallJoined, GameEvents.SecondBallJoined, GameEvents.ComboScored,
                GameEvents.SessionReset, GameEvents.GameOver, GameEvents.BallFalling, GameEvents.TutorialCompleted,
                GameEvents.TutorialStarted, GameEvents.TutorialJoinPrompt,
            };
        }
        return s_Events;
    }

    public static void PlayEffect(int number, float volumeScale = 1.0f)
    {
        SoundManager m = s_Instance;
        if (m == null || m.EffectSource == null || number < 0 || number >= m.EffectClips.Length)
            return;
        AudioClip clip = m.EffectClips[number];
        if (clip != null)
            m.EffectSource.PlayOneShot(clip, volumeScale);
    }

    public static void PlayVoice(int number, float volumeScale = 1.0f)
    {
        SoundManager m = s_Instance;
        if (m == null || m.VoiceSource == null || number < 0 || number >= m.VoiceClips.Length)
            return;
        AudioClip clip = m.VoiceClips[number];
        if (clip == null)
            return;
        m.VoiceSource.PlayOneShot(clip, volumeScale);
        // A source played faster or slower takes its clip's length over its pitch.
        float pitch = Mathf.Abs(m.VoiceSource.pitch);
        float end = Time.realtimeSinceStartup + (pitch > 0.0f ? clip.length / pitch : 0.0f);
        if (end > m.VoiceEndTime)
            m.VoiceEndTime = end;
    }

    // Whether the voice source is playing: its own clip, or a voice it
    // started that is still sounding.
    public static bool VoiceSounding
    {
        get
        {
            SoundManager m = s_Instance;
            if (m == null || m.VoiceSource == null)
                return false;
            return m.VoiceSource.isPlaying || Time.realtimeSinceStartup < m.VoiceEndTime;
        }
    }

    public static void PlayVoiceIfIdle(int number, float volumeScale = 1.0f)
    {
        SoundManager m = s_Instance;
        if (m == null || m.VoiceSource == null || VoiceSounding)
            return;
        PlayVoice(number, volumeScale);
    }

    public static void StopVoice()
    {
        SoundManager m = s_Instance;
        if (m == null)
            return;
        m.EndComments();
        m.SilenceVoice();
    }

    // The comments still to come and the lock end; a voice already
    // sounding plays on.
    void EndComments()
    {
        m_VoiceLock = false;
        m_CommentEnds++;
    }

    // Ends whatever the voice source plays, its voices too.
    void SilenceVoice()
    {
        VoiceEndTime = 0.0f;
        if (VoiceSource != null)
            VoiceSource.Stop();
    }

    public static bool VoiceLock
    {
        get { return s_Instance != null && s_Instance.m_VoiceLock; }
        set { if (s_Instance != null) s_Instance.m_VoiceLock = value; }
    }

    public static float VoiceClipLength
    {
        get
        {
            SoundManager m = s_Instance;
            if (m == null || m.CurrentVoice < 0 || m.CurrentVoice >= m.VoiceClips.Length || m.VoiceClips[m.CurrentVoice] == null)
                return 0.0f;
            return m.VoiceClips[m.CurrentVoice].length;
        }
    }

    public static bool MusicMuted
    {
        get { return s_Instance != null && s_Instance.m_MusicMuted; }
        set
        {
            SoundManager m = s_Instance;
            if (m == null || m.m_MusicMuted == value)
                return;
            m.m_MusicMuted = value;
            PlayerPrefs.SetInt(MusicMutedKey, value ? 1 : 0);
            if (s_CurrentTrack == NoMusic)
                return;
            if (value)
                m.FadeOut();
            else
                PlayMusic(s_CurrentTrack);
        }
    }

    public static void StopMusicNow()
    {
        SoundManager m = s_Instance;
        if (m == null)
            return;
        m.MusicVolume = 0.0f;
        if (m.MusicSource != null)
        {
            m.MusicSource.volume = 0.0f;
            m.MusicSource.Stop();
        }
    }

    public static void PlayMusic(int track)
    {
        SoundManager m = s_Instance;
        if (m == null)
        {
            Debug.Log(kNoManagerLog);
            return;
        }
        if (track == s_CurrentTrack && m.MusicSource != null && m.MusicSource.isPlaying)
            return;
        if (!m.m_MusicMuted)
        {
            if (track == NoMusic && s_CurrentTrack != NoMusic)
                m.FadeOut();
            else if (track != NoMusic && track >= 0 && track < m.MusicClips.Length)
                m.SwitchTo(m.MusicClips[track]);
        }
        s_CurrentTrack = track;
    }

    void FadeOut()
    {
        FadeDirection = -1.0f;
        enabled = true;
    }

    void SwitchTo(AudioClip clip)
    {
        PendingClip = clip;
        if (MusicVolume > 0.0f)
        {
            FadeDirection = -1.0f;
        }
        else
        {
            if (MusicSource != null)
                MusicSource.clip = clip;
            FadeDirection = 1.0f;
        }
        enabled = true;
    }

    void Update()
    {
        StepFade(Time.deltaTime);
    }

    void StepFade(float dt)
    {
        float step = FadeSpeed * FadeDirection * dt;
        if (FadeDirection > 0.0f)
        {
            if (m_MusicMuted)
                return;
            if (MusicVolume >= 1.0f)
            {
                enabled = false;
            }
            else
            {
                if (MusicSource != null && !MusicSource.isPlaying)
                    MusicSource.Play();
                MusicVolume += step;
                if (MusicVolume >= 1.0f)
                {
                    MusicVolume = 1.0f;
                    FadeDirection = 0.0f;
                    PendingClip = null;
                    enabled = false;
                }
            }
        }
        else if (FadeDirection < 0.0f)
        {
            if (MusicVolume <= 0.0f)
            {
                enabled = false;
                if (PendingClip != null)
                {
                    if (MusicSource != null)
                        MusicSource.clip = PendingClip;
                    PendingClip = null;
                    FadeDirection = 1.0f;
                    enabled = true;
                }
            }
            else
            {
                MusicVolume += step;
                if (MusicVolume <= 0.0f)
                {
                    MusicVolume = 0.0f;
                    FadeDirection = 0.0f;
                    enabled = false;
                    if (MusicSource != null)
                        MusicSource.Stop();
                    if (PendingClip != null)
                    {
                        if (MusicSource != null)
                        {
                            MusicSource.clip = PendingClip;
                            MusicSource.Stop();
                            MusicSource.Play();
                        }
                        PendingClip = null;
                        FadeDirection = 1.0f;
                        enabled = true;
                    }
                }
            }
        }
        if (MusicSource != null)
            MusicSource.volume = MusicVolume;
    }

    public void OnGameEvent(string eventName, object data)
    {
        float now = Time.realtimeSinceStartup;
        if (eventName == LastEvent && now - LastEventTime <= kRepeatWindow + kClockSlack)
        {
            Debug.Log(kIgnoredLog + eventName);
            return;
        }
        LastEvent = eventName;
        LastEventTime = now;
        if (eventName == null)
            return;

        switch (eventName)
        {
            case GameEvents.FirstBallJoined:
            case GameEvents.SecondBallJoined:
                PlayEffect((int)Effect.Joined);
                break;
            case GameEvents.BallBounced:
                PlayEffect((int)Effect.Bounce);
                break;
            case GameEvents.BallMissed:
                PlayEffect((int)Effect.Miss);
                break;
            case GameEvents.BallSpawned:
                PlayEffect((int)Effect.Spawned);
                break;
            case GameEvents.BallPushed:
                PlayEffect((int)Effect.Push);
                break;
            case GameEvents.BallFalling:
                PlayEffect((int)Effect.Falling);
                break;
            case GameEvents.BallLost:
                PlayEffect((int)Effect.Lost);
                StopVoice();
                if (LostComments.Length > 0)
                    StartCoroutine(DelayedComment(LostComments[Random.Range(0, LostComments.Length)], 0.5f));
                break;
            case GameEvents.ComboScored:
                PlayEffect((int)Effect.Combo);
                if (!m_VoiceLock && GameSession.playMode == 0 && ComboComments.Length > 0)
                {
                    int voice = ComboComments[Random.Range(0, ComboComments.Length)];
                    PlayVoiceIfIdle(voice);
                    CurrentVoice = voice;
                    StartCoroutine(HoldVoiceLock());
                }
                break;
            case GameEvents.TutorialStarted:
                SpeakUnlessLocked(4);
                break;
            case GameEvents.TutorialJoinPrompt:
                SpeakUnlessLocked(7);
                break;
            case GameEvents.TutorialCompleted:
                PlayVoice(42);
                CurrentVoice = 42;
                StartCoroutine(HoldVoiceLock());
                break;
            case GameEvents.GameOver:
                StopAllCoroutines();
                StartCoroutine(GameOverComment(data is int ? (int)data : 0));
                break;
            case GameEvents.SessionReset:
                // A new game: no comment on the last one is still to come.
                EndComments();
                break;
        }
    }

    void SpeakUnlessLocked(int voice)
    {
        if (m_VoiceLock)
            return;
        PlayVoice(voice);
        CurrentVoice = voice;
        StartCoroutine(HoldVoiceLock());
    }

    IEnumerator HoldVoiceLock()
    {
        int ends = m_CommentEnds;
        yield return new WaitForFixedUpdate();
        if (ends != m_CommentEnds)
            yield break;
        float length = VoiceClipLength;
        m_VoiceLock = true;
        yield return new WaitForSeconds(length + 1.0f);
        if (ends == m_CommentEnds)
            m_VoiceLock = false;
    }

    IEnumerator DelayedComment(int voice, float delay)
    {
        StopVoice();
        int ends = m_CommentEnds;
        m_VoiceLock = true;
        CurrentVoice = voice;
        yield return new WaitForSeconds(delay);
        if (ends != m_CommentEnds || GameSession.IsGameOver)
            yield break;
        PlayVoiceIfIdle(voice);
        yield return new WaitForFixedUpdate();
        yield return new WaitForSeconds(VoiceClipLength + 1.0f);
        if (ends == m_CommentEnds)
            m_VoiceLock = false;
    }

    // The comment on a finished game, by its score against the best one.
    public static int GameOverVoice(int score, int best, int currentVoice)
    {
        if (score < 200)
            return -1;
        if (score < 1000)
            return 41;
        if (score > best)
            return 44;
        // A score at the best or below it: one of the consolations. The
        // plain reading (above 1000 and below the best) left 1000 and a
        // score equal to the best repeating whatever was said last.
        int[] choices = { 25, 40, 41 };
        return choices[Random.Range(0, choices.Length)];
    }

    IEnumerator GameOverComment(int score)
    {
        StopVoice();
        int ends = m_CommentEnds;
        m_VoiceLock = true;
        int best = HighscoreManager.Instance.GetBestScore();
        int voice = GameOverVoice(score, best, CurrentVoice);
        if (voice < 0)
        {
            m_VoiceLock = false;
            yield break;
        }
        CurrentVoice = voice;
        yield return new WaitForSeconds(1.0f);
        if (ends != m_CommentEnds)
            yield break;
        PlayVoiceIfIdle(CurrentVoice);
        yield return new WaitForFixedUpdate();
        yield return new WaitForSeconds(VoiceClipLength);
        if (ends == m_CommentEnds)
            m_VoiceLock = false;
    }

    IEnumerator WarmUp()
    {
        yield return new WaitForSeconds(0.5f);
        int effects = System.Enum.GetValues(typeof(Effect)).Length;
        for (int i = 0; i < effects; i++)
        {
            PlayEffect(i, 0.0f);
            yield return new WaitForFixedUpdate();
            if (EffectSource != null)
                EffectSource.Stop();
        }
        yield return new WaitForFixedUpdate();
        if (VoiceSource != null)
            VoiceSource.volume = 0.0f;
        int[][] lists = { WarmUpVoices, ComboComments, LostComments };
        for (int list = 0; list < lists.Length; list++)
        {
            if (list > 0)
                yield return new WaitForFixedUpdate();
            int[] voices = lists[list];
            for (int i = 0; i < voices.Length; i++)
            {
                PlayVoiceIfIdle(voices[i]);
                yield return new WaitForFixedUpdate();
                SilenceVoice();
            }
        }
        if (VoiceSource != null)
            VoiceSource.volume = 1.0f;
    }
}
