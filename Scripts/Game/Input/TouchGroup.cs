using QuarnEngine;

// A part of the interface whose input buttons and areas (its game object's
// and those below it) take touches only while it lets them: a panel that
// slides out of sight lets none through on its way, so a tap on a button
// that is leaving acts on nothing. Main thread, asked during the input
// controller's poll.
public abstract class TouchGroup : MonoBehaviour
{
    public abstract bool TakesTouches { get; }

    // Whether every group at the object or above it takes touches.
    public static bool Admits(Transform transform)
    {
        for (Transform at = transform; at != null; at = at.parent)
        {
            TouchGroup group = at.GetComponent<TouchGroup>();
            if (group != null && !group.TakesTouches)
                return false;
        }
        return true;
    }
}
