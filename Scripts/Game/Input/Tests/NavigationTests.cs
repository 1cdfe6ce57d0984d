using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    static class Keys
    {
        // One frame with the key gone down.
        public static void Press(KeyCode key)
        {
            EngineState.SetKey((int)key, true);
            EngineState.InputFrame(1.0f / 60.0f);
            EngineState.SetKey((int)key, false);
            EngineState.InputFrame(1.0f / 60.0f);
        }

        // A clean scene under a pixel camera, returned.
        public static Transform Reset()
        {
            KeyInput.KeysEnabled = true;
            EngineState.DestroyAllGameObjects();
            EngineState.ResetInput();
            EngineState.SetScreenSize(320, 480);
            Transform camera = Scene.PixelCamera();
            EngineState.TakeLog();
            return camera;
        }

        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (!line.StartsWith("log "))
                    problems.Add(line);
            }
            return problems;
        }
    }

    public class SmallBehaviourTests
    {
        [Test]
        public void TheBlinkerTogglesBothRenderersEveryQuarterSecondWhileActive()
        {
            Keys.Reset();
            GameObject go = new GameObject("Blink");
            go.AddComponent<MeshRenderer>().enabled = false;
            GameObject label = new GameObject(Blinker.LabelChildName);
            label.transform.parent = go.transform;
            label.AddComponent<MeshRenderer>().enabled = false;
            go.AddComponent<Blinker>();
            Assert.IsTrue(go.GetComponent<Renderer>().enabled && label.GetComponent<Renderer>().enabled, "both switched on");
            string seen = "";
            for (int i = 0; i < 8; i++)
            {
                EngineState.InputFrame(0.126f);
                seen += go.GetComponent<Renderer>().enabled ? "1" : "0";
                Assert.AreEqual(go.GetComponent<Renderer>().enabled, label.GetComponent<Renderer>().enabled, "together");
            }
            Assert.AreEqual("10011001", seen, "a half-second period");
            go.GetComponent<Blinker>().enabled = false;
            bool now = go.GetComponent<Renderer>().enabled;
            EngineState.InputFrame(0.3f);
            EngineState.InputFrame(0.3f);
            Assert.AreEqual(now, go.GetComponent<Renderer>().enabled, "stopped with the blinker");
            Assert.AreEqual(new List<string>(), Keys.Problems());
        }

        [Test]
        public void TheLevelLoadButtonLoadsAtOnce()
        {
            Keys.Reset();
            new GameObject("Button").AddComponent<LevelLoadButton>();
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.IsNotNull(OrientationHandler.Instance, "the orientation handler exists");
            EngineState.TakeLog();
            LevelLoadButton.LoadLevel();
            EngineState.InputFrame(1.0f / 60.0f);
            List<string> lines = new List<string>(EngineState.TakeLog());
            Assert.IsTrue(lines.Exists(l => l.Contains(LevelLoadButton.ButtonLevelName)), string.Join("; ", lines.ToArray()));
        }

        [Test]
        public void NodesGiveTheirLinksByDirectionAndTheirCentre()
        {
            Keys.Reset();
            MenuNode node = new GameObject("Node").AddComponent<MenuNode>();
            GameObject[] links = { new GameObject("Up"), new GameObject("Down"), new GameObject("Left"), new GameObject("Right") };
            node.Links = links;
            node.AlternateLinks = new GameObject[] { null, null, links[0], null };
            for (int d = 0; d < 4; d++)
                Assert.AreSame(links[d], node.GetLink(d));
            Assert.IsNull(node.GetLink(-1));
            Assert.IsNull(node.GetLink(4));
            Assert.AreSame(links[0], node.GetAlternateLink(2));
            Assert.IsNull(node.GetAlternateLink(0));
            Assert.IsNull(node.GetAlternateLink(7));
            node.transform.position = new Vector3(10, 20, 5);
            node.CursorOffset = new Vector2(-4, 6);
            Assert.AreEqual(new Vector2(6, 26), node.Center);
        }
    }

    public class MenuCursorTests
    {
        // A panel of three nodes in a column (top, middle, bottom) with a
        // fourth beside the middle one as the alternate of going down from
        // the top; every node is a counting button.
        class Menu
        {
            public MenuCursor cursor;
            public Hideable panel;
            public GameObject top, middle, bottom, side, back;
            public List<string> fired = new List<string>();
            public Transform camera;

            public static Menu Make(bool withPanel)
            {
                Menu m = new Menu();
                m.camera = Keys.Reset();
                m.top = m.Node("Top", new Vector3(100, 300, 0), ButtonMode.Toggle);
                m.middle = m.Node("Middle", new Vector3(100, 200, 0), ButtonMode.Click);
                m.bottom = m.Node("Bottom", new Vector3(100, 100, 0), ButtonMode.Click);
                m.side = m.Node("Side", new Vector3(200, 200, 0), ButtonMode.Click);
                m.back = m.Node("Back", new Vector3(10, 10, 0), ButtonMode.Click);
                Link(m.top, 1, m.middle);
                m.top.GetComponent<MenuNode>().AlternateLinks[1] = m.side;
                Link(m.middle, 1, m.bottom);
                Link(m.middle, 0, m.top);
                Link(m.bottom, 0, m.middle);

                GameObject cursorObject = new GameObject("Cursor");
                cursorObject.transform.position = new Vector3(0, 0, 7);
                GameObject pointer = new GameObject("Pointer");
                pointer.transform.parent = cursorObject.transform;
                GameObject marker = new GameObject(MenuCursor.CursorMarkerChildA);
                marker.transform.parent = cursorObject.transform;
                marker.AddComponent<MeshRenderer>();
                m.cursor = cursorObject.AddComponent<MenuCursor>();
                m.cursor.Pointer = pointer.transform;
                MenuCursor.Entry entry = new MenuCursor.Entry();
                if (withPanel)
                {
                    m.panel = new GameObject("Panel").AddComponent<Hideable>();
                    m.panel.startHidden = true;
                }
                entry.Panel = m.panel;
                entry.FirstNode = m.top;
                entry.BackButton = m.back;
                m.cursor.Entries = new MenuCursor.Entry[] { entry };
                Assert.IsFalse(marker.GetComponent<Renderer>().enabled, "the marker is off from the start");
                return m;
            }

            GameObject Node(string name, Vector3 position, ButtonMode mode)
            {
                GameObject go = new GameObject(name);
                go.transform.parent = camera;
                go.transform.position = position;
                go.AddComponent<MenuNode>().CursorOffset = new Vector2(-30, 0);
                InputButton button = go.AddComponent<InputButton>();
                button.Mode = mode;
                button.SetCallback(() => fired.Add(name + (button.GetState() ? "+" : "-")));
                return go;
            }

            static void Link(GameObject from, int direction, GameObject to)
            {
                from.GetComponent<MenuNode>().Links[direction] = to;
            }
        }

        [Test]
        public void APanelShownSendsTheCursorToItsFirstNodeAndTheArrowsWalkTheLinks()
        {
            Menu m = Menu.Make(false);
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.AreEqual(new Vector3(0, 0, 7), m.cursor.HomePosition);
            Assert.AreEqual(m.cursor.HomePosition, m.cursor.transform.position, "no node named yet: the cursor stays home");
            Hideable other = new GameObject("Other").AddComponent<Hideable>();
            other.SetVisible(true);
            for (int i = 0; i < 30; i++)
                EngineState.InputFrame(1.0f / 60.0f);
            Assert.AreSame(m.top, m.cursor.CurrentNode, "the show went out and the cursor went to the first node");
            Assert.AreEqual(new Vector3(70, 300, 7), m.cursor.Target);

            // (side active, key, node after)
            object[][] cases =
            {
                new object[] { true, KeyCode.DownArrow, "Side" },
                new object[] { false, KeyCode.DownArrow, "Middle" },
                new object[] { false, KeyCode.RightArrow, "Top" },
            };
            foreach (object[] c in cases)
            {
                m.cursor.CurrentNode = m.top;
                m.side.active = (bool)c[0];
                Keys.Press((KeyCode)c[1]);
                Assert.AreEqual((string)c[2], m.cursor.CurrentNode.name, c[1] + " with the side node " + ((bool)c[0] ? "on" : "off"));
            }
            // The alternate wins over an inactive and over an active plain link.
            m.side.active = true;
            m.middle.active = false;
            m.cursor.CurrentNode = m.top;
            Keys.Press(KeyCode.DownArrow);
            Assert.AreSame(m.side, m.cursor.CurrentNode);
            m.middle.active = true;
            Assert.AreEqual(new List<string>(), Keys.Problems());
        }

        [Test]
        public void ReturnFlipsAToggleBeforeFiringAndEscapePressesTheBackButton()
        {
            Menu m = Menu.Make(false);
            EngineState.InputFrame(1.0f / 60.0f);
            m.cursor.CurrentNode = m.top;
            Keys.Press(KeyCode.Return);
            Keys.Press(KeyCode.Return);
            m.cursor.CurrentNode = m.middle;
            Keys.Press(KeyCode.Return);
            Keys.Press(KeyCode.Escape);
            Assert.AreEqual(new List<string> { "Top+", "Top-", "Middle-", "Back-" }, m.fired);

            // Closed keys do nothing.
            KeyInput.KeysEnabled = false;
            Keys.Press(KeyCode.Return);
            Keys.Press(KeyCode.Escape);
            Assert.AreEqual(4, m.fired.Count);
        }

        [Test]
        public void TheCursorGlidesToItsTargetAndRestsAtHomeWithoutAFirstNode()
        {
            Menu m = Menu.Make(false);
            EngineState.InputFrame(1.0f / 60.0f);
            m.cursor.Target = new Vector3(100, 0, 7);
            EngineState.InputFrame(0.05f);
            Assert.AreEqual(40.0f, m.cursor.transform.position.x, 1e-3, "8 per second of the way in 0.05 s");
            Assert.IsTrue(m.cursor.Pointer.localPosition.y >= 0.0f && m.cursor.Pointer.localPosition.y <= 40.0f);
            m.cursor.CurrentEntry.FirstNode = null;
            EngineState.InputFrame(0.05f);
            Assert.AreEqual(m.cursor.HomePosition, m.cursor.transform.position);
        }

        // A cursor on its target passes over the blend; a move from outside,
        // a new target and a speed that is not a number are each blended as
        // they always were.
        [Test]
        public void ACursorOnItsTargetStaysUntilItIsMovedRetargetedOrItsSpeedIsNoNumber()
        {
            Menu m = Menu.Make(false);
            for (int i = 0; i < 10; i++)
                EngineState.InputFrame(1.0f / 60.0f);
            Vector3 home = new Vector3(0, 0, 7);
            Assert.AreEqual(home, m.cursor.transform.position);

            // what changes, then the x a 0.05 s frame leaves (NaN: no number)
            object[][] cases =
            {
                new object[] { "moved from outside", (System.Action)(() => m.cursor.transform.position = new Vector3(100, 0, 7)), 60.0f },
                new object[] { "a new target", (System.Action)(() => m.cursor.Target = new Vector3(100, 0, 7)), 40.0f },
                new object[] { "an infinite speed", (System.Action)(() => m.cursor.FollowSpeed = float.PositiveInfinity), 0.0f },
                new object[] { "a speed that is no number", (System.Action)(() => m.cursor.FollowSpeed = float.NaN), float.NaN },
            };
            foreach (object[] c in cases)
            {
                m.cursor.FollowSpeed = 8.0f;
                m.cursor.Target = home;
                m.cursor.transform.position = home;
                EngineState.InputFrame(0.05f);
                Assert.AreEqual(home, m.cursor.transform.position, (string)c[0] + ": at rest first");
                ((System.Action)c[1])();
                EngineState.InputFrame(0.05f);
                float x = m.cursor.transform.position.x;
                float expected = (float)c[2];
                if (float.IsNaN(expected))
                    Assert.IsTrue(float.IsNaN(x), (string)c[0] + ": " + x);
                else
                    Assert.AreEqual(expected, x, 1e-3, (string)c[0]);
            }
            m.cursor.FollowSpeed = 8.0f;
            m.cursor.transform.position = home;
        }

        [Test]
        public void WithoutAnActivePanelTheCursorWarnsAndDoesNothing()
        {
            Menu m = Menu.Make(true);
            // The panel hides at its first step and says so.
            for (int i = 0; i < 3; i++)
                EngineState.InputFrame(1.0f / 60.0f);
            List<string> problems = Keys.Problems();
            Assert.AreEqual(1, problems.Count, string.Join("; ", problems.ToArray()));
            Assert.IsTrue((problems[0]).Contains(MenuCursor.NoActiveEntryWarning), problems[0]);
            Assert.IsNull(m.cursor.CurrentEntry);
            m.cursor.CurrentNode = m.top;
            Keys.Press(KeyCode.Return);
            Keys.Press(KeyCode.Escape);
            Assert.AreEqual(new List<string>(), m.fired);
        }
    }

    public class ListNavigatorTests
    {
        const float kStep = 40.0f;

        // Five entries 40 apart under a scrolling container, the first at
        // world y 200, picked as a radio group; a back button.
        class List
        {
            public ListNavigator navigator;
            public ComboList list;
            public ScrollingContainer scroller;
            public InputButton back;
            public int backs;
            public List<int> demos = new List<int>();

            public static List Make()
            {
                List l = new List();
                Transform camera = Keys.Reset();
                new GameObject("Swipes").AddComponent<InputSwipe>();
                GameObject panel = new GameObject("Panel");
                panel.transform.position = new Vector3(0, 200, 0);
                l.scroller = panel.AddComponent<ScrollingContainer>();
                l.scroller.maxScroll = 10000.0f;
                l.list = panel.AddComponent<ComboList>();
                panel.transform.parent = camera;
                panel.transform.position = new Vector3(0, 200, 0);
                l.back = new GameObject("Back").AddComponent<InputButton>();
                l.back.transform.parent = camera;
                l.back.SetCallback(() => l.backs++);
                l.navigator = new GameObject("Navigator").AddComponent<ListNavigator>();
                l.navigator.List = l.list;
                l.navigator.Scroller = l.scroller;
                l.navigator.BackButton = l.back;
                EngineState.InputFrame(1.0f / 60.0f);
                EngineState.InputFrame(1.0f / 60.0f);
                Assert.IsFalse(l.navigator.AwaitingFirstKey, "waits for entries");
                for (int i = 0; i < 5; i++)
                {
                    GameObject entry = new GameObject("Entry " + i);
                    entry.transform.parent = panel.transform;
                    entry.transform.localPosition = new Vector3(0, -kStep * i, 0);
                    InputButton button = entry.AddComponent<InputButton>();
                    int index = i;
                    button.SetCallback(() => l.Picked(index));
                    l.list.entryButtons.Add(button);
                }
                EngineState.InputFrame(1.0f / 60.0f);
                EngineState.InputFrame(1.0f / 60.0f);
                Assert.IsTrue(l.navigator.AwaitingFirstKey);
                return l;
            }

            void Picked(int index)
            {
                demos.Add(index);
                for (int i = 0; i < list.entryButtons.Count; i++)
                {
                    if (i != index)
                        list.entryButtons[i].SetState(false);
                }
            }
        }

        [Test]
        public void TheFirstArrowSelectsTheCurrentEntryAndTheNextOnesMove()
        {
            List l = List.Make();
            Keys.Press(KeyCode.DownArrow);
            Assert.AreEqual(new List<int> { 0 }, l.demos, "the first arrow selects entry 0");
            Keys.Press(KeyCode.UpArrow);
            Assert.AreEqual(new List<int> { 0 }, l.demos, "up on entry 0 does nothing");
            Keys.Press(KeyCode.DownArrow);
            Keys.Press(KeyCode.DownArrow);
            Assert.AreEqual(new List<int> { 0, 1, 2 }, l.demos);
            Keys.Press(KeyCode.UpArrow);
            Assert.AreEqual(new List<int> { 0, 1, 2, 1 }, l.demos);
            Assert.AreEqual(1, l.navigator.Selected);
            // A click elsewhere moves the selection with it.
            l.list.entryButtons[4].SetState(true);
            l.list.entryButtons[4].Fire();
            Keys.Press(KeyCode.DownArrow);
            Assert.AreEqual(4, l.navigator.Selected, "down on the last entry does nothing");
            Keys.Press(KeyCode.Escape);
            Assert.AreEqual(1, l.backs);
        }

        [Test]
        public void AKeyboardSelectionIsKeptInViewUntilTheListIsDragged()
        {
            List l = List.Make();
            // Entry 4 at y 40, entry 0 at y 200: moving the panel down 20 puts entry 4 at 20.
            l.scroller.basePosition = new Vector3(0, 180, 0);
            l.list.entryButtons[3].SetState(true);
            EngineState.InputFrame(1.0f / 60.0f);
            Keys.Press(KeyCode.DownArrow);
            Assert.AreEqual(4, l.navigator.Selected);
            Assert.AreEqual(19.0f, l.scroller.scrollPosition, 1e-3, "scrolled up by 39 - 20");
            Assert.AreEqual(39.0f, l.list.entryButtons[4].transform.position.y, 1e-3, "and held at the bottom limit");

            // An entry above the top limit scrolls back by the difference.
            l.scroller.scrollPosition = 400.0f;
            EngineState.InputFrame(1.0f / 60.0f);
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.AreEqual(378.0f, l.list.entryButtons[4].transform.position.y, 1e-3);

            // A drag hands the list back to the finger.
            InputSwipe.Swipe swipe = new InputSwipe.Swipe();
            swipe.TouchId = 3;
            swipe.StartPosition = new Vector2(10, 100);
            swipe.Position = new Vector2(10, 100);
            l.scroller.OnSwipeMoved(swipe);
            Assert.IsFalse(l.navigator.KeyboardMoved);
            l.scroller.OnSwipeEnded(swipe);
            l.scroller.scrollPosition = 500.0f;
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.AreEqual(500.0f, l.scroller.scrollPosition, 1e-3, "no adjustment after the drag");
        }
    }
}
