using System.Collections;
using QuarnEngine;

// A flat width × height rectangle whose texture is downloaded from url
// (http or https).
public class ProceduralMesh : MonoBehaviour
{
    public const string LoadFailedPrefix = "Cannot load mesh from ";
    public const string LoadFailedInfix = ": error ";

    public string url;
    public Mesh mesh;
    public Vector3[] vertices = new Vector3[4];
    public float width = 50;
    public float height = 50;

    // Waits across frames for the download; nothing is built without a url.
    IEnumerator Start()
    {
        if (string.IsNullOrEmpty(url))
            yield break;
        BuildMesh();
        WWW download = new WWW(url);
        yield return download;
        if (string.IsNullOrEmpty(download.error))
        {
            Renderer target = renderer as Renderer;
            if (target != null)
                target.material.texture = download.texture;
            SetVertices();
            mesh.vertices = vertices;
            mesh.RecalculateBounds();
        }
        else
        {
            Debug.LogWarning(LoadFailedPrefix + url + LoadFailedInfix + download.error);
        }
    }

    void SetVertices()
    {
        vertices[0] = new Vector3(0, 0, 0);
        vertices[1] = new Vector3(0, height, 0);
        vertices[2] = new Vector3(width, height, 0);
        vertices[3] = new Vector3(width, 0, 0);
    }

    public void BuildMesh()
    {
        SetVertices();
        mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) };
        mesh.normals = new Vector3[] { Vector3.back, Vector3.back, Vector3.back, Vector3.back };
        mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        MeshFilter filter = GetComponent<MeshFilter>();
        if (filter != null)
            filter.sharedMesh = mesh;
    }

    // Editor drawing only.
    void OnDrawGizmos()
    {
        Gizmos.color = new Color(1, 0, 0, 1);
        Transform t = transform;
        Gizmos.DrawLine(t.TransformPoint(new Vector3(0, 0, 0)), t.TransformPoint(new Vector3(0, height, 0)));
        Gizmos.DrawLine(t.TransformPoint(new Vector3(0, height, 0)), t.TransformPoint(new Vector3(width, height, 0)));
        Gizmos.DrawLine(t.TransformPoint(new Vector3(0, 0, 0)), t.TransformPoint(new Vector3(width, 0, 0)));
        Gizmos.DrawLine(t.TransformPoint(new Vector3(width, 0, 0)), t.TransformPoint(new Vector3(width, height, 0)));
    }
}
