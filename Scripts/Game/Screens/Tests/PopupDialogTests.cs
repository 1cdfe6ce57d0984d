using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class PopupDialogTests
    {
        const int kReturn = 13;
        const int kEscape = 27;

        static readonly List<string> s_Answers = new List<string>();
        static PopupDialog s_Prefab;

        static void Heard(bool confirmed)
        {
            s_Answers.Add(confirmed ? "confirmed" : "cancelled");
        }

        static GameObject Child(Transform parent, string name, float x)
        {
            GameObject go = new GameObject(name);
            go.transform.parent = parent;
            go.transform.localPosition = new Vector3(x, -50, 0);
            return go;
        }

        // The dialog prefab as a resource: labels and two buttons side by side.
        static void Prefab()
        {
            ScreensScene.Clear();
            KeyInput.KeysEnabled = true;
            s_Answers.Clear();
            GameObject go = new GameObject("DialogPrefab");
            go.transform.position = new Vector3(160, 240, 0);
            PopupDialog dialog = go.AddComponent<PopupDialog>();
            dialog.titleLabel = Child(go.transform, "Title", 0).AddComponent<TextLabel>();
            dialog.messageLabel = Child(go.transform, "Message", 0).AddComponent<TextLabel>();
            dialog.confirmButton = Child(go.transform, "Confirm", 60);
            dialog.confirmButton.AddComponent<InputButton>();
            dialog.cancelButton = Child(go.transform, "Cancel", -60);
            dialog.cancelButton.AddComponent<InputButton>();
            dialog.cancelLabel = Child(dialog.cancelButton.transform, "CancelText", 0).AddComponent<TextLabel>();
            EngineState.AddResource(PopupDialog.PopupDialogResourcePath, dialog);
            s_Prefab = dialog;
            EngineState.TakeLog();
        }

        static List<PopupDialog> Open()
        {
            List<PopupDialog> open = new List<PopupDialog>();
            foreach (Object o in Object.FindObjectsOfType(typeof(PopupDialog)))
            {
                PopupDialog d = (PopupDialog)o;
                if (d != s_Prefab)
                    open.Add(d);
            }
            return open;
        }

        static void Key(int key)
        {
            EngineState.SetKey(key, true);
            EngineState.InputFrame(1.0f / 60.0f);
            EngineState.SetKey(key, false);
            EngineState.InputFrame(1.0f / 60.0f);
        }

        [Test]
        public void ADialogShowsItsTextsAtThePrefabsPlace()
        {
            Prefab();
            PopupDialog.Show("Title", "Message", "No", Heard);
            List<PopupDialog> open = Open();
            Assert.AreEqual(1, open.Count);
            PopupDialog d = open[0];
            Assert.AreEqual("Title", d.titleLabel.text);
            Assert.AreEqual("Message", d.messageLabel.text);
            Assert.AreEqual("No", d.cancelLabel.text);
            Assert.AreEqual(new Vector3(160, 240, 0), d.transform.position);
            Assert.IsTrue(d.cancelButton.active);
            Assert.AreEqual(60.0f, d.confirmButton.transform.localPosition.x, 1e-4);
        }

        [Test]
        public void WithoutACancelTextOneCentredButtonAndEscapeDoesNothing()
        {
            foreach (string cancelText in new string[] { "", null })
            {
                Prefab();
                PopupDialog.Show("T", "M", cancelText, Heard);
                PopupDialog d = Open()[0];
                Assert.IsFalse(d.cancelButton.active, "no cancel button for " + (cancelText == null ? "null" : "empty"));
                Assert.AreEqual(0.0f, d.confirmButton.transform.localPosition.x, 1e-4);
                Key(kEscape);
                d.Cancel();
                Assert.AreEqual(new List<string>(), s_Answers);
                Assert.AreEqual(1, Open().Count);
                Key(kReturn);
                Assert.AreEqual(new List<string> { "confirmed" }, s_Answers);
                Assert.AreEqual(0, Open().Count);
            }
        }

        [Test]
        public void KeysAndButtonsAnswerOnceAndTheDialogGoes()
        {
            // how the dialog is answered, the answer heard
            object[][] cases =
            {
                new object[] { "return", "confirmed" },
                new object[] { "escape", "cancelled" },
                new object[] { "confirm button", "confirmed" },
                new object[] { "cancel button", "cancelled" },
                new object[] { "both buttons", "confirmed" },
            };
            foreach (object[] c in cases)
            {
                Prefab();
                PopupDialog.Show("T", "M", "Cancel", Heard);
                PopupDialog d = Open()[0];
                EngineState.InputFrame(1.0f / 60.0f);
                switch ((string)c[0])
                {
                    case "return": Key(kReturn); break;
                    case "escape": Key(kEscape); break;
                    case "confirm button": d.confirmButton.GetComponent<InputButton>().Fire(); break;
                    case "cancel button": d.cancelButton.GetComponent<InputButton>().Fire(); break;
                    case "both buttons":
                        d.confirmButton.GetComponent<InputButton>().Fire();
                        d.cancelButton.GetComponent<InputButton>().Fire();
                        break;
                }
                EngineState.InputFrame(1.0f / 60.0f);
                Assert.AreEqual(new List<string> { (string)c[1] }, s_Answers, (string)c[0]);
                Assert.AreEqual(0, Open().Count, (string)c[0]);
            }
        }

        [Test]
        public void TheKeyboardIsOffUntilTheLastDialogGoes()
        {
            Prefab();
            PopupDialog.Show("first", "M", "Cancel", Heard);
            Assert.IsFalse(KeyInput.KeysEnabled);
            PopupDialog.Show("second", "M", "Cancel", Heard);
            List<PopupDialog> open = Open();
            Assert.AreEqual(2, open.Count);
            PopupDialog first = open[0].titleLabel.text == "first" ? open[0] : open[1];
            PopupDialog second = first == open[0] ? open[1] : open[0];
            first.Confirm();
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.IsFalse(KeyInput.KeysEnabled, "the first of two to go keeps the keyboard off");
            Assert.AreEqual(1, PopupDialog.OpenCount);
            second.Cancel();
            EngineState.InputFrame(1.0f / 60.0f);
            Assert.IsTrue(KeyInput.KeysEnabled, "the last to go gives it back");
            Assert.AreEqual(0, PopupDialog.OpenCount);
            Assert.AreEqual(new List<string> { "confirmed", "cancelled" }, s_Answers);
        }

        [Test]
        public void AMissingPrefabIsAnErrorAndNoDialog()
        {
            // Clearing the scene destroys any prefab an earlier test registered.
            ScreensScene.Clear();
            KeyInput.KeysEnabled = true;
            PopupDialog.Show("T", "M", "", Heard);
            Assert.IsTrue(KeyInput.KeysEnabled);
            Assert.AreEqual(0, PopupDialog.OpenCount);
            List<string> problems = ScreensScene.Problems();
            Assert.IsTrue(problems.Count > 0 && problems[problems.Count - 1].Contains(PopupDialog.PopupDialogResourcePath), string.Join("\n", problems.ToArray()));
        }
    }
}
