using QuarnEngine;

// Runs when a fade reaches its end.
public delegate void FadeCallback();

// The one way screens change level: a full-screen white overlay fades in,
// the callback loads the next level and asks for a fade back to clear, and
// the fader, kept across the load, fades the new level in. A loading image
// and a progress bar may sit on the overlay and fade with it.
public class ScreenFader : MonoBehaviour
{
    public const string LoadingImagePath = Literals.LoadingImagePath;
    public const string ProgressBarLeftPath = Literals.ProgressBarLeftPath;
    public const string ProgressBarFillPath = Literals.ProgressBarFillPath;
    public const string ProgressBarRightPath = Literals.ProgressBarRightPath;
    public const string MissingBarPieceError = "ScreenFader: a progress bar image is missing, so the bar is not drawn: ";
    // Updates a request waits before the opacity moves.
    public const int StartDelayFrames = 3;
    // Opacity per second of game time: a whole fade takes a third of a second.
    public const float FadeRate = 3.0f;
    // At or below this opacity nothing is drawn.
    public const float DrawThreshold = 0.001f;
    // The bar is this many pixels long when full; its left end sits half of it left of the centre.
    public const int BarLength = 300;

    static ScreenFader s_Instance;

    public Texture2D overlayTexture;
    public Texture2D loadingImage;
    public Texture2D barLeftCap;
    public Texture2D barFill;
    public Texture2D barRightCap;
    [System.NonSerialized] public FadeCallback fadeCallback;
    public float holdTime;
    public bool showLoadingImage;
    public float alpha;
    public float fadeDirection;
    public float progress;
    public int startDelayFrames;
    [System.NonSerialized] bool m_SetUp;
    [System.NonSerialized] bool m_OverlayMade;
    [System.NonSerialized] bool m_LoadingImageLoaded;
    [System.NonSerialized] bool m_BarErrorLogged;

    // The fader of the loaded scenes, found again when the cached one was
    // destroyed; null when no scene holds one.
    public static ScreenFader Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = ToolkitUtils.FindObjectOfType<ScreenFader>();
            return s_Instance;
        }
    }

    void Awake()
    {
        SetUp();
    }

    // Runs once, before the first GUI pass and before any request is drawn.
    public void SetUp()
    {
        if (m_SetUp)
            return;
        m_SetUp = true;
        useGUILayout = false;
    }

    // The white overlay, made by the first draw that shows it rather than
    // with the fader: the first level starts clear, so its first frame draws
    // nothing, and the first use of each texture call costs the runtime more
    // than the texture itself.
    public Texture2D OverlayTexture()
    {
        if (!m_OverlayMade)
        {
            m_OverlayMade = true;
            overlayTexture = new Texture2D(1, 1);
            overlayTexture.SetPixel(0, 0, Color.white);
            overlayTexture.Apply();
        }
        return overlayTexture;
    }

    static Texture2D LoadTexture(string path)
    {
        return Resources.Load(path, typeof(Texture2D)) as Texture2D;
    }

    // The image shown while a level loads, loaded the first time a fade asks
    // for it rather than with the fader: the first level's first frame has
    // no use for it.
    public Texture2D LoadingImage()
    {
        if (!m_LoadingImageLoaded)
        {
            m_LoadingImageLoaded = true;
            loadingImage = LoadTexture(LoadingImagePath);
        }
        return loadingImage;
    }

    public void FadeOut(FadeCallback callback)
    {
        Request(1.0f, callback);
    }

    public void FadeIn(FadeCallback callback)
    {
        Request(-1.0f, callback);
    }

    public void FadeOut(FadeCallback callback, bool persist, bool showLoading)
    {
        showLoadingImage = showLoading;
        if (showLoading)
            LoadingImage();
        if (persist)
            DontDestroyOnLoad(gameObject);
        FadeOut(callback);
    }

    // The second half of every level change: the fade-out's callback loads
    // the next level and the surviving fader fades it in.
    public static void LoadAndFadeIn(string level)
    {
        Application.LoadLevel(level);
        ScreenFader fader = Instance;
        if (fader != null)
            fader.FadeIn(null);
    }

    public void FadeOut(FadeCallback callback, bool persist)
    {
        FadeOut(callback, persist, true);
    }

    void Request(float direction, FadeCallback callback)
    {
        holdTime = 0.0f;
        startDelayFrames = StartDelayFrames;
        fadeDirection = direction;
        fadeCallback = callback;
        enabled = true;
    }

    void Update()
    {
        // Clear with nothing asked of it, the fader rests until the next
        // request enables it: its GUI pass would draw nothing, yet cost every
        // frame of play a managed event.
        if (IsIdleAndClear())
        {
            enabled = false;
            return;
        }
        Step(Time.deltaTime);
    }

    bool IsIdleAndClear()
    {
        return startDelayFrames <= 0 && holdTime <= 0.0f && fadeDirection == 0.0f && alpha <= 0.0f;
    }

    // One update of dt seconds. A request whose opacity already sits at its
    // target completes on its first stepping update, so a fade to opaque
    // asked for at full opacity still calls back (and the screen does not
    // stay covered waiting for it).
    public void Step(float dt)
    {
        if (startDelayFrames > 0)
        {
            startDelayFrames--;
            return;
        }
        if (holdTime > 0.0f)
        {
            holdTime -= dt;
            return;
        }
        if (fadeDirection > 0.0f)
        {
            if (alpha < 1.0f)
                alpha += fadeDirection * dt * FadeRate;
            if (alpha >= 1.0f)
            {
                alpha = 1.0f;
                fadeDirection = 0.0f;
                if (fadeCallback != null)
                    fadeCallback();
            }
        }
        else if (fadeDirection < 0.0f)
        {
            if (alpha > 0.0f)
                alpha += fadeDirection * dt * FadeRate;
            if (alpha <= 0.0f)
            {
                alpha = 0.0f;
                fadeDirection = 0.0f;
                // Disabled before the callback: a fade the callback asks for
                // re-enables the fader and must stay enabled.
                enabled = false;
                if (fadeCallback != null)
                    fadeCallback();
            }
        }
    }

    public bool Visible
    {
        get { return alpha > DrawThreshold; }
    }

    // Where the loading image goes on a screen of that size.
    public static Rect LoadingImageRect(int screenWidth, int screenHeight, int imageWidth, int imageHeight)
    {
        return new Rect(Mathf.Floor(screenWidth / 2.0f - imageWidth / 2.0f), Mathf.Floor(screenHeight / 2.0f - imageHeight / 2.0f),
                        imageWidth, imageHeight);
    }

    // The bar's fill at that progress: the caps sit against its two ends.
    public static Rect BarFillRect(int screenWidth, int screenHeight, int fillHeight, float progress)
    {
        float x0 = screenWidth / 2 - BarLength / 2;
        float y0 = screenHeight / 2 - fillHeight / 2;
        return new Rect(x0, y0, BarLength * progress, fillHeight);
    }

    void OnGUI()
    {
        if (!Visible)
            return;
        int width = Screen.width;
        int height = Screen.height;
        GUI.color = new Color(1.0f, 1.0f, 1.0f, alpha);
        GUI.DrawTexture(new Rect(0, 0, width, height), OverlayTexture(), ImageScaleMode.Stretch, true);
        Texture2D image = showLoadingImage ? LoadingImage() : null;
        if (image != null)
            GUI.DrawTexture(LoadingImageRect(width, height, image.width, image.height), image);
        if (progress > DrawThreshold && LoadBar())
        {
            Rect fill = BarFillRect(width, height, barFill.height, progress);
            GUI.DrawTexture(new Rect(fill.x - barLeftCap.width, fill.y, barLeftCap.width, barLeftCap.height), barLeftCap);
            GUI.DrawTexture(fill, barFill);
            GUI.DrawTexture(new Rect(fill.x + fill.width, fill.y, barRightCap.width, barRightCap.height), barRightCap);
        }
    }

    // Loads the bar pieces still missing; false (and one error for the
    // fader's life) while any of them cannot be found.
    public bool LoadBar()
    {
        if (barLeftCap == null)
            barLeftCap = LoadTexture(ProgressBarLeftPath);
        if (barFill == null)
            barFill = LoadTexture(ProgressBarFillPath);
        if (barRightCap == null)
            barRightCap = LoadTexture(ProgressBarRightPath);
        if (barLeftCap != null && barFill != null && barRightCap != null)
            return true;
        if (!m_BarErrorLogged)
        {
            m_BarErrorLogged = true;
            string missing = barLeftCap == null ? ProgressBarLeftPath : barFill == null ? ProgressBarFillPath : ProgressBarRightPath;
            Debug.LogError(MissingBarPieceError + missing);
        }
        return false;
    }
}
