using System.Globalization;
using QuarnEngine;

// Labels the current touch positions on screen, for testing on the device.
// A touch that ends leaves its label where it was last.
public class TouchDebugOverlay : MonoBehaviour
{
    public const int Slots = 10;
    const float kLabelSize = 40.0f;
    const float kLabelOffset = 20.0f;

    [System.NonSerialized] public Vector2[] touchPositions = new Vector2[Slots];
    static readonly string[] s_SlotTexts = MakeSlotTexts();

    static string[] MakeSlotTexts()
    {
        string[] texts = new string[Slots];
        for (int i = 0; i < Slots; i++)
            texts[i] = i.ToString(CultureInfo.InvariantCulture);
        return texts;
    }

    void Start()
    {
        useGUILayout = false;
    }

    void Update()
    {
        int count = Mathf.Min(Input.touchCount, Slots);
        for (int i = 0; i < count; i++)
            touchPositions[i] = Input.GetTouch(i).position;
    }

    // Screen y counts upwards, GUI y downwards.
    public static Rect LabelRect(Vector2 position, float screenHeight)
    {
        return new Rect(position.x - kLabelOffset, screenHeight - position.y - kLabelOffset, kLabelSize, kLabelSize);
    }

    void OnGUI()
    {
        float height = Screen.height;
        for (int i = 0; i < Slots; i++)
            GUI.Label(LabelRect(touchPositions[i], height), s_SlotTexts[i]);
    }
}
