using QuarnEngine;

// Shows the tutorial's instructions: a label, an optional animation and the
// panels below it that slide in and out.
public class AnimationTrigger : MonoBehaviour
{
    public static AnimationTrigger Instance;

    [System.NonSerialized] public Hideable[] panels = new Hideable[0];
    public TextLabel label;
    public new Animation animation;

    void Awake()
    {
        Instance = this;
        panels = gameObject.GetComponentsInHierarchy<Hideable>(true);
    }

    // The tutorial's listeners live as long as the level that shows it.
    void OnDestroy()
    {
        if (Instance == this)
        {
            Instance = null;
            TutorialFlow.End();
        }
    }

    public void Show(string text)
    {
        Show(text, null);
    }

    public void Show(string text, string animationName)
    {
        if (animation != null)
        {
            if (string.IsNullOrEmpty(animationName))
                animation.gameObject.SetActiveWithChildren(false);
            else
            {
                animation.gameObject.SetActiveWithChildren(true);
                animation.Play(animationName);
            }
        }
        for (int i = 0; i < panels.Length; i++)
            if (panels[i] != null)
                panels[i].Show();
        if (label != null)
            label.text = text;
    }

    // The lesson's animation goes with its instruction: a pointer left
    // playing would show a move nobody is asked for.
    public void Hide()
    {
        if (animation != null)
            animation.gameObject.SetActiveWithChildren(false);
        for (int i = 0; i < panels.Length; i++)
            if (panels[i] != null)
                panels[i].Hide();
    }
}
