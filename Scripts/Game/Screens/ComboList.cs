using System.Collections.Generic;
using QuarnEngine;

// The combination gallery's list: one entry per ball combination in the
// scrolling container on the same object, picked as a radio group; the
// picked combination is demonstrated by the game session.
public class ComboList : MonoBehaviour
{
    public const string ComboHintObjectName = Literals.ComboHintObjectName;
    public const string ComboEntryTemplateName = Literals.ComboEntryTemplateName;
    public const string ComboPointsChildName = Literals.ComboPointsChildName;
    public const string ComboPointsSuffix = Literals.ComboPointsSuffix;
    public const string LabelChildName = Literals.LabelChildName;
    public const string TintColorProperty = Literals.TintColorProperty;
    public const string MenuLevelName = MenuScreen.MenuLevelName;

    [System.NonSerialized] public Material normalMaterial;
    [System.NonSerialized] public Material selectedMaterial;
    [System.NonSerialized] public GameObject hintObject;
    [System.NonSerialized] public List<InputButton> entryButtons = new List<InputButton>();
    public Color normalColor = new Color(1, 1, 1, 1);
    public Color selectedColor = new Color(1, 1, 1, 1);

    public List<InputButton> EntryButtons
    {
        get { return entryButtons; }
    }

    void Start()
    {
        EventDispatcher.Instance.AddListener(GameEvents.ComboInfoRequested, FillList);
        hintObject = GameObject.Find(ComboHintObjectName);
    }

    public void FillList(string eventName, object data)
    {
        ScrollingContainer container = GetComponent<ScrollingContainer>();
        if (container != null)
            container.DragStarted += OnDragStarted;
        GameSession session = GameSession.Instance;
        Transform template = transform.Find(ComboEntryTemplateName);
        if (session == null || template == null || container == null)
        {
            Debug.LogWarning("ComboList: the list needs a game session, a scrolling container and its entry template '" + ComboEntryTemplateName + "'");
            return;
        }
        foreach (BallCombo combo in session.Combos)
        {
            Transform entry = container.AddItem(template, combo.Name);
            SetText(entry.Find(ComboPointsChildName), combo.Points.ToString(System.Globalization.CultureInfo.InvariantCulture) + ComboPointsSuffix);
            Transform label = entry.Find(LabelChildName);
            SetText(label, combo.Name);
            Renderer labelRenderer = label != null ? label.GetComponent<Renderer>() : null;
            if (labelRenderer != null)
            {
                if (normalMaterial == null && labelRenderer.sharedMaterial != null)
                {
                    normalMaterial = new Material(labelRenderer.sharedMaterial);
                    normalMaterial.SetColor(TintColorProperty, normalColor);
                    selectedMaterial = new Material(labelRenderer.sharedMaterial);
                    selectedMaterial.SetColor(TintColorProperty, selectedColor);
                }
                labelRenderer.sharedMaterial = normalMaterial;
            }
            InputButton button = entry.GetComponent<InputButton>();
            if (button == null)
                continue;
            button.enabled = true;
            button.UserData = combo;
            button.SetCallback(OnEntryClicked);
            entryButtons.Add(button);
        }
        Destroy(template.gameObject);
    }

    static void SetText(Transform child, string text)
    {
        TextMesh mesh = child != null ? child.GetComponent<TextMesh>() : null;
        if (mesh != null)
            mesh.text = text;
    }

    public void OnEntryClicked()
    {
        InputButton clicked = InputButton.LastFired;
        if (clicked == null)
            return;
        if (hintObject != null)
            hintObject.SetActiveWithChildren(false);
        if (!clicked.GetState())
        {
            // The selected entry was toggled: one entry always stays selected.
            clicked.SetState(true);
            return;
        }
        BallCombo combo = clicked.UserData as BallCombo;
        if (GameSession.Instance != null && combo != null)
            GameSession.Instance.PlayComboDemo(combo);
        foreach (InputButton button in entryButtons)
        {
            if (button != clicked)
                button.SetState(false);
            Transform label = button.transform.Find(LabelChildName);
            Renderer labelRenderer = label != null ? label.GetComponent<Renderer>() : null;
            if (labelRenderer != null)
                labelRenderer.sharedMaterial = button.GetState() ? selectedMaterial : normalMaterial;
        }
    }

    public void OnDragStarted(ScrollingContainer container)
    {
        foreach (InputButton button in entryButtons)
            button.CancelPress();
    }

    public void OnPlay()
    {
        SoundManager.StopVoice();
        ScreenFader fader = ScreenFader.Instance;
        if (fader != null)
            fader.FadeOut(LoadMenu, true, true);
    }

    static void LoadMenu()
    {
        ScreenFader.LoadAndFadeIn(MenuLevelName);
    }
}
