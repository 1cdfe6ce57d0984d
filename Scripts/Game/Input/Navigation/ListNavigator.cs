using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// The arrow keys on the combination list: up and down select the previous
// or next entry and keep it in view until the player drags the list. The
// first arrow selects the current entry without moving.
public class ListNavigator : MonoBehaviour
{
    public ComboList List;
    public ScrollingContainer Scroller;
    public InputButton BackButton;
    [System.NonSerialized] public int Selected;
    public float TopLimit = 378.0f;
    public float BottomLimit = 39.0f;
    [System.NonSerialized] public bool HasSelection;
    [System.NonSerialized] public bool AwaitingFirstKey;
    [System.NonSerialized] public bool KeyboardMoved;

    IEnumerator Start()
    {
        while (List == null || List.EntryButtons.Count == 0)
            yield return null;
        AwaitingFirstKey = true;
        if (Scroller != null)
            Scroller.DragStarted += OnDragStarted;
    }

    void OnDestroy()
    {
        if (Scroller != null)
            Scroller.DragStarted -= OnDragStarted;
    }

    public void OnDragStarted(ScrollingContainer container)
    {
        KeyboardMoved = false;
    }

    void Update()
    {
        if (List == null)
            return;
        List<InputButton> buttons = List.EntryButtons;
        for (int i = 0; i < buttons.Count; i++)
        {
            if (buttons[i] != null && buttons[i].GetState())
            {
                Selected = i;
                HasSelection = true;
            }
        }
        if (HasSelection)
        {
            if (KeyInput.GetKeyDown(KeyCode.UpArrow) && Selected - 1 >= 0)
                Step(buttons, -1);
            if (KeyInput.GetKeyDown(KeyCode.DownArrow) && Selected + 1 < buttons.Count)
                Step(buttons, 1);
            if (KeyboardMoved && Scroller != null && Selected < buttons.Count)
            {
                float y = buttons[Selected].transform.position.y;
                if (y < BottomLimit)
                    Scroller.scrollPosition += BottomLimit - y;
                else if (y > TopLimit)
                    Scroller.scrollPosition += TopLimit - y;
            }
        }
        if (KeyInput.GetKeyDown(KeyCode.Escape) && BackButton != null)
            BackButton.Fire();
        if (AwaitingFirstKey && (KeyInput.GetKeyDown(KeyCode.UpArrow) || KeyInput.GetKeyDown(KeyCode.DownArrow)))
        {
            KeyboardMoved = true;
            if (Selected >= 0 && Selected < buttons.Count)
            {
                buttons[Selected].SetState(true);
                buttons[Selected].Fire();
            }
            HasSelection = true;
            AwaitingFirstKey = false;
        }
    }

    void Step(List<InputButton> buttons, int delta)
    {
        KeyboardMoved = true;
        Selected += delta;
        buttons[Selected].SetState(true);
        buttons[Selected].Fire();
    }
}
