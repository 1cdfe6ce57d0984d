using System.Collections;
using QuarnEngine;

// The opening sequence: two images fade in and out one after the other. The
// scene's timeline drives it through SetState, SetStateAfter, Pulse and
// Skip; any key or touch skips to the menu.
public class IntroSplash : MonoBehaviour
{
    public const string MenuLevelName = MenuScreen.MenuLevelName;
    public const string SpriteShaderName = Literals.SpriteShaderName;
    public const string IntroMaterialName = Literals.IntroMaterialName;
    public const string MainColorProperty = Literals.MainColorProperty;
    public const float PulseSeconds = 1.0f;

    public Transform tweenTarget;
    public SpriteAnimator firstImage;
    public SpriteAnimator secondImage;
    [System.NonSerialized] public float alpha;
    [System.NonSerialized] public int state = -1;

    static FadeCallback s_LeaveCallback;

    void Start()
    {
        if (firstImage == null || secondImage == null)
        {
            Debug.LogWarning("IntroSplash: both images must be set");
            return;
        }
        SpriteSet set = SpriteAnimator.FindSpriteSet(firstImage);
        Material material = set != null ? new Material(set.GetMaterial()) : null;
        if (material != null)
        {
            material.shader = Shader.Find(SpriteShaderName);
            material.name = IntroMaterialName;
            Renderer(firstImage).sharedMaterial = material;
            Renderer(secondImage).sharedMaterial = material;
        }
        Color c = Renderer(firstImage).material.GetColor(MainColorProperty);
        c.a = 0.0f;
        Renderer(firstImage).material.SetColor(MainColorProperty, c);
        Renderer(secondImage).material.SetColor(MainColorProperty, c);
    }

    static Renderer Renderer(Component image)
    {
        return image.GetComponent<Renderer>();
    }

    void Update()
    {
        if (Input.anyKey)
            Skip();
        SpriteAnimator image = null;
        float dt = Time.deltaTime;
        switch (state)
        {
            case 1:
                if (alpha < 1.0f)
                    alpha += dt * 0.5f;
                image = firstImage;
                break;
            case 2:
                if (alpha > 0.0f)
                    alpha -= dt;
                image = firstImage;
                break;
            case 3:
                if (alpha < 1.0f)
                    alpha += dt;
                image = secondImage;
                break;
            case 4:
                if (alpha > 0.0f)
                    alpha -= dt;
                image = secondImage;
                break;
        }
        if (image == null)
            return;
        // Not clamped: the last step may pass 0 or 1 by up to one frame.
        Material material = Renderer(image).material;
        Color c = material.GetColor(MainColorProperty);
        c.a = alpha;
        material.SetColor(MainColorProperty, c);
    }

    public void SetState(int value)
    {
        state = value;
    }

    // The timeline's form: an animation event carries one argument to a
    // handler of one parameter, so the event's whole number is the state and
    // its float the delay. Declared before the other form: the event
    // dispatch calls the first method of a name.
    public IEnumerator SetStateAfter(AnimationEvent timelineEvent)
    {
        return SetStateAfter(timelineEvent.intParameter, timelineEvent.floatParameter);
    }

    public IEnumerator SetStateAfter(int newState, float delay)
    {
        enabled = false;
        yield return new WaitForSeconds(delay);
        state = newState;
        enabled = true;
    }

    public void Pulse(float amount)
    {
        if (tweenTarget != null)
            TweenEngine.TweenByVector(tweenTarget.gameObject, new Vector3(amount, amount, 0.0f), PulseSeconds);
    }

    public void Skip()
    {
        enabled = false;
        ScreenFader fader = ScreenFader.Instance;
        if (fader == null)
            return;
        if (s_LeaveCallback == null)
            s_LeaveCallback = LoadMenu;
        fader.FadeOut(s_LeaveCallback, true, true);
    }

    static void LoadMenu()
    {
        ComboLevel.TutorialRequested = false;
        ScreenFader.LoadAndFadeIn(MenuLevelName);
    }
}
