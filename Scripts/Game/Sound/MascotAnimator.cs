using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// The mascot in play: reacts to the game events with its skeletal layers,
// a talking mouth and an expression (two sprite animators) and a flash,
// and moves its mouth exactly as long as the sound manager's comment lasts.
public class MascotAnimator : MonoBehaviour
{
    public const string MascotFaceStrip = Literals.MascotFaceStrip;
    public const string MascotTalkClip = Literals.MascotTalkClip;
    public const string MascotCheerClip = Literals.MascotCheerClip;
    public const string MascotIdleAnim = Literals.MascotIdleAnim;
    public const string MascotBounceAnim = Literals.MascotBounceAnim;
    public const string MascotLostAnim = Literals.MascotLostAnim;
    public const string GameOverLog = "Mascot: game over";
    public const string LostLog = "Mascot: a ball was lost";
    public const string CommentLengthLog = "Mascot: the comment lasts ";
    public const float FlashSeconds = 0.25f;
    public const float LostDelay = 0.5f;
    public const int GameOverCommentScore = 200;
    public const float GameOverCommentDelay = 1.0f;

    public const string FaceKey1 = Literals.FaceKey1;
    public const string FaceKey2 = Literals.FaceKey2;
    public const string FaceKey3 = Literals.FaceKey3;
    public const string FaceKey4 = Literals.FaceKey4;
    public const string FaceKey5 = Literals.FaceKey5;
    public const string FaceKey6 = Literals.FaceKey6;
    public const string FaceKey7 = Literals.FaceKey7;
    public const string FaceKey8 = Literals.FaceKey8;
    public const string FaceKey9 = Literals.FaceKey9;
    public const string FaceKey10 = Literals.FaceKey10;
    public const string FaceKey11 = Literals.FaceKey11;
    public const string FaceKey12 = Literals.FaceKey12;
    public const string FaceKey13 = Literals.FaceKey13;
    public const string FaceKey14 = Literals.FaceKey14;
    public const string FaceKey15 = Literals.FaceKey15;

    static readonly string[] kEvents =
    {
        GameEvents.BallSpawned, GameEvents.BallBounced, GameEvents.BallMissed, GameEvents.BallLost,
        GameEvents.BallPushed, GameEvents.BallFalling, GameEvents.FirstBallJoined, GameEvents.SecondBallJoined,
        GameEvents.ComboScored, GameEvents.SessionReset, GameEvents.GameOver, GameEvents.TutorialCompleted,
        GameEvents.TutorialStarted, GameEvents.TutorialJoinPrompt,
    };

    static Dictionary<string, int> s_ExpressionFrames;
    static Dictionary<string, int> s_TalkFrames;

    public Renderer FlashRenderer;
    public SpriteAnimator TalkSprite;
    public SpriteAnimator ExpressionSprite;
    public int BounceCount = -1;

    static void BuildTables()
    {
        if (s_ExpressionFrames != null)
            return;
        s_ExpressionFrames = new Dictionary<string, int>
        {
            { FaceKey1, 0 }, { FaceKey2, 1 }, { FaceKey3, 2 }, { FaceKey4, 2 }, { FaceKey5, 3 }, { FaceKey6, 3 },
            { FaceKey7, 4 }, { MascotLostAnim, 5 }, { FaceKey8, 6 }, { FaceKey9, 7 }, { FaceKey10, 7 },
            { FaceKey11, 8 }, { FaceKey12, 8 },
        };
        s_TalkFrames = new Dictionary<string, int>
        {
            { FaceKey1, 2 }, { FaceKey2, 3 }, { MascotLostAnim, 5 }, { FaceKey8, 6 }, { FaceKey9, 7 },
            { FaceKey13, 0 }, { FaceKey14, 1 }, { FaceKey15, 4 },
        };
    }

    void Start()
    {
        BuildTables();
        EventDispatcher bus = EventDispatcher.Instance;
        for (int i = 0; i < kEvents.Length; i++)
            bus.AddListener(kEvents[i], OnGameEvent);
        Animation anim = animation;
        if (anim != null)
        {
            SetLayer(anim, MascotIdleAnim, 0);
            SetLayer(anim, MascotBounceAnim, 2);
            SetLayer(anim, MascotLostAnim, 3);
            anim.Play(MascotIdleAnim);
        }
    }

    static void SetLayer(Animation anim, string state, int layer)
    {
        AnimationState s = anim[state];
        if (s != null)
            s.layer = layer;
    }

    // Called by the mascot's clips through their events.
    public void ShowExpression(string key)
    {
        BuildTables();
        int frame;
        if (key != null && s_ExpressionFrames.TryGetValue(key, out frame))
            ShowFace(ExpressionSprite, frame);
    }

    public void ShowTalkFace(string key)
    {
        BuildTables();
        int frame;
        if (key != null && s_TalkFrames.TryGetValue(key, out frame))
            ShowFace(TalkSprite, frame);
    }

    static void ShowFace(SpriteAnimator sprite, int frame)
    {
        if (sprite != null)
            sprite.PlayAtFrame(MascotFaceStrip, frame, true);
    }

    static void Stop(SpriteAnimator sprite)
    {
        if (sprite != null)
            sprite.enabled = false;
    }

    static void Animate(SpriteAnimator sprite, string clip)
    {
        if (sprite != null)
            sprite.Animate(clip);
    }

    public void OnGameEvent(string eventName, object data)
    {
        bool locked = SoundManager.VoiceLock;
        switch (eventName)
        {
            case GameEvents.TutorialStarted:
            case GameEvents.TutorialJoinPrompt:
            case GameEvents.TutorialCompleted:
                if (locked)
                    return;
                Animate(TalkSprite, MascotTalkClip);
                StartCoroutine(TalkWhileVoice());
                break;
            case GameEvents.ComboScored:
                if (locked)
                    return;
                Stop(TalkSprite);
                Stop(ExpressionSprite);
                BounceCount = -1;
                Animate(TalkSprite, MascotTalkClip);
                StartCoroutine(TalkWhileVoice());
                break;
            case GameEvents.BallBounced:
                if (locked)
                    return;
                Stop(ExpressionSprite);
                StartCoroutine(BounceFlash());
                if (BounceCount < 0 || BounceCount > 3)
                    BounceCount = 0;
                BounceCount++;
                ShowFace(ExpressionSprite, BounceCount);
                Animate(TalkSprite, MascotCheerClip);
                break;
            case GameEvents.BallLost:
                BounceCount = -1;
                Stop(ExpressionSprite);
                ShowFace(ExpressionSprite, 5);
                Stop(TalkSprite);
                ShowFace(TalkSprite, Random.Range(5, 7));
                StartCoroutine(LostReaction(LostDelay));
                break;
            case GameEvents.GameOver:
                Debug.Log(GameOverLog);
                StopAllCoroutines();
                StartCoroutine(GameOverReaction(data is int ? (int)data : 0));
                break;
            case GameEvents.SessionReset:
                // Every reaction under way was to the last game: a talk
                // still to come would move the mouth for a comment that is
                // no longer said, and a flash cut short is put out here.
                StopAllCoroutines();
                if (FlashRenderer != null)
                    FlashRenderer.enabled = false;
                BounceCount = -1;
                Stop(TalkSprite);
                Stop(ExpressionSprite);
                ShowFace(TalkSprite, 0);
                ShowExpression(FaceKey1);
                break;
        }
    }

    void StillMouth()
    {
        Stop(TalkSprite);
        ShowFace(TalkSprite, 0);
    }

    IEnumerator TalkWhileVoice()
    {
        // The sound manager chooses the comment in the same frame's events;
        // one fixed step later its length is known.
        yield return new WaitForFixedUpdate();
        yield return new WaitForSeconds(SoundManager.VoiceClipLength);
        StillMouth();
    }

    IEnumerator BounceFlash()
    {
        Animation anim = animation;
        if (anim != null)
            anim.CrossFade(MascotBounceAnim, FlashSeconds);
        if (FlashRenderer != null)
            FlashRenderer.enabled = true;
        yield return new WaitForSeconds(FlashSeconds);
        if (FlashRenderer != null)
            FlashRenderer.enabled = false;
    }

    IEnumerator LostReaction(float delay)
    {
        yield return new WaitForSeconds(delay);
        ShowFace(TalkSprite, 0);
        if (GameSession.IsGameOver)
            yield break;
        Debug.Log(LostLog);
        Animate(TalkSprite, MascotTalkClip);
        float length = SoundManager.VoiceClipLength;
        Debug.Log(CommentLengthLog + length);
        yield return new WaitForSeconds(length);
        StillMouth();
    }

    IEnumerator GameOverReaction(int score)
    {
        if (score < GameOverCommentScore)
            yield break;
        Stop(TalkSprite);
        yield return new WaitForSeconds(GameOverCommentDelay);
        Animate(TalkSprite, MascotTalkClip);
        yield return new WaitForSeconds(SoundManager.VoiceClipLength);
        StillMouth();
    }
}
