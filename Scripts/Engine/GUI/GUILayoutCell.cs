using System;
using System.Collections.Generic;
using System.Text;

namespace QuarnEngine
{
    // One rectangle of the automatic layout: its size range, stretch weights
    // and style. The layout passes of the block holding it fill rect.
    public class GUILayoutCell
    {
        internal GUIStyle m_Style;
        public float minWidth;
        public float maxWidth;
        public float minHeight;
        public float maxHeight;
        public Rect rect;
        // Share of the surplus space, 0 for a fixed size.
        public int stretchWidth;
        public int stretchHeight;

        internal static int s_Indent;

        public GUILayoutCell(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            rect = new Rect(0, 0, 0, 0);
            this.style = style ?? GUIStyle.blank;
        }

        // Never null. Setting it takes the style's stretch rules.
        public GUIStyle style
        {
            get { return m_Style; }
            set { TakeStyleSizes(value); }
        }

        public virtual void ApplyConstraints(GUILayoutConstraint[] options)
        {
            if (options == null)
                return;
            for (int i = 0; i < options.Length; ++i)
            {
                GUILayoutConstraint option = options[i];
                switch (option.kind)
                {
                case GUILayoutConstraint.Kind.fixedWidth:
                    minWidth = maxWidth = option.FloatValue;
                    stretchWidth = 0;
                    break;
                case GUILayoutConstraint.Kind.fixedHeight:
                    minHeight = maxHeight = option.FloatValue;
                    stretchHeight = 0;
                    break;
                case GUILayoutConstraint.Kind.minWidth:
                    minWidth = option.FloatValue;
                    if (maxWidth < minWidth)
                        maxWidth = minWidth;
                    break;
                case GUILayoutConstraint.Kind.maxWidth:
                    maxWidth = option.FloatValue;
                    if (minWidth > maxWidth)
                        minWidth = maxWidth;
                    stretchWidth = 0;
                    break;
                case GUILayoutConstraint.Kind.minHeight:
                    minHeight = option.FloatValue;
                    if (maxHeight < minHeight)
                        maxHeight = minHeight;
                    break;
                case GUILayoutConstraint.Kind.maxHeight:
                    maxHeight = option.FloatValue;
                    if (minHeight > maxHeight)
                        minHeight = maxHeight;
                    stretchHeight = 0;
                    break;
                case GUILayoutConstraint.Kind.stretchWidth:
                    stretchWidth = option.IntValue;
                    break;
                case GUILayoutConstraint.Kind.stretchHeight:
                    stretchHeight = option.IntValue;
                    break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        protected virtual void TakeStyleSizes(GUIStyle style)
        {
            stretchWidth = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void PlaceVertically(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        public virtual void PlaceHorizontally(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        // A cell's sizes come from its constructor, options and style.
        public virtual void MeasureHeight()
        {
        }

        public virtual void MeasureWidth()
        {
        }

        public virtual GUIEdgeOffsets margin
        {
            get { return m_Style.margin; }
        }

        public override string ToString()
        {
            return new string(' ', s_Indent) + Describe();
        }

        internal string Describe()
        {
            string name = m_Style != null && m_Style.name.Length != 0 ? m_Style.name : "(no style)";
            return string.Format("{0} {1} w {2}-{3}{4} h {5}-{6}{7}", name, rect, minWidth, maxWidth, stretchWidth != 0 ? "+" : "",
                                 minHeight, maxHeight, stretchHeight != 0 ? "+" : "");
        }
    }

    // A cell holding other cells stacked vertically or horizontally. Layout
    // runs the width pass, the horizontal placement, the height pass and the
    // vertical placement, in that order, so heights may follow the widths.
    public class GUILayoutBlock : GUILayoutCell
    {
        public List<GUILayoutCell> entries = new List<GUILayoutCell>();
        GUIEdgeOffsets m_Margin = new GUIEdgeOffsets();
        public bool verticalFlow = true;
        // Children are placed from 0 rather than from the block's own corner.
        public bool placeFromOrigin;
        // The gap between neighbouring entries that are not spaces.
        public float spacing;
        public bool windowBlock;
        public int windowID = -1;
        public int cursor;
        public int stretchSumX = 100;
        public int stretchSumY = 100;
        // Set by width options: the height pass pads even a blank block.
        internal bool m_HeightPassPads;
        // Set by height options: the width pass pads even a blank block.
        internal bool m_WidthPassPads;
        public float innerMinWidth = 100;
        public float innerMaxWidth = 100;
        public float innerMinHeight = 100;
        public float innerMaxHeight = 100;

        public GUILayoutBlock() : base(0, 0, 0, 0, GUIStyle.blank)
        {
        }

        public override GUIEdgeOffsets margin
        {
            get { return m_Margin; }
        }

        public void ResetCursor()
        {
            cursor = 0;
        }

        public override void ApplyConstraints(GUILayoutConstraint[] options)
        {
            base.ApplyConstraints(options);
            if (options == null)
                return;
            for (int i = 0; i < options.Length; ++i)
            {
                switch (options[i].kind)
                {
                case GUILayoutConstraint.Kind.fixedWidth:
                case GUILayoutConstraint.Kind.minWidth:
                case GUILayoutConstraint.Kind.maxWidth:
                    m_HeightPassPads = true;
                    break;
                case GUILayoutConstraint.Kind.fixedHeight:
                case GUILayoutConstraint.Kind.minHeight:
                case GUILayoutConstraint.Kind.maxHeight:
                    m_WidthPassPads = true;
                    break;
                case GUILayoutConstraint.Kind.spacing:
                    spacing = options[i].IntValue;
                    break;
                }
            }
        }

        protected override void TakeStyleSizes(GUIStyle style)
        {
            base.TakeStyleSizes(style);
            GUIEdgeOffsets from = style.margin;
            m_Margin.m_Left = from.m_Left;
            m_Margin.m_Right = from.m_Right;
            m_Margin.m_Top = from.m_Top;
            m_Margin.m_Bottom = from.m_Bottom;
        }

        public override void MeasureWidth()
        {
            GUIStyle style = this.style;
            GUIStyle space = GUILayoutState.s_SpaceStyle;
            int count = entries.Count;
            if (count == 0)
            {
                // Only the padding, unless the block was given a larger size
                // (a window's block keeps the size its window forces).
                float pad = style.padding.horizontal;
                minWidth = Math.Max(minWidth, pad);
                maxWidth = maxWidth == 0 ? pad : Math.Max(maxWidth, minWidth);
                return;
            }
            innerMinWidth = innerMaxWidth = 0;
            stretchSumX = 0;
            int leftMargin = 0, rightMargin = 0;
            if (verticalFlow)
            {
                bool first = true;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    entry.MeasureWidth();
                    if (entry.m_Style != space)
                    {
                        GUIEdgeOffsets m = entry.margin;
                        if (first)
                        {
                            leftMargin = m.m_Left;
                            rightMargin = m.m_Right;
                            first = false;
                        }
                        else
                        {
                            leftMargin = Math.Min(leftMargin, m.m_Left);
                            rightMargin = Math.Min(rightMargin, m.m_Right);
                        }
                        innerMinWidth = Math.Max(innerMinWidth, entry.minWidth + m.m_Left + m.m_Right);
                        innerMaxWidth = Math.Max(innerMaxWidth, entry.maxWidth + m.m_Left + m.m_Right);
                    }
                    stretchSumX += entry.stretchWidth;
                }
                innerMinWidth -= leftMargin + rightMargin;
                innerMaxWidth -= leftMargin + rightMargin;
            }
            else
            {
                bool first = true;
                int lastRight = 0;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    entry.MeasureWidth();
                    if (entry.m_Style == space)
                    {
                        innerMinWidth += entry.minWidth;
                        innerMaxWidth += entry.maxWidth;
                    }
                    else
                    {
                        GUIEdgeOffsets m = entry.margin;
                        int gap = first ? 0 : Math.Max(lastRight, m.m_Left);
                        innerMinWidth += entry.minWidth + spacing + gap;
                        innerMaxWidth += entry.maxWidth + spacing + gap;
                        lastRight = m.m_Right;
                        first = false;
                    }
                    stretchSumX += entry.stretchWidth;
                }
                innerMinWidth -= spacing;
                innerMaxWidth -= spacing;
                leftMargin = entries[0].margin.m_Left;
                rightMargin = lastRight;
            }
            float leftPad = 0, rightPad = 0;
            if (style != GUIStyle.blank || m_WidthPassPads)
            {
                leftPad = Math.Max(style.padding.m_Left, leftMargin);
                rightPad = Math.Max(style.padding.m_Right, rightMargin);
            }
            else
            {
                // The children's outer margins become the block's own.
                m_Margin.m_Left = leftMargin;
                m_Margin.m_Right = rightMargin;
            }
            minWidth = Math.Max(minWidth, innerMinWidth + leftPad + rightPad);
            if (maxWidth == 0)
            {
                stretchWidth += stretchSumX + (style.stretchWidth ? 1 : 0);
                maxWidth = innerMaxWidth + leftPad + rightPad;
            }
            else
                stretchWidth = 0;
            maxWidth = Math.Max(maxWidth, minWidth);
            if (style.fixedWidth != 0)
            {
                minWidth = maxWidth = style.fixedWidth;
                stretchWidth = 0;
            }
        }

        public override void MeasureHeight()
        {
            GUIStyle style = this.style;
            GUIStyle space = GUILayoutState.s_SpaceStyle;
            int count = entries.Count;
            if (count == 0)
            {
                float pad = style.padding.vertical;
                minHeight = Math.Max(minHeight, pad);
                maxHeight = maxHeight == 0 ? pad : Math.Max(maxHeight, minHeight);
                return;
            }
            innerMinHeight = innerMaxHeight = 0;
            stretchSumY = 0;
            int topMargin = 0, bottomMargin = 0;
            if (!verticalFlow)
            {
                bool first = true;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    entry.MeasureHeight();
                    if (entry.m_Style != space)
                    {
                        GUIEdgeOffsets m = entry.margin;
                        if (first)
                        {
                            topMargin = m.m_Top;
                            bottomMargin = m.m_Bottom;
                            first = false;
                        }
                        else
                        {
                            topMargin = Math.Min(topMargin, m.m_Top);
                            bottomMargin = Math.Min(bottomMargin, m.m_Bottom);
                        }
                        innerMinHeight = Math.Max(innerMinHeight, entry.minHeight);
                        innerMaxHeight = Math.Max(innerMaxHeight, entry.maxHeight);
                    }
                    stretchSumY += entry.stretchHeight;
                }
            }
            else
            {
                bool first = true;
                int lastBottom = 0;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    entry.MeasureHeight();
                    if (entry.m_Style == space)
                    {
                        innerMinHeight += entry.minHeight;
                        innerMaxHeight += entry.maxHeight;
                    }
                    else
                    {
                        GUIEdgeOffsets m = entry.margin;
                        int gap = first ? 0 : Math.Max(lastBottom, m.m_Top);
                        innerMinHeight += entry.minHeight + spacing + gap;
                        innerMaxHeight += entry.maxHeight + spacing + gap;
                        lastBottom = m.m_Bottom;
                        first = false;
                    }
                    stretchSumY += entry.stretchHeight;
                }
                innerMinHeight -= spacing;
                innerMaxHeight -= spacing;
                topMargin = entries[0].margin.m_Top;
                bottomMargin = lastBottom;
            }
            float topPad = 0, bottomPad = 0;
            if (style != GUIStyle.blank || m_HeightPassPads)
            {
                topPad = Math.Max(style.padding.m_Top, topMargin);
                bottomPad = Math.Max(style.padding.m_Bottom, bottomMargin);
            }
            else
            {
                m_Margin.m_Top = topMargin;
                m_Margin.m_Bottom = bottomMargin;
            }
            minHeight = Math.Max(minHeight, innerMinHeight + topPad + bottomPad);
            if (maxHeight == 0)
            {
                stretchHeight += stretchSumY + (style.stretchHeight ? 1 : 0);
                maxHeight = innerMaxHeight + topPad + bottomPad;
            }
            else
                stretchHeight = 0;
            maxHeight = Math.Max(maxHeight, minHeight);
            if (style.fixedHeight != 0)
            {
                minHeight = maxHeight = style.fixedHeight;
                stretchHeight = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            if (placeFromOrigin)
                x = 0;
            GUIStyle style = this.style;
            GUIStyle space = GUILayoutState.s_SpaceStyle;
            int count = entries.Count;
            if (verticalFlow)
            {
                bool blank = style == GUIStyle.blank;
                // A blank block spreads its children over its own margin.
                float left = blank ? x - m_Margin.m_Left : x;
                float span = blank ? width + m_Margin.m_Left + m_Margin.m_Right : width;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    GUIEdgeOffsets m = entry.margin;
                    float childX, childWidth;
                    if (blank)
                    {
                        childX = left + m.m_Left;
                        childWidth = span - m.m_Left - m.m_Right;
                    }
                    else
                    {
                        float inset = Math.Max(m.m_Left, style.padding.m_Left);
                        childX = left + inset;
                        childWidth = span - Math.Max(m.m_Right, style.padding.m_Right) - inset;
                    }
                    entry.PlaceHorizontally(childX, entry.stretchWidth != 0 ? childWidth : Mathf.Clamp(childWidth, entry.minWidth, entry.maxWidth));
                }
                return;
            }
            if (style != GUIStyle.blank)
            {
                float left = style.padding.m_Left, right = style.padding.m_Right;
                if (count > 0)
                {
                    left = Math.Max(left, entries[0].margin.m_Left);
                    right = Math.Max(right, entries[count - 1].margin.m_Right);
                }
                x += left;
                width -= left + right;
            }
            float available = width - spacing * (count - 1);
            float t = 0;
            if (innerMinWidth != innerMaxWidth)
                t = Mathf.Clamp((available - innerMinWidth) / (innerMaxWidth - innerMinWidth), 0, 1);
            float extra = 0;
            if (available > innerMaxWidth && stretchSumX > 0)
                extra = (available - innerMaxWidth) / stretchSumX;
            bool firstEntry = true;
            int lastRight = 0;
            for (int i = 0; i < count; ++i)
            {
                GUILayoutCell entry = entries[i];
                float w = Mathf.Lerp(entry.minWidth, entry.maxWidth, t) + extra * entry.stretchWidth;
                if (entry.m_Style != space)
                {
                    GUIEdgeOffsets m = entry.margin;
                    if (!firstEntry)
                        x += Math.Max(lastRight, m.m_Left);
                    lastRight = m.m_Right;
                    firstEntry = false;
                }
                entry.PlaceHorizontally(RoundEven(x), RoundEven(w));
                x += w + spacing;
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            if (placeFromOrigin)
                y = 0;
            GUIStyle style = this.style;
            GUIStyle space = GUILayoutState.s_SpaceStyle;
            int count = entries.Count;
            if (!verticalFlow)
            {
                bool blank = style == GUIStyle.blank;
                float top = blank ? y - m_Margin.m_Top : y;
                float span = blank ? height + m_Margin.m_Top + m_Margin.m_Bottom : height;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutCell entry = entries[i];
                    GUIEdgeOffsets m = entry.margin;
                    float childY, childHeight;
                    if (blank)
                    {
                        childY = top + m.m_Top;
                        childHeight = span - m.m_Top - m.m_Bottom;
                    }
                    else
                    {
                        float inset = Math.Max(m.m_Top, style.padding.m_Top);
                        childY = top + inset;
                        childHeight = span - Math.Max(m.m_Bottom, style.padding.m_Bottom) - inset;
                    }
                    entry.PlaceVertically(childY, entry.stretchHeight != 0 ? childHeight : Mathf.Clamp(childHeight, entry.minHeight, entry.maxHeight));
                }
                return;
            }
            if (style != GUIStyle.blank)
            {
                float top = style.padding.m_Top, bottom = style.padding.m_Bottom;
                if (count > 0)
                {
                    top = Math.Max(top, entries[0].margin.m_Top);
                    bottom = Math.Max(bottom, entries[count - 1].margin.m_Bottom);
                }
                y += top;
                height -= top + bottom;
            }
            float available = height - spacing * (count - 1);
            float t = 0;
            if (innerMinHeight != innerMaxHeight)
                t = Mathf.Clamp((available - innerMinHeight) / (innerMaxHeight - innerMinHeight), 0, 1);
            float extra = 0;
            if (available > innerMaxHeight && stretchSumY > 0)
                extra = (available - innerMaxHeight) / stretchSumY;
            bool firstEntry = true;
            int lastBottom = 0;
            for (int i = 0; i < count; ++i)
            {
                GUILayoutCell entry = entries[i];
                float h = Mathf.Lerp(entry.minHeight, entry.maxHeight, t) + extra * entry.stretchHeight;
                if (entry.m_Style != space)
                {
                    GUIEdgeOffsets m = entry.margin;
                    if (!firstEntry)
                        y += Math.Max(lastBottom, m.m_Top);
                    lastBottom = m.m_Bottom;
                    firstEntry = false;
                }
                entry.PlaceVertically(RoundEven(y), RoundEven(h));
                y += h + spacing;
            }
        }

        // Halves go to the even neighbour.
        internal static float RoundEven(float v)
        {
            return (float)Math.Round((double)v);
        }

        public override string ToString()
        {
            StringBuilder text = new StringBuilder();
            text.Append(new string(' ', s_Indent)).Append(Describe());
            s_Indent += 4;
            try
            {
                for (int i = 0; i < entries.Count; ++i)
                    text.Append('\n').Append(entries[i].ToString());
            }
            finally
            {
                s_Indent -= 4;
            }
            return text.ToString();
        }
    }

    // The block of an automatically laid-out scroll view: its content is
    // measured without the width it cannot have, and it tells whether
    // scrollbars are needed.
    public class GUIScrollLayoutBlock : GUILayoutBlock
    {
        public GUIStyle hScrollbarStyle;
        public GUIStyle vScrollbarStyle;
        public float contentMinWidth;
        public float contentMaxWidth;
        public float contentMinHeight;
        public float contentMaxHeight;
        public float viewWidth;
        public float viewHeight;
        public bool horizontalScrollAllowed = true;
        public bool showHorizontalBar;
        public bool showVerticalBar;

        // A scroll block is never smaller than this in either direction.
        const float kMinimumSize = 32;

        public GUIScrollLayoutBlock()
        {
            hScrollbarStyle = vScrollbarStyle = GUIStyle.blank;
        }

        float VerticalBarWidth
        {
            get { return vScrollbarStyle.fixedWidth + vScrollbarStyle.margin.m_Left; }
        }

        float HorizontalBarHeight
        {
            get { return hScrollbarStyle.fixedHeight + hScrollbarStyle.margin.m_Top; }
        }

        public override void MeasureWidth()
        {
            float userMin = minWidth, userMax = maxWidth;
            if (horizontalScrollAllowed)
                minWidth = maxWidth = 0;
            base.MeasureWidth();
            contentMinWidth = minWidth;
            contentMaxWidth = maxWidth;
            if (minWidth < kMinimumSize)
                minWidth = kMinimumSize;
            if (horizontalScrollAllowed)
            {
                if (userMin != 0)
                    minWidth = userMin;
                if (userMax != 0)
                {
                    maxWidth = userMax;
                    stretchWidth = 0;
                }
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            float w = showVerticalBar ? width - VerticalBarWidth : width;
            if (horizontalScrollAllowed && w < contentMinWidth)
            {
                showHorizontalBar = true;
                minWidth = contentMinWidth;
                maxWidth = contentMaxWidth;
                base.PlaceHorizontally(x, contentMinWidth);
                rect.width = width;
                viewWidth = contentMinWidth;
                return;
            }
            showHorizontalBar = false;
            if (horizontalScrollAllowed)
            {
                minWidth = contentMinWidth;
                maxWidth = contentMaxWidth;
            }
            base.PlaceHorizontally(x, w);
            rect.width = width;
            viewWidth = w;
        }

        public override void MeasureHeight()
        {
            float userMin = minHeight, userMax = maxHeight;
            minHeight = maxHeight = 0;
            base.MeasureHeight();
            contentMinHeight = minHeight;
            contentMaxHeight = maxHeight;
            if (showHorizontalBar)
            {
                minHeight += HorizontalBarHeight;
                maxHeight += HorizontalBarHeight;
            }
            if (minHeight < kMinimumSize)
                minHeight = kMinimumSize;
            if (userMin != 0)
                minHeight = userMin;
            if (userMax != 0)
            {
                maxHeight = userMax;
                stretchHeight = 0;
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            float h = showHorizontalBar ? height - HorizontalBarHeight : height;
            if (h < contentMinHeight)
            {
                if (!showHorizontalBar && !showVerticalBar)
                {
                    // Too tall: the content gives up the vertical bar's width.
                    float width = rect.width;
                    viewWidth = Math.Max(width - VerticalBarWidth, contentMinWidth);
                    base.PlaceHorizontally(rect.x, viewWidth);
                    base.MeasureHeight();
                    rect.width = width;
                }
                float savedMin = minHeight, savedMax = maxHeight;
                minHeight = contentMinHeight;
                maxHeight = contentMaxHeight;
                base.PlaceVertically(y, contentMinHeight);
                minHeight = savedMin;
                maxHeight = savedMax;
                rect.height = height;
                viewHeight = contentMinHeight;
                return;
            }
            minHeight = contentMinHeight;
            maxHeight = contentMaxHeight;
            base.PlaceVertically(y, h);
            rect.height = height;
            viewHeight = h;
        }
    }
}
