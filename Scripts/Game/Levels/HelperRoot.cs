using QuarnEngine;

// Marks the one hidden game object of a scene under which the builders keep
// the roots of what they generate.
public class HelperRoot : MonoBehaviour
{
    public const string HelperRootName = Literals.HelperRootName;

    // Makes child a child of the scene's hidden root, made on first use.
    public static void Attach(Transform child)
    {
        HelperRoot root = (HelperRoot)Object.FindObjectOfType(typeof(HelperRoot));
        if (root == null)
            root = new GameObject(HelperRootName).AddComponent<HelperRoot>();
        root.gameObject.hideFlags = HideFlags.HideInHierarchy;
        if (child != null)
            child.parent = root.transform;
    }
}
