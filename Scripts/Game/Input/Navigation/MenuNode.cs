using QuarnEngine;

// A place the menu cursor can stand, with a neighbour per direction (0 up,
// 1 down, 2 left, 3 right) and alternates that win when active.
public class MenuNode : MonoBehaviour
{
    public GameObject[] Links = new GameObject[4];
    public GameObject[] AlternateLinks = new GameObject[4];
    public Vector2 CursorOffset;

    public GameObject GetLink(int direction)
    {
        return Pick(Links, direction);
    }

    public GameObject GetAlternateLink(int direction)
    {
        return Pick(AlternateLinks, direction);
    }

    static GameObject Pick(GameObject[] links, int direction)
    {
        if (links == null || direction < 0 || direction > 3 || direction >= links.Length)
            return null;
        return links[direction];
    }

    public Vector2 Center
    {
        get
        {
            Vector3 p = transform.position;
            return new Vector2(p.x, p.y) + CursorOffset;
        }
    }
}
