using QuarnEngine;

// Fills the grid builder beside it at start from rows of text, top row
// first ('.' empty, '1' to '9' a cell kind), reseeds it and rebuilds its
// colliders, for a scene whose data does not carry a built grid.
public class GridShowcase : MonoBehaviour
{
    public string[] rows = new string[0];
    public int seed = 1;

    void Start()
    {
        GridSceneBuilder grid = GetComponent<GridSceneBuilder>();
        if (grid == null || rows == null || rows.Length == 0)
            return;
        int width = 0;
        foreach (string row in rows)
            width = Mathf.Max(width, row != null ? row.Length : 0);
        grid.Init(grid.tileSet, width, rows.Length);
        for (int y = 0; y < rows.Length; y++)
        {
            string row = rows[y] ?? "";
            for (int x = 0; x < row.Length; x++)
            {
                if (row[x] >= '1' && row[x] <= '9')
                    grid.SetKind(x, y, row[x] - '0');
            }
        }
        grid.Reseed(seed);
        grid.RebuildColliders();
    }
}
