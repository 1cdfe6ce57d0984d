using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class PopupTests
    {
        static readonly Color kLabelColor = new Color(0.25f, 0.5f, 0.75f, 0.5f);

        static GameObject Child(GameObject parent, string name)
        {
            GameObject child = new GameObject(name);
            child.transform.parent = parent.transform;
            return child;
        }

        static Material ColoredMaterial()
        {
            Material material = new Material(Sprites.TestShader());
            material.SetColor(TextPopup.MainColorProperty, kLabelColor);
            return material;
        }

        // A popup with its label and both emitter children, woken while
        // active (or first woken by Show when it starts inactive).
        static T Popup<T>(bool startActive) where T : TextPopup
        {
            GameObject root = new GameObject("Popup");
            GameObject label = Child(root, TextPopup.LabelChildName);
            label.AddComponent<MeshFilter>();
            label.AddComponent<MeshRenderer>().sharedMaterial = ColoredMaterial();
            label.AddComponent<TextLabel>();
            Child(root, TextPopup.EffectEmitterChildName).AddComponent("EllipsoidParticleEmitter");
            Child(root, TextPopup.EffectSecondEmitterChildName).AddComponent("EllipsoidParticleEmitter");
            if (!startActive)
                root.SetActiveWithChildren(false);
            T popup = root.AddComponent<T>();
            if (startActive)
                popup.Hide();
            return popup;
        }

        static Color LabelColor(TextPopup popup)
        {
            return popup.labelObject.GetComponent<Renderer>().sharedMaterial.GetColor(TextPopup.MainColorProperty);
        }

        static float TurnDegrees(Transform t)
        {
            Vector3 right = t.localRotation * Vector3.right;
            return (float)(System.Math.Atan2(right.y, right.x) * 180.0 / System.Math.PI);
        }

        [Test]
        public void EachKindBurstsItsOwnEmitter()
        {
            Scene.Clear();
            Assert.AreEqual(TextPopup.EffectSecondEmitterChildName, Popup<ComboTitlePopup>(true).emitter.gameObject.name);
            Assert.AreEqual(TextPopup.EffectEmitterChildName, Popup<MessagePopup>(true).emitter.gameObject.name);
            Scene.Clear();
        }

        [Test]
        public void APopupGrowsTurnsAndFadesForALittleOverOneSecond()
        {
            foreach (int fps in new[] { 30, 60 })
            {
                Scene.Clear();
                ComboTitlePopup popup = Popup<ComboTitlePopup>(true);
                Assert.IsFalse(popup.IsActive());
                Assert.AreEqual(kLabelColor, popup.color, "read at wake");
                EngineState.SeedScriptRandom(7);
                popup.Show("Double Bounce");
                Assert.IsTrue(popup.IsActive());
                Assert.IsTrue(popup.labelObject.active);
                Assert.AreEqual("Double Bounce", popup.label.text);
                Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1), LabelColor(popup));
                float spin = popup.spin;

                float dt = 1.0f / fps;
                for (int i = 0; i < fps / 2; i++)
                    EngineState.PlayerFrame(dt);
                string at = fps + " fps, half a second";
                Assert.AreEqual(1.25, popup.transform.localScale.x, 1e-4, at);
                Assert.AreEqual(1.25, popup.transform.localScale.z, 1e-4, at);
                Assert.AreEqual(0.5, popup.life, 1e-4, at);
                Assert.AreEqual(0.5, LabelColor(popup).a, 1e-4, at);
                Assert.AreEqual(spin * 0.5, TurnDegrees(popup.transform), 1e-3, at);

                for (int i = fps / 2; i < fps; i++)
                    EngineState.PlayerFrame(dt);
                Assert.IsTrue(popup.IsActive(), fps + " fps: visible for the whole second");
                EngineState.PlayerFrame(dt);
                EngineState.PlayerFrame(dt);
                Assert.IsFalse(popup.IsActive(), fps + " fps: hidden by the frame that finds its life spent");
                Assert.IsFalse(popup.labelObject.active, "with its children");

                popup.Show("Again");
                popup.life = -0.01f;
                EngineState.PlayerFrame(dt);
                Assert.IsFalse(popup.IsActive(), fps + " fps: a spent life hides");
                Assert.AreEqual(1.0 + 0.5 * dt, popup.transform.localScale.y, 1e-5, "the hiding frame still grows it");
                Assert.AreEqual(-0.01 - dt, popup.life, 1e-5, "and ages it");
                Assert.AreEqual(0, Scene.Problems().Count, string.Join(" | ", Scene.Problems().ToArray()));
            }
            Scene.Clear();
        }

        [Test]
        public void TheFadeLeavesTheFontsSharedMaterialAlone()
        {
            Scene.Clear();
            MessagePopup popup = Popup<MessagePopup>(true);
            Renderer labelRenderer = popup.labelObject.GetComponent<Renderer>();
            Material fontMaterial = labelRenderer.sharedMaterial;
            popup.Show("One");
            EngineState.PlayerFrame(0.25f);
            Assert.AreEqual(kLabelColor, fontMaterial.GetColor(TextPopup.MainColorProperty), "the shared material keeps its colour");
            Assert.AreEqual(0.75, LabelColor(popup).a, 1e-4);
            Assert.IsTrue(labelRenderer.sharedMaterial != fontMaterial);

            // As a label rebuilt for a new text puts its font's material back.
            int materials = QuarnEngine.Object.FindObjectsOfType(typeof(Material)).Length;
            for (int i = 0; i < 10; i++)
            {
                labelRenderer.sharedMaterial = fontMaterial;
                popup.Show("Text " + i);
                EngineState.PlayerFrame(0.25f);
                Assert.IsTrue(labelRenderer.sharedMaterial != fontMaterial, "tinted in a copy again");
                Assert.AreEqual(0.75, LabelColor(popup).a, 1e-4);
            }
            EngineState.PlayerFrame(0.01f);
            Assert.AreEqual(materials, QuarnEngine.Object.FindObjectsOfType(typeof(Material)).Length, "one copy, reused");
            Assert.AreEqual(kLabelColor, fontMaterial.GetColor(TextPopup.MainColorProperty));
            Scene.Clear();
        }

        [Test]
        public void ShowRestartsAVisiblePopup()
        {
            Scene.Clear();
            MessagePopup popup = Popup<MessagePopup>(true);
            popup.Show("Ready");
            for (int i = 0; i < 20; i++)
                EngineState.PlayerFrame(1 / 30.0f);
            popup.Show("Go");
            Assert.AreEqual("Go", popup.label.text);
            Assert.AreEqual(1.0f, popup.life);
            Assert.AreEqual(Vector3.one, popup.transform.localScale);
            Assert.AreEqual(Quaternion.identity, popup.transform.localRotation);
            Assert.AreEqual(1.0f, LabelColor(popup).a);
            for (int i = 0; i < 30; i++)
                EngineState.PlayerFrame(1 / 30.0f);
            Assert.IsTrue(popup.IsActive(), "a full second again");
            Scene.Clear();
        }

        [Test]
        public void APopupThatStartsInactiveWakesWhenShown()
        {
            Scene.Clear();
            MessagePopup popup = Popup<MessagePopup>(false);
            popup.Show("Welcome");
            Assert.IsTrue(popup.IsActive());
            Assert.AreEqual("Welcome", popup.label.text);
            Assert.AreEqual(TextPopup.EffectEmitterChildName, popup.emitter.gameObject.name);
            Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1), LabelColor(popup));
            Scene.Clear();
        }

        [Test]
        public void SpinsAreWholeDegreesFromMinus25To24()
        {
            Scene.Clear();
            ComboTitlePopup popup = Popup<ComboTitlePopup>(true);
            EngineState.SeedScriptRandom(99);
            var seen = new HashSet<float>();
            for (int i = 0; i < 2000; i++)
            {
                popup.Show("Spin");
                Assert.AreEqual(Mathf.Floor(popup.spin), popup.spin, "whole");
                seen.Add(popup.spin);
            }
            Assert.AreEqual(50, seen.Count);
            Assert.IsTrue(seen.Contains(-25) && seen.Contains(24) && !seen.Contains(25));
            Scene.Clear();
        }

        // A points popup on an object of that scale, woken and enabled.
        static PointsPopup Points(float scale)
        {
            GameObject go = new GameObject("Points");
            go.transform.localScale = new Vector3(scale, scale, scale);
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>().sharedMaterial = ColoredMaterial();
            go.AddComponent<TextLabel>();
            return go.AddComponent<PointsPopup>();
        }

        static Color PointsColor(PointsPopup popup)
        {
            return popup.GetComponent<Renderer>().sharedMaterial.GetColor(TextPopup.MainColorProperty);
        }

        [Test]
        public void PointsShowTheirSignOnlyWhenPositive()
        {
            Scene.Clear();
            PointsPopup.Show(5);   // nobody registered: nothing happens
            PointsPopup popup = Points(1);
            Assert.AreSame(popup, PointsPopup.Instance);
            // value -> text
            object[][] cases = { new object[] { 0, "0" }, new object[] { -5, "-5" }, new object[] { 12, "+12" }, new object[] { 1500, "+1500" } };
            foreach (object[] c in cases)
            {
                popup.enabled = false;
                PointsPopup.Show((int)c[0]);
                Assert.AreEqual((string)c[1], popup.label.text);
                Assert.IsTrue(popup.enabled, "restarted");
                Assert.AreEqual(1.0f, popup.life);
            }
            PointsPopup later = Points(1);
            Assert.AreSame(later, PointsPopup.Instance, "the last to wake");
            // A label that has not built its text has no material yet.
            GameObject bare = new GameObject("Bare Points");
            bare.AddComponent<MeshRenderer>();
            Assert.AreEqual(Color.white, bare.AddComponent<PointsPopup>().color, "white tints nothing");
            Scene.Clear();
            PointsPopup.Show(3);
            Assert.AreEqual(0, Scene.Problems().Count);
        }

        [Test]
        public void APointsPulseShrinksAndFadesWithinOneSecond()
        {
            foreach (int fps in new[] { 30, 60 })
            {
                Scene.Clear();
                PointsPopup popup = Points(3);
                Assert.AreEqual(new Vector3(3, 3, 3), popup.baseScale);
                EngineState.PlayerFrame(1.0f / fps);
                Assert.IsFalse(popup.enabled, "one that starts enabled stops on its first frame");

                popup.transform.localScale = Vector3.one;
                popup.Restart();
                Assert.AreEqual(new Vector3(3, 3, 3), popup.transform.localScale);
                Assert.AreEqual(1.0f, PointsColor(popup).a);
                float dt = 1.0f / fps;
                for (int i = 0; i < fps / 2; i++)
                    EngineState.PlayerFrame(dt);
                string at = fps + " fps, half a second";
                Assert.AreEqual(2.0, popup.transform.localScale.x, 1e-4, at);
                Assert.AreEqual(0.5, PointsColor(popup).a, 1e-4, at);
                for (int i = fps / 2; i < fps; i++)
                    EngineState.PlayerFrame(dt);
                Assert.IsTrue(popup.enabled, fps + " fps: on for the whole second");
                Assert.AreEqual(1.0, popup.transform.localScale.x, 1e-3, "not clamped");
                EngineState.PlayerFrame(dt);
                EngineState.PlayerFrame(dt);
                Assert.IsFalse(popup.enabled, fps + " fps: off once its life is spent");
                Vector3 stopped = popup.transform.localScale;
                EngineState.PlayerFrame(dt);
                Assert.AreEqual(stopped, popup.transform.localScale, "a disabled pulse stays");
            }
            Scene.Clear();
        }
    }
}
