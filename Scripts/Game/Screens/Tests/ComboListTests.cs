using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class ComboListTests
    {
        const string kTintShader = "Shader \"Test/ComboLabels\" { Properties { _Color (\"Tint\", Color) = (1,1,1,1) } SubShader { Pass { } } }";
        const float kEntryStep = -40.0f;
        const float kPanelTop = 440.0f;

        // The gallery's panel under a pixel camera: a container and the list
        // on one object, a disabled entry template one step below its top, a
        // hint, the swipe detector and a session with two balls whose
        // resets are counted.
        class Gallery
        {
            public GameSession session;
            public ComboList list;
            public ScrollingContainer container;
            public GameObject hint;
            public int resets;

            public static Gallery Make()
            {
                ScreensScene.Clear();
                GameSession.Instance = null;
                GameSession.playMode = 2;
                Gallery g = new Gallery();
                EventDispatcher.Instance.AddListener(GameEvents.SessionReset, (name, data) => g.resets++);
                new GameObject("Swipes").AddComponent<InputSwipe>();

                GameObject cameraObject = new GameObject("PixelCamera");
                cameraObject.AddComponent<Camera>().orthographic = true;
                cameraObject.AddComponent<SpriteCamera>();
                cameraObject.transform.position = new Vector3(0, 0, -10);

                GameObject panel = new GameObject("Panel");
                panel.transform.parent = cameraObject.transform;
                panel.transform.localPosition = new Vector3(0, kPanelTop, 10);
                g.container = panel.AddComponent<ScrollingContainer>();
                g.list = panel.AddComponent<ComboList>();
                g.list.normalColor = new Color(1, 1, 1, 1);
                g.list.selectedColor = new Color(1, 0.5f, 0, 1);

                GameObject template = new GameObject(ComboList.ComboEntryTemplateName);
                template.transform.parent = panel.transform;
                template.transform.localPosition = new Vector3(0, kEntryStep, 0);
                InputButton button = template.AddComponent<InputButton>();
                button.Size = new Vector2(300, 38);
                button.enabled = false;
                Text(template.transform, ComboList.ComboPointsChildName);
                GameObject label = Text(template.transform, ComboList.LabelChildName);
                label.GetComponent<MeshRenderer>().sharedMaterial = new Material((Shader)EngineState.MakeShader(kTintShader));

                g.hint = new GameObject(ComboList.ComboHintObjectName);
                g.session = MakeSession();
                EngineState.InputFrame(1.0f / 60.0f);
                ComboLevel.BuildCombos();
                EventDispatcher.Instance.Dispatch(GameEvents.ComboInfoRequested, null);
                EngineState.InputFrame(1.0f / 60.0f);
                g.resets = 0;
                return g;
            }

            static GameObject Text(Transform parent, string name)
            {
                GameObject go = new GameObject(name);
                go.transform.parent = parent;
                go.transform.localPosition = Vector3.zero;
                go.AddComponent<MeshRenderer>();
                EngineState.SetTextMeshFont(go.AddComponent<TextMesh>(), 10);
                return go;
            }

            static GameSession MakeSession()
            {
                Ball left = new GameObject("FirstBall").AddComponent<Ball>();
                left.side = -1;
                Ball right = new GameObject("SecondBall").AddComponent<Ball>();
                right.side = 1;
                GameSession session = new GameObject("Session").AddComponent<GameSession>();
                session.balls = new Ball[] { left, right };
                return session;
            }

            // A toggle click as the button makes it: the state flips, then it fires.
            public void Click(int entry)
            {
                InputButton button = list.EntryButtons[entry];
                button.SetState(!button.GetState());
                button.Fire();
            }

            public Material LabelMaterial(int entry)
            {
                return list.EntryButtons[entry].transform.Find(ComboList.LabelChildName).GetComponent<Renderer>().sharedMaterial;
            }

            public string States()
            {
                string s = "";
                foreach (InputButton b in list.EntryButtons)
                    s += b.GetState() ? "1" : "0";
                return s;
            }
        }

        [Test]
        public void EveryCombinationGetsAnEntryInOrderWithItsPointsAndTheNormalLabel()
        {
            Gallery g = Gallery.Make();
            List<BallCombo> combos = g.session.Combos;
            Assert.AreEqual(21, combos.Count);
            Assert.AreEqual(21, g.list.EntryButtons.Count);
            Assert.IsNull(g.container.transform.Find(ComboList.ComboEntryTemplateName), "the template is gone");
            Assert.AreNotEqual(g.list.normalMaterial, g.list.selectedMaterial);
            Assert.AreEqual(new Color(1, 1, 1, 1), g.list.normalMaterial.GetColor(ComboList.TintColorProperty));
            Assert.AreEqual(new Color(1, 0.5f, 0, 1), g.list.selectedMaterial.GetColor(ComboList.TintColorProperty));
            for (int i = 0; i < combos.Count; i++)
            {
                InputButton button = g.list.EntryButtons[i];
                string label = "entry " + i;
                Assert.AreEqual(ScrollingContainer.ScrollItemNamePrefix + combos[i].Name, button.gameObject.name, label);
                Assert.AreEqual(kEntryStep * (i + 1), button.transform.localPosition.y, 1e-3, label);
                Assert.IsTrue(button.enabled, label);
                Assert.AreSame(combos[i], button.UserData, label);
                Assert.AreEqual(combos[i].Points + ComboList.ComboPointsSuffix,
                    button.transform.Find(ComboList.ComboPointsChildName).GetComponent<TextMesh>().text, label);
                Assert.AreEqual(combos[i].Name, button.transform.Find(ComboList.LabelChildName).GetComponent<TextMesh>().text, label);
                Assert.AreEqual(g.list.normalMaterial, g.LabelMaterial(i), label);
            }
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void TheEntriesAreARadioGroupAndTheSelectedOneIsNotRestarted()
        {
            Gallery g = Gallery.Make();
            Assert.IsTrue(g.hint.active);
            string none = new string('0', 21);
            // clicked entry, states after, demos started by the click
            object[][] steps =
            {
                new object[] { 2, "001" + none.Substring(3), 1 },
                new object[] { 5, "000001" + none.Substring(6), 1 },
                new object[] { 5, "000001" + none.Substring(6), 0 },
                new object[] { 20, none.Substring(1) + "1", 1 },
            };
            foreach (object[] step in steps)
            {
                int entry = (int)step[0];
                g.resets = 0;
                g.Click(entry);
                Assert.AreEqual((string)step[1], g.States(), "after clicking " + entry);
                Assert.AreEqual((int)step[2], g.resets, "demonstrations started by clicking " + entry);
                Assert.IsFalse(g.hint.active, "the hint goes with the first click");
                for (int i = 0; i < g.list.EntryButtons.Count; i++)
                    Assert.AreEqual(i == entry ? g.list.selectedMaterial : g.list.normalMaterial, g.LabelMaterial(i), "label " + i);
            }
        }

        [Test]
        public void ADragOverAnEntryNeverCompletesItsPress()
        {
            Gallery g = Gallery.Make();
            InputButton first = g.list.EntryButtons[0];
            float y = kPanelTop + kEntryStep + 20.0f;
            EngineState.SetTouch(5, 0, 100, ScreensScene.Height - y);
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.IsTrue(first.Pressed, "the finger presses the entry under it");
            EngineState.SetTouch(5, 1, 100, ScreensScene.Height - (y + 15.0f));
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.IsTrue(g.container.Dragging, "the move starts a drag");
            Assert.IsFalse(first.Pressed, "the drag cancels the press");
            EngineState.SetTouch(5, 3, 100, ScreensScene.Height - y);
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.AreEqual(new string('0', 21), g.States(), "letting go over the entry does not pick it");
            Assert.AreEqual(0, g.resets);
            Assert.AreEqual(-1, g.container.dragTouchId);
        }
    }
}
