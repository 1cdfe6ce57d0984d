using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class ScrollingContainerTests
    {
        const float kFrame = 1.0f / 60.0f;

        // A container below a sprite camera at the origin, so screen points
        // are world points; the container's corner sits at screen (20, 400).
        static ScrollingContainer UnderCamera()
        {
            ScreensScene.Clear();
            GameObject cameraObject = new GameObject("SpriteCamera");
            cameraObject.AddComponent<SpriteCamera>();
            GameObject listObject = new GameObject("List");
            listObject.transform.parent = cameraObject.transform;
            listObject.transform.localPosition = new Vector3(20, 400, 0);
            return listObject.AddComponent<ScrollingContainer>();
        }

        static InputSwipe.Swipe SwipeAt(int id, float startX, float startY, float y)
        {
            InputSwipe.Swipe swipe = new InputSwipe.Swipe();
            swipe.TouchId = id;
            swipe.StartPosition = new Vector2(startX, startY);
            swipe.Position = new Vector2(startX, y);
            return swipe;
        }

        [Test]
        public void TheWindowIsTheLowerHeightOfTheScreenMinusTheMargin()
        {
            ScrollingContainer list = UnderCamera();
            Assert.AreEqual(ScreensScene.Height - 64.0f, list.viewHeight);
            Assert.IsNotNull(list.spriteCamera, "the camera is found among the ancestors");
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void ItemsStackOneTemplateStepApartAndTheScrollRangeGrowsPastTheWindow()
        {
            ScrollingContainer list = UnderCamera();
            GameObject template = new GameObject("Template");
            template.transform.parent = list.transform;
            template.transform.localPosition = new Vector3(10, -40, 0);
            template.transform.localScale = new Vector3(2, 2, 1);
            // items added so far, maxScroll after (window 416 high)
            float[][] cases =
            {
                new float[] { 1, 0 },
                new float[] { 10, 0 },
                new float[] { 11, 24 },
                new float[] { 12, 64 },
            };
            int added = 0;
            List<Transform> items = new List<Transform>();
            foreach (float[] c in cases)
            {
                while (added < (int)c[0])
                {
                    items.Add(list.AddItem(template.transform, "e" + added));
                    added++;
                }
                Assert.AreEqual(c[1], list.maxScroll, 1e-4, "after " + added + " items");
            }
            for (int i = 0; i < items.Count; i++)
            {
                Assert.AreEqual(list.transform, items[i].parent);
                Assert.AreEqual(ScrollingContainer.ScrollItemNamePrefix + "e" + i, items[i].gameObject.name);
                Assert.AreEqual(-40.0f * (i + 1), items[i].localPosition.y, 1e-4);
                Assert.AreEqual(10.0f, items[i].localPosition.x, 1e-4);
                Assert.AreEqual(2.0f, items[i].localScale.x, 1e-4);
            }
        }

        [Test]
        public void ADragStartsOnlyStrictlyInsideTheWindow()
        {
            // start x, start y, scroll position, accepted
            object[][] cases =
            {
                new object[] { 21f, 200f, 0f, true },
                new object[] { 20f, 200f, 0f, false },
                new object[] { 320f, 200f, 0f, false },
                new object[] { 319f, 200f, 0f, true },
                new object[] { 100f, 400f, 0f, false },
                new object[] { 100f, 399f, 0f, true },
                new object[] { 100f, -16f, 0f, false },
                new object[] { 100f, -15f, 0f, true },
                new object[] { 100f, 360f, 50f, false },
                new object[] { 100f, 340f, 50f, true },
            };
            foreach (object[] c in cases)
            {
                ScrollingContainer list = UnderCamera();
                List<ScrollingContainer> heard = new List<ScrollingContainer>();
                list.DragStarted += heard.Add;
                list.scrollPosition = (float)c[2];
                list.OnSwipeMoved(SwipeAt(3, (float)c[0], (float)c[1], (float)c[1]));
                string label = "start (" + c[0] + ", " + c[1] + ") at scroll " + c[2];
                Assert.AreEqual((bool)c[3], list.dragTouchId == 3, label);
                Assert.AreEqual((bool)c[3] ? 1 : 0, heard.Count, label);
            }
        }

        [Test]
        public void TheListFollowsItsOwnFingerAndKeepsTheMomentumAfterRelease()
        {
            ScrollingContainer list = UnderCamera();
            int started = 0;
            list.DragStarted += c => started++;
            EngineState.SetDeltaTime(0.02f);
            list.OnSwipeMoved(SwipeAt(1, 100, 100, 100));
            list.OnSwipeMoved(SwipeAt(1, 100, 100, 110));
            list.OnSwipeMoved(SwipeAt(2, 100, 100, 300));
            list.OnSwipeEnded(SwipeAt(2, 100, 100, 300));
            Assert.AreEqual(10.0f, list.scrollPosition, 1e-4, "another finger does not move the list");
            Assert.AreEqual(500.0f, list.velocity, 1e-3);
            Assert.AreEqual(1, list.dragTouchId, "another finger's end does not stop the drag");
            list.OnSwipeMoved(SwipeAt(1, 100, 100, 106));
            Assert.AreEqual(6.0f, list.scrollPosition, 1e-4);
            Assert.AreEqual(-200.0f, list.velocity, 1e-3);
            list.OnSwipeEnded(SwipeAt(1, 100, 100, 106));
            Assert.AreEqual(-1, list.dragTouchId);
            Assert.AreEqual(-200.0f, list.velocity, 1e-3, "the release keeps the momentum");
            Assert.AreEqual(1, started);
        }

        [Test]
        public void ALongListCoastsAndEitherEndSpringsBack()
        {
            // max scroll, scroll position, velocity, frame time, positions after each of three frames
            object[][] cases =
            {
                // coasting: 1000 units/s adds 16.7, then 0.9 times as much per frame
                new object[] { 1000f, 100f, 1000f, kFrame, new float[] { 116.667f, 131.667f, 145.167f } },
                // a short list springs back to 0 from either side
                new object[] { 0f, 90f, 0f, kFrame, new float[] { 60f, 40f, 26.667f } },
                new object[] { 0f, -90f, 0f, kFrame, new float[] { -60f, -40f, -26.667f } },
                // a frame of 0.05 s or more reaches the end at once
                new object[] { 0f, 90f, 0f, 0.05f, new float[] { 0f, 0f, 0f } },
                new object[] { 200f, 290f, 0f, 0.1f, new float[] { 200f, 200f, 200f } },
                // coasting past the end stops the momentum and springs back
                new object[] { 200f, 195f, 600f, kFrame, new float[] { 203.333f, 202.222f, 201.481f } },
            };
            foreach (object[] c in cases)
            {
                ScrollingContainer list = UnderCamera();
                Vector3 start = list.transform.localPosition;
                list.maxScroll = (float)c[0];
                list.scrollPosition = (float)c[1];
                list.velocity = (float)c[2];
                float dt = (float)c[3];
                float[] expected = (float[])c[4];
                for (int i = 0; i < expected.Length; i++)
                {
                    EngineState.PlayerFrame(dt);
                    Assert.AreEqual(expected[i], list.scrollPosition, 2e-3, "frame " + i + " from " + c[1] + " at " + c[2] + "/s");
                }
                EngineState.PlayerFrame(dt);
                Assert.AreEqual(start.y + expected[expected.Length - 1], list.transform.localPosition.y, 2e-3,
                    "the container shows the last scroll position at the next frame");
            }
        }

        [Test]
        public void NothingCoastsWhileAFingerHoldsTheList()
        {
            ScrollingContainer list = UnderCamera();
            EngineState.PlayerFrame(kFrame);
            list.OnSwipeMoved(SwipeAt(4, 100, 100, 100));
            list.scrollPosition = -50.0f;
            list.velocity = 300.0f;
            EngineState.PlayerFrame(kFrame);
            EngineState.PlayerFrame(kFrame);
            Assert.AreEqual(-50.0f, list.scrollPosition, 1e-4, "no spring-back under the finger");
            Assert.AreEqual(400.0f - 50.0f, list.transform.localPosition.y, 1e-4, "the container follows the finger");
        }
    }
}
