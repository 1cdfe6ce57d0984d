using System.Collections;
using QuarnEngine;

// The mascot of the title scene: the first time it starts in a run it gives
// a spoken introduction in three parts, then starts the menu music.
public class Notifier : MonoBehaviour
{
    public const string NotifierTalkClip = Literals.NotifierTalkClip;
    public const string PauseLog = "Notifier: application paused ";

    // The introduction has been given in this run.
    public static bool Played;
    static Notifier s_Instance;

    public SpriteAnimator Face;
    public Renderer HintRenderer;
    public Renderer BlinkRenderer;

    public static Notifier Instance
    {
        get { return s_Instance; }
    }

    void Awake()
    {
        s_Instance = this;
    }

    void Start()
    {
        if (!Played)
        {
            Played = true;
            StartCoroutine(Introduction());
        }
        else
            SoundManager.PlayMusic(0);
    }

    void OnApplicationPause(bool paused)
    {
        Debug.Log(PauseLog + paused);
        if (!paused)
            Played = false;
    }

    // Cuts the introduction short; the notifier then starts no music.
    public static void Interrupt()
    {
        SoundManager.StopVoice();
        if (s_Instance == null)
            return;
        s_Instance.StopAllCoroutines();
        s_Instance.ShowFace(0);
    }

    void ShowFace(int frame)
    {
        if (Face != null)
            Face.PlayAtFrame(MascotAnimator.MascotFaceStrip, frame, true);
    }

    void StillFace()
    {
        if (Face != null)
            Face.enabled = false;
        ShowFace(0);
    }

    static void SetShown(Renderer r, bool shown)
    {
        if (r != null)
            r.enabled = shown;
    }

    void StopAnimation()
    {
        if (animation != null)
            animation.Stop();
    }

    void PlayAnimation()
    {
        if (animation != null)
            animation.Play();
    }

    IEnumerator Introduction()
    {
        yield return new WaitForSeconds(2.0f);
        StopAnimation();
        ShowFace(0);
        SetShown(BlinkRenderer, false);
        if (Face != null)
            Face.Animate(NotifierTalkClip);
        SoundManager.PlayVoice(0);
        yield return new WaitForSeconds(5.6f);
        StillFace();
        PlayAnimation();
        yield return new WaitForSeconds(0.5f);
        StartCoroutine(Introduction2());
    }

    IEnumerator Introduction2()
    {
        StopAnimation();
        ShowFace(0);
        SetShown(BlinkRenderer, false);
        SetShown(HintRenderer, true);
        SoundManager.PlayVoice(2);
        yield return new WaitForSeconds(4.3f);
        SetShown(HintRenderer, false);
        ShowFace(3);
        yield return new WaitForSeconds(1.5f);
        if (Face != null)
            Face.Animate(MascotAnimator.MascotTalkClip);
        SoundManager.PlayVoice(1);
        yield return new WaitForSeconds(9.26f);
        StillFace();
        PlayAnimation();
        SoundManager.PlayMusic(0);
    }

    public IEnumerator Blink()
    {
        ShowFace(1);
        SetShown(BlinkRenderer, true);
        yield return new WaitForSeconds(0.5f);
        ShowFace(0);
        SetShown(BlinkRenderer, false);
    }
}
