using System;
using QuarnEngine;

// The automatic layout's four passes over a tree of 500 cells (a vertical
// block of 25 horizontal rows of 19 cells), beside a plain loop doing the
// same sums and placements over arrays.
public static class GUILayoutBench
{
    const int kRows = 25;
    const int kColumns = 19;
    const float kWidth = 800;
    const float kHeight = 600;

    static GUILayoutBlock s_Root;
    static float[] s_MinWidth, s_MaxWidth, s_MinHeight, s_MaxHeight, s_X, s_Y, s_W, s_H;
    static float[] s_RowMinWidth, s_RowMaxWidth, s_RowMinHeight, s_RowMaxHeight;
    static float[] s_RowY, s_RowH;

    public static void Make()
    {
        s_Root = new GUILayoutBlock();
        int count = kRows * kColumns;
        s_MinWidth = new float[count];
        s_MaxWidth = new float[count];
        s_MinHeight = new float[count];
        s_MaxHeight = new float[count];
        s_X = new float[count];
        s_Y = new float[count];
        s_W = new float[count];
        s_H = new float[count];
        s_RowMinWidth = new float[kRows];
        s_RowMaxWidth = new float[kRows];
        s_RowMinHeight = new float[kRows];
        s_RowMaxHeight = new float[kRows];
        s_RowY = new float[kRows];
        s_RowH = new float[kRows];
        GUILayoutConstraint[] fixedStretch = { new GUILayoutConstraint(GUILayoutConstraint.Kind.stretchWidth, 0),
                                               new GUILayoutConstraint(GUILayoutConstraint.Kind.stretchHeight, 0) };
        for (int r = 0; r < kRows; ++r)
        {
            GUILayoutBlock row = new GUILayoutBlock();
            row.verticalFlow = false;
            for (int c = 0; c < kColumns; ++c)
            {
                int i = r * kColumns + c;
                s_MinWidth[i] = 10 + c;
                s_MaxWidth[i] = 40 + c;
                s_MinHeight[i] = 10;
                s_MaxHeight[i] = 14 + (c % 3);
                GUILayoutCell cell = new GUILayoutCell(s_MinWidth[i], s_MaxWidth[i], s_MinHeight[i], s_MaxHeight[i], null);
                cell.ApplyConstraints(fixedStretch);
                row.entries.Add(cell);
            }
            s_Root.entries.Add(row);
        }
    }

    public static void Passes()
    {
        GUILayoutBlock root = s_Root;
        root.minWidth = root.maxWidth = root.minHeight = root.maxHeight = 0;
        root.MeasureWidth();
        root.PlaceHorizontally(0, kWidth);
        root.MeasureHeight();
        root.PlaceVertically(0, kHeight);
    }

    // The same sums and placements, without margins, styles or virtual calls.
    public static void Baseline()
    {
        float rootMin = 0, rootMax = 0;
        for (int r = 0; r < kRows; ++r)
        {
            float min = 0, max = 0;
            for (int c = 0; c < kColumns; ++c)
            {
                int i = r * kColumns + c;
                min += s_MinWidth[i];
                max += s_MaxWidth[i];
            }
            s_RowMinWidth[r] = min;
            s_RowMaxWidth[r] = max;
            rootMin = Math.Max(rootMin, min);
            rootMax = Math.Max(rootMax, max);
        }
        for (int r = 0; r < kRows; ++r)
        {
            float width = Mathf.Clamp(kWidth, s_RowMinWidth[r], s_RowMaxWidth[r]);
            float t = Mathf.Clamp((width - s_RowMinWidth[r]) / (s_RowMaxWidth[r] - s_RowMinWidth[r]), 0, 1);
            float x = 0;
            for (int c = 0; c < kColumns; ++c)
            {
                int i = r * kColumns + c;
                float w = Mathf.Lerp(s_MinWidth[i], s_MaxWidth[i], t);
                s_X[i] = (float)Math.Round(x);
                s_W[i] = (float)Math.Round(w);
                x += w;
            }
        }
        float rootMinHeight = 0, rootMaxHeight = 0;
        for (int r = 0; r < kRows; ++r)
        {
            float min = 0, max = 0;
            for (int c = 0; c < kColumns; ++c)
            {
                int i = r * kColumns + c;
                min = Math.Max(min, s_MinHeight[i]);
                max = Math.Max(max, s_MaxHeight[i]);
            }
            s_RowMinHeight[r] = min;
            s_RowMaxHeight[r] = max;
            rootMinHeight += min;
            rootMaxHeight += max;
        }
        float th = Mathf.Clamp((kHeight - rootMinHeight) / (rootMaxHeight - rootMinHeight), 0, 1);
        float y = 0;
        for (int r = 0; r < kRows; ++r)
        {
            float h = Mathf.Lerp(s_RowMinHeight[r], s_RowMaxHeight[r], th);
            s_RowY[r] = (float)Math.Round(y);
            s_RowH[r] = (float)Math.Round(h);
            for (int c = 0; c < kColumns; ++c)
            {
                int i = r * kColumns + c;
                s_Y[i] = s_RowY[r];
                s_H[i] = Mathf.Clamp(s_RowH[r], s_MinHeight[i], s_MaxHeight[i]);
            }
            y += h;
        }
        s_X[0] += rootMin + rootMax;
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}
