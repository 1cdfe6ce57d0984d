using QuarnEngine;

// A scene button's target that loads a level at once, without a fade.
public class LevelLoadButton : MonoBehaviour
{
    // Shared by both level-load buttons; scene data names the same level.
    public const string ButtonLevelName = Literals.ButtonLevelName;

    void Start()
    {
        OrientationHandler.EnsureInstance();
    }

    public static void LoadLevel()
    {
        Application.LoadLevel(ButtonLevelName);
    }
}
