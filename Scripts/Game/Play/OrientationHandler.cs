using QuarnEngine;

// Keeps the screen in landscape, turning it between landscape left and right
// as the device turns. One handler serves the run: it survives level loads,
// and any further one removes itself, so the level-load buttons that ensure
// a handler at every start never pile them up.
public class OrientationHandler : MonoBehaviour
{
    static OrientationHandler s_Instance;

    public DeviceOrientation lastOrientation;

    public static OrientationHandler Instance
    {
        get { return s_Instance; }
        set { s_Instance = value; }
    }

    public static void EnsureInstance()
    {
        if (s_Instance == null)
            ToolkitUtils.CreateObject<OrientationHandler>();
    }

    void Awake()
    {
        // Only the extra handler goes: its game object may carry other
        // components that the level needs.
        if (s_Instance != null && s_Instance != this)
        {
            Destroy(this);
            return;
        }
        s_Instance = this;
        iPhoneKeyboard.autorotateToPortrait = false;
        iPhoneKeyboard.autorotateToPortraitUpsideDown = false;
        iPhoneKeyboard.autorotateToLandscapeLeft = true;
        iPhoneKeyboard.autorotateToLandscapeRight = true;
        DontDestroyOnLoad(gameObject);
        Apply();
    }

    void Update()
    {
        if (Input.deviceOrientation != lastOrientation)
            Apply();
    }

    public void Apply()
    {
        Apply(Input.deviceOrientation);
    }

    // Portrait, flat or unknown leave the screen as it is.
    public void Apply(DeviceOrientation device)
    {
        lastOrientation = device;
        if (device == DeviceOrientation.LandscapeLeft && Screen.orientation != ScreenOrientation.LandscapeLeft)
            Screen.orientation = ScreenOrientation.LandscapeLeft;
        else if (device == DeviceOrientation.LandscapeRight && Screen.orientation != ScreenOrientation.LandscapeRight)
            Screen.orientation = ScreenOrientation.LandscapeRight;
    }
}
