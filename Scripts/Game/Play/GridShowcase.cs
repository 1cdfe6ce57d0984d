using QuarnEngine;

// Fills the grid builder beside it at start from rows of text, top row
// first ('.' empty, '1' to '9' a cell kind), reseeds it and rebuilds its
// colliders, for a scene whose data does not carry a built grid. The grid
// is built from the origin and then follows the builder, so its lower-left
// corner lies at the builder's position; a layer sorter above it sorts again
// once the grid has its decoration.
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
        int[] kinds = new int[width * rows.Length];
        int[] values = new int[kinds.Length];
        for (int y = 0; y < rows.Length; y++)
        {
            string row = rows[y] ?? "";
            for (int x = 0; x < width; x++)
            {
                values[x + y * width] = -1;
                if (x < row.Length && row[x] >= '1' && row[x] <= '9')
                    kinds[x + y * width] = row[x] - '0';
            }
        }
        grid.BuildFromMap(width, rows.Length, kinds, values, seed, false);
        LayerDepthSorter sorter = transform.parent != null ? transform.parent.GetComponent<LayerDepthSorter>() : null;
        if (sorter != null)
            sorter.DepthSort(true);
    }
}
