using System;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;

// The direction ShiftRegion moves a region: up is towards row 0.
public enum ShiftDirection
{
    MoveLeft = 0,
    MoveUp = 1,
    MoveRight = 2,
    MoveDown = 3,
}

// Whole-grid edits for level-editing code: rows and columns, region moves,
// the objects placed on cells, the edge decoration's render queue.
public partial class GridSceneBuilder
{
    public const string PlacedObjectsRootName = Literals.PlacedObjectsRootName;

    // The live array, not a copy.
    public GridCell[] Cells
    {
        get { return cells; }
    }

    // No bounds test.
    public int CellIndex(int x, int y)
    {
        return x + y * width;
    }

    public bool IsInside(int x, int y)
    {
        return x >= 0 && x < width && y >= 0 && y < height;
    }

    // The destination takes the source's piece (with its footprint), value
    // and flag. An empty source clears the destination unless either is
    // covered by a piece anchored elsewhere (testDestination false: only
    // the source is tested).
    void MoveContent(int fromX, int fromY, int toX, int toY, bool testDestination)
    {
        GridCell from = cells[fromX + fromY * width];
        GridCell to = cells[toX + toY * width];
        if (from.kind != 0)
            SetKind(toX, toY, from.kind);
        else if (from.anchor < 0 && (!testDestination || to.anchor < 0))
            ClearCell(toX, toY);
        to.value = from.value;
        to.flag = from.flag;
    }

    void ClearContent(int x, int y)
    {
        ClearCell(x, y);
        GridCell cell = cells[x + y * width];
        cell.value = -1;
        cell.flag = false;
    }

    // Inserts count empty columns after column x. The scene is rebuilt by
    // the resize, before the columns move; the colliders are left stale.
    public void InsertColumns(int x, int count)
    {
        if (x < 0 || x >= width || count < 1)
            return;
        Resize(width + count, height);
        for (int c = width - 1; c >= x + count + 1; c--)
        {
            for (int row = 0; row < height; row++)
                MoveContent(c - count, row, c, row, true);
        }
        for (int c = x + count; c >= x + 1; c--)
        {
            for (int row = 0; row < height; row++)
                ClearContent(c, row);
        }
        collidersDirty = true;
    }

    public void DeleteColumn(int x)
    {
        if (x < 0 || x >= width)
            return;
        for (int c = x; c <= width - 2; c++)
        {
            for (int row = 0; row < height; row++)
                MoveContent(c + 1, row, c, row, true);
        }
        Resize(width - 1, height);
        collidersDirty = true;
    }

    // Inserts count empty rows above row y: they become rows y to y+count-1.
    public void InsertRows(int y, int count)
    {
        if (y < 0 || y >= height || count < 1)
            return;
        Resize(width, height + count);
        for (int r = 0; r <= y - 1; r++)
        {
            for (int column = 0; column < width; column++)
                MoveContent(column, r + count, column, r, false);
        }
        for (int r = y; r <= y + count - 1; r++)
        {
            for (int column = 0; column < width; column++)
                ClearContent(column, r);
        }
        collidersDirty = true;
    }

    public void DeleteRow(int y)
    {
        if (y < 0 || y >= height)
            return;
        for (int r = y; r >= 1; r--)
        {
            for (int column = 0; column < width; column++)
                MoveContent(column, r - 1, column, r, true);
        }
        Resize(width, height - 1);
        collidersDirty = true;
    }

    // Moves the 4-connected region of occupied cells around (x, y) by one
    // cell, unless it already touches the border in that direction.
    public void ShiftRegion(int x, int y, ShiftDirection direction)
    {
        GridCell start = GetCell(x, y);
        if (start == null || start.kind == 0)
            return;
        List<int> region = new List<int>();
        List<int> stack = new List<int>();
        stack.Add(x + y * width);
        while (stack.Count > 0)
        {
            int i = stack[stack.Count - 1];
            stack.RemoveAt(stack.Count - 1);
            region.Add(i);
            int cx = i % width, cy = i / width;
            PushOccupied(region, stack, cx, cy - 1);
            PushOccupied(region, stack, cx - 1, cy);
            PushOccupied(region, stack, cx + 1, cy);
            PushOccupied(region, stack, cx, cy + 1);
        }
        SortCellIndices(region, direction);
        int dx = direction == ShiftDirection.MoveLeft ? -1 : direction == ShiftDirection.MoveRight ? 1 : 0;
        int dy = direction == ShiftDirection.MoveUp ? -1 : direction == ShiftDirection.MoveLeft || direction == ShiftDirection.MoveRight ? 0 : 1;
        int lead = region[0];
        bool canMove = dx < 0 ? lead % width > 0
                     : dx > 0 ? lead % width < width - 1
                     : dy < 0 ? lead / width > 0
                     : lead / width < height - 1;
        if (!canMove)
            return;
        foreach (int i in region)
        {
            GridCell from = cells[i];
            GridCell to = cells[i + dx + dy * width];
            to.kind = from.kind;
            to.cornerFlags = from.cornerFlags;
            to.value = from.value;
            to.flag = from.flag;
            to.anchor = from.anchor >= 0 ? (from.anchor % width + dx) + (from.anchor / width + dy) * width : from.anchor;
            cells[i] = new GridCell();
        }
        BuildScene();
        collidersDirty = true;
    }

    void PushOccupied(List<int> region, List<int> stack, int x, int y)
    {
        GridCell cell = GetCell(x, y);
        if (cell == null || cell.kind == 0)
            return;
        int i = x + y * width;
        if (!region.Contains(i) && !stack.Contains(i))
            stack.Add(i);
    }

    // The cells that lead in the direction come first. Not stable: cells of
    // one column (or row) come in no fixed order.
    public void SortCellIndices(List<int> indices, ShiftDirection direction)
    {
        if (direction == ShiftDirection.MoveLeft || direction == ShiftDirection.MoveRight)
        {
            indices.Sort(CompareColumns);
            if (direction == ShiftDirection.MoveRight)
                indices.Reverse();
        }
        else
        {
            indices.Sort(CompareRows);
            if (direction == ShiftDirection.MoveDown)
                indices.Reverse();
        }
    }

    public int CompareColumns(int a, int b)
    {
        return Math.Sign(a % width - b % width);
    }

    public int CompareRows(int a, int b)
    {
        return Math.Sign(a / width - b / width);
    }

    // The whole grid from a map (kinds and values per cell, x + y * mapWidth,
    // row 0 at the top; a value below 0 names nothing), through the edit
    // operations: what the data tool bakes and a start-up script builds. The
    // grid is built from the origin and then placed at the builder's position.
    public void BuildFromMap(int mapWidth, int mapHeight, int[] kinds, int[] values, int seed, bool placeObjects)
    {
        Vector3 place = transform.position;
        transform.position = Vector3.zero;
        Init(tileSet, mapWidth, mapHeight);
        int count = Math.Min(mapWidth * mapHeight, Math.Min(kinds != null ? kinds.Length : 0, values != null ? values.Length : 0));
        for (int i = 0; i < count; i++)
        {
            if (kinds[i] != 0)
                SetKind(i % mapWidth, i / mapWidth, kinds[i]);
            if (values[i] >= 0)
                SetCellValue(i % mapWidth, i / mapWidth, values[i]);
        }
        Reseed(seed);
        RebuildColliders();
        if (placeObjects)
            InstantiatePlacedObjects();
        transform.position = place;
        if (container != null)
            container.transform.position = place;
    }

    // Clones every placed object a cell names at the cell's centre, under a
    // new root each call.
    public void InstantiatePlacedObjects()
    {
        GameObject root = new GameObject(PlacedObjectsRootName);
        root.transform.position = Vector3.zero;
        if (cells == null || cells.Length < width * height)
            return;
        float z = transform.position.z;
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                int v = cells[x + y * width].value;
                if (v < 0 || placedObjects == null || v >= placedObjects.Count)
                    continue;
                PlacedObject placed = placedObjects[v];
                if (placed == null || placed.prefab == null)
                    continue;
                Vector3 at = new Vector3(x + 0.5f, height - 1 - y + 0.5f, z);
                GameObject clone = (GameObject)Object.Instantiate(placed.prefab, at, placed.prefab.transform.rotation);
                if (clone != null)
                    clone.transform.parent = root.transform;
            }
        }
    }

    // Cells naming the removed entry name none; those after it move down one.
    public void RemovePlacedObject(int index)
    {
        if (placedObjects == null || index < 0 || index >= placedObjects.Count)
            return;
        placedObjects.RemoveAt(index);
        if (cells == null)
            return;
        foreach (GridCell cell in cells)
        {
            if (cell.value == index)
                cell.value = -1;
            else if (cell.value > index)
                cell.value--;
        }
    }

    // Gives the edge decoration a copy of the edge material queued offset
    // later; a new copy each call. Fill chunks keep their material.
    public void SetEdgeRenderQueueOffset(int offset)
    {
        if (tileSet == null || tileSet.edgeMaterial == null)
            return;
        Material copy = new Material(tileSet.edgeMaterial);
        copy.renderQueue = copy.renderQueue + offset;
        if (chunks == null)
            return;
        foreach (ChunkRecord record in chunks)
        {
            if (record == null || record.chunkObject == null)
                continue;
            Transform edge = record.chunkObject.transform.Find(EdgeLayerChildName);
            Renderer renderer = edge != null ? edge.GetComponent<Renderer>() : null;
            if (renderer != null)
                renderer.sharedMaterial = copy;
        }
    }

    public void DestroyBuilder()
    {
        DestroyChunks();
        if (container != null)
            Object.DestroyImmediate(container);
        Object.DestroyImmediate(gameObject);
    }
}
