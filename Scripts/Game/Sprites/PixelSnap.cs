using QuarnEngine;

// Keeps its object on whole pixels at a blend of two other transforms'
// positions; the sprite camera above it asks it to snap after each set-up.
public class PixelSnap : MonoBehaviour
{
    public Transform first;
    public Transform second;
    // Weight of second: 0 at first, 1 at second.
    public float blend = 0.5f;
    public bool snapX = true;
    public bool snapY = true;

    public void ApplySnap()
    {
        if (first == null || second == null)
            return;
        transform.hideFlags = HideFlags.DontSave;
        Vector3 target = first.position * (1 - blend) + second.position * blend;
        Vector3 position = transform.position;
        if (snapX)
            position.x = ToolkitUtils.Snap(target.x, 1);
        if (snapY)
            position.y = ToolkitUtils.Snap(target.y, 1);
        transform.position = position;
        transform.hideFlags = 0;
    }
}
