using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The automatic layout's passes over small trees of cells and blocks, the
    // scroll block's bars and minimum, and the layout caches.
    public class GUILayoutTests
    {
        static GUIStyle Margins(int left, int right, int top, int bottom)
        {
            GUIStyle style = new GUIStyle();
            style.margin.left = left;
            style.margin.right = right;
            style.margin.top = top;
            style.margin.bottom = bottom;
            return style;
        }

        static GUILayoutCell Cell(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, int stretchWidth)
        {
            GUILayoutCell cell = new GUILayoutCell(minWidth, maxWidth, minHeight, maxHeight, style);
            cell.ApplyConstraints(new[] { new GUILayoutConstraint(GUILayoutConstraint.Kind.stretchWidth, stretchWidth),
                                          new GUILayoutConstraint(GUILayoutConstraint.Kind.stretchHeight, 0) });
            return cell;
        }

        static void Arrange(GUILayoutBlock block, float width, float height)
        {
            block.MeasureWidth();
            block.PlaceHorizontally(0, width);
            block.MeasureHeight();
            block.PlaceVertically(0, height);
        }

        [Test]
        public void AnEmptyBlockMeasuresItsPadding()
        {
            foreach (bool vertical in new[] { true, false })
            {
                GUIStyle padded = new GUIStyle();
                padded.padding.left = 3;
                padded.padding.right = 5;
                padded.padding.top = 7;
                padded.padding.bottom = 11;
                GUILayoutBlock block = new GUILayoutBlock();
                block.verticalFlow = vertical;
                block.style = padded;
                block.MeasureWidth();
                block.MeasureHeight();
                Assert.AreEqual(8f, block.minWidth, "vertical " + vertical);
                Assert.AreEqual(8f, block.maxWidth, "vertical " + vertical);
                Assert.AreEqual(18f, block.minHeight, "vertical " + vertical);
                Assert.AreEqual(18f, block.maxHeight, "vertical " + vertical);
            }
        }

        [Test]
        public void AnEmptyBlockKeepsAFixedSizeItWasGiven()
        {
            // A window's block with nothing laid out in it keeps the size the
            // window forces instead of shrinking to its padding.
            GUILayoutBlock block = new GUILayoutBlock();
            block.ApplyConstraints(new[] { GUILayoutOptions.FixedWidth(120), GUILayoutOptions.FixedHeight(80) });
            Arrange(block, 120, 80);
            Assert.AreEqual(120f, block.minWidth);
            Assert.AreEqual(120f, block.maxWidth);
            Assert.AreEqual(80f, block.maxHeight);
            Assert.AreEqual(120f, block.rect.width);
            Assert.AreEqual(80f, block.rect.height);
        }

        [Test]
        public void StackedMarginsCollapseToTheLarger()
        {
            foreach (float spacing in new[] { 0f, 2f })
            {
                GUILayoutBlock block = new GUILayoutBlock();
                block.ApplyConstraints(new[] { new GUILayoutConstraint(GUILayoutConstraint.Kind.spacing, (int)spacing) });
                GUILayoutCell first = Cell(10, 10, 10, 10, Margins(0, 0, 0, 4), 0);
                GUILayoutCell second = Cell(10, 10, 10, 10, Margins(0, 0, 6, 0), 0);
                block.entries.Add(first);
                block.entries.Add(second);
                Arrange(block, 100, 100);
                Assert.AreEqual(6 + spacing, second.rect.y - first.rect.yMax, "spacing " + spacing);
                Assert.AreEqual(26 + spacing, block.minHeight, "spacing " + spacing);
            }
        }

        [Test]
        public void AHorizontalBlockSharesItsWidthByRangeThenByStretch()
        {
            // Widths 10-30 fixed, 20-40 stretching 1, 10 stretching 2:
            // inner minimum 40, inner maximum 80.
            object[][] cases = {
                // width, expected rectangles (x, width) of the three entries
                new object[] { 30f, new float[] { 0, 10, 10, 20, 30, 10 } }, // below the minimum: every minimum (t = 0)
                new object[] { 60f, new float[] { 0, 20, 20, 30, 50, 10 } }, // half way
                new object[] { 61f, new float[] { 0, 20, 20, 30, 51, 10 } }, // 20.5 and 30.5 round to even
                new object[] { 110f, new float[] { 0, 30, 30, 50, 80, 30 } }, // 30 over the maximum: 10 per stretch weight
            };
            foreach (object[] c in cases)
            {
                GUILayoutBlock block = new GUILayoutBlock();
                block.verticalFlow = false;
                GUILayoutCell[] cells = { Cell(10, 30, 5, 5, null, 0), Cell(20, 40, 5, 5, null, 1), Cell(10, 10, 5, 5, null, 2) };
                foreach (GUILayoutCell cell in cells)
                    block.entries.Add(cell);
                float width = (float)c[0];
                Arrange(block, width, 20);
                float[] expected = (float[])c[1];
                for (int i = 0; i < cells.Length; ++i)
                {
                    Assert.AreEqual(expected[i * 2], cells[i].rect.x, "x of " + i + " at " + width);
                    Assert.AreEqual(expected[i * 2 + 1], cells[i].rect.width, "width of " + i + " at " + width);
                    Assert.AreEqual(Math.Round(cells[i].rect.x), (double)cells[i].rect.x, "whole x");
                }
            }
        }

        [Test]
        public void SizeOptionsOnABlankBlockPadTheOtherPass()
        {
            object[][] cases = {
                // option, min width, own left margin, min height, own top margin
                new object[] { null, 20f, 3, 10f, 5 },
                new object[] { GUILayoutOptions.FixedWidth(50), 50f, 3, 22f, 0 },
                new object[] { GUILayoutOptions.FixedHeight(40), 27f, 0, 40f, 5 },
            };
            foreach (object[] c in cases)
            {
                GUILayoutBlock block = new GUILayoutBlock();
                if (c[0] != null)
                    block.ApplyConstraints(new[] { (GUILayoutConstraint)c[0] });
                block.entries.Add(Cell(20, 20, 10, 10, Margins(3, 4, 5, 7), 0));
                block.MeasureWidth();
                block.MeasureHeight();
                string name = c[0] == null ? "none" : ((GUILayoutConstraint)c[0]).kind.ToString();
                Assert.AreEqual(c[1], block.minWidth, "min width with " + name);
                Assert.AreEqual(c[2], block.margin.left, "left margin with " + name);
                Assert.AreEqual(c[3], block.minHeight, "min height with " + name);
                Assert.AreEqual(c[4], block.margin.top, "top margin with " + name);
            }
        }

        [Test]
        public void CellOptionsApplyInOrderAndKeepTheRangeOrdered()
        {
            GUILayoutCell cell = new GUILayoutCell(10, 20, 10, 20, null);
            cell.ApplyConstraints(new[] {
                new GUILayoutConstraint(GUILayoutConstraint.Kind.maxWidth, 5f), new GUILayoutConstraint(GUILayoutConstraint.Kind.minHeight, 30f),
                new GUILayoutConstraint((GUILayoutConstraint.Kind)9, 1), new GUILayoutConstraint(GUILayoutConstraint.Kind.stretchHeight, 3),
            });
            Assert.AreEqual(5f, cell.minWidth, "the minimum lowered to a smaller maximum");
            Assert.AreEqual(5f, cell.maxWidth);
            Assert.AreEqual(0, cell.stretchWidth, "a maximum stops stretching");
            Assert.AreEqual(30f, cell.minHeight);
            Assert.AreEqual(30f, cell.maxHeight, "the maximum raised to a larger minimum");
            Assert.AreEqual(3, cell.stretchHeight);
        }

        [Test]
        public void AScrollBlockIsAtLeast32SquareAndBarsANarrowWidth()
        {
            GUIScrollLayoutBlock empty = new GUIScrollLayoutBlock();
            empty.MeasureWidth();
            empty.MeasureHeight();
            Assert.AreEqual(32f, empty.minWidth);
            Assert.AreEqual(32f, empty.minHeight);

            GUIScrollLayoutBlock scroll = new GUIScrollLayoutBlock();
            GUIStyle bar = new GUIStyle();
            bar.fixedHeight = 15;
            scroll.hScrollbarStyle = bar;
            scroll.entries.Add(Cell(200, 300, 10, 10, null, 0));
            scroll.MeasureWidth();
            Assert.AreEqual(200f, scroll.contentMinWidth);
            scroll.PlaceHorizontally(0, 100);
            Assert.IsTrue(scroll.showHorizontalBar, "narrower than its content");
            Assert.AreEqual(100f, scroll.rect.width);
            Assert.AreEqual(200f, scroll.viewWidth, "the content keeps its minimum width");
            scroll.MeasureHeight();
            Assert.AreEqual(32f, scroll.minHeight, "10 and the bar's 15, raised to 32");
            scroll.PlaceVertically(0, 50);
            Assert.AreEqual(35f, scroll.viewHeight);

            scroll.PlaceHorizontally(0, 250);
            Assert.IsFalse(scroll.showHorizontalBar, "wide enough");
            Assert.AreEqual(250f, scroll.viewWidth);
        }

        [Test]
        public void ScriptsAndWindowsKeepSeparateCaches()
        {
            GUILayoutRecord script = GUILayoutState.SelectLayoutRecord(7001, false);
            GUILayoutRecord window = GUILayoutState.SelectLayoutRecord(7001, true);
            GUILayoutRecord other = GUILayoutState.SelectLayoutRecord(7002, false);
            Assert.IsFalse(ReferenceEquals(script, window), "a window's cache is not a script's of the same number");
            Assert.IsFalse(ReferenceEquals(script, other));
            Assert.IsTrue(ReferenceEquals(script, GUILayoutState.SelectLayoutRecord(7001, false)));
            Assert.IsTrue(ReferenceEquals(script.rootBlock, GUILayoutState.current.rootBlock), "the current cache mirrors the selected one");
        }

        // Each number keeps its one record through the table's growth, with
        // numbers that share first slots, the extremes, zero and negatives
        // (objects made at run time).
        [Test]
        public void TheCacheTableKeepsOneRecordPerNumber()
        {
            var numbers = new System.Collections.Generic.List<int> { 0, -1, 1, int.MinValue, int.MaxValue, -2, 2 };
            for (int i = 0; i < 300; ++i)
                numbers.Add(i * 2 + 10000);
            for (int i = 1; i < 40; ++i)
                numbers.Add(i << 20);
            for (int i = 1; i < 40; ++i)
                numbers.Add(-i * 65536);
            var table = new GUILayoutRecordTable();
            var made = new System.Collections.Generic.Dictionary<int, GUILayoutRecord>();
            foreach (int number in numbers)
            {
                GUILayoutRecord record = table.GetOrAdd(number);
                Assert.IsNotNull(record, "record of " + number);
                made.Add(number, record);
                // Every number asked before still finds its own record.
                if (made.Count % 50 == 0 || made.Count < 10)
                {
                    foreach (var entry in made)
                        Assert.IsTrue(ReferenceEquals(entry.Value, table.GetOrAdd(entry.Key)), "record of " + entry.Key + " after " + made.Count);
                }
            }
            foreach (var entry in made)
                Assert.IsTrue(ReferenceEquals(entry.Value, table.GetOrAdd(entry.Key)), "record of " + entry.Key);
            Assert.AreEqual(numbers.Count, table.Count);
            var distinct = new System.Collections.Generic.HashSet<GUILayoutRecord>(made.Values);
            Assert.AreEqual(numbers.Count, distinct.Count, "one record per number");
        }
    }
}
