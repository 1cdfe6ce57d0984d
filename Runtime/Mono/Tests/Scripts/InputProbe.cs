using System;
using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

namespace ScriptingTests
{
    // What the input script tests ask scripts to do, one static method each;
    // the native tests call them and read the answers as text.
    public static class InputProbe
    {
        static iPhoneKeyboard keyboard;

        public static string Key(int code)
        {
            try
            {
                return Input.GetKey((KeyCode)code) + " " + Input.GetKeyDown((KeyCode)code);
            }
            catch (QuarnException e)
            {
                return e.Message;
            }
        }

        public static string MouseButton(int button)
        {
            return Input.GetMouseButton(button) + " " + Input.GetMouseButtonDown(button) + " " + Input.GetMouseButtonUp(button);
        }

        public static bool AnyKey()
        {
            return Input.anyKey;
        }

        public static string Mouse()
        {
            Vector3 position = Input.mousePosition;
            return position.x + "," + position.y + "," + position.z + " " + Input.anyKey;
        }

        public static string Touches()
        {
            string text = Input.touchCount.ToString();
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch touch = Input.GetTouch(i);
                text += " | " + touch.fingerId + " " + touch.phase + " " + touch.position.x + "," + touch.position.y + " d" +
                    touch.deltaPosition.x + "," + touch.deltaPosition.y + " t" + touch.deltaTime + " tap" + touch.tapCount;
            }
            return text;
        }

        public static string TouchAt(int index)
        {
            try
            {
                return Input.GetTouch(index).fingerId.ToString();
            }
            catch (QuarnException e)
            {
                return e.Message;
            }
        }

        public static string Device()
        {
            return Input.deviceOrientation + " " + iPhoneSettings.model + " " + iPhoneSettings.generation + " " + iPhoneSettings.uniqueIdentifier;
        }

        public static void OpenKeyboard(string text, bool multiline)
        {
            keyboard = iPhoneKeyboard.Open(text, iPhoneKeyboardType.Default, true, multiline, false);
        }

        public static void OpenKeyboardWithPlaceholder(string text, int type, string placeholder)
        {
            keyboard = iPhoneKeyboard.Open(text, (iPhoneKeyboardType)type, false, false, true, true, placeholder);
        }

        public static string KeyboardState()
        {
            return keyboard.text + "|" + keyboard.done;
        }

        static TextFieldProbe textField;

        public static void AddTextField(string text)
        {
            textField = new GameObject("TextField").AddComponent<TextFieldProbe>();
            textField.text = text;
        }

        // The field's text and whether an edit was ever committed.
        public static string TextFieldState()
        {
            return textField.text + "|" + textField.changed;
        }

        public static void DestroyKeyboard()
        {
            keyboard.Destroy();
        }

        // Leaves the keyboard to the collector, whose finalizer destroys it.
        public static void DropKeyboard()
        {
            keyboard = null;
        }

        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public static string NullKeyboard()
        {
            iPhoneKeyboard none = null;
            try
            {
                return none.text;
            }
            catch (NullReferenceException)
            {
                return "null reference";
            }
        }

        public static void AutorotateOnlyToLandscape()
        {
            iPhoneKeyboard.autorotateToPortrait = false;
            iPhoneKeyboard.autorotateToPortraitUpsideDown = false;
            iPhoneKeyboard.autorotateToLandscapeLeft = true;
            iPhoneKeyboard.autorotateToLandscapeRight = true;
        }

        // A game object whose script waits for the open keyboard to be up.
        public static void WaitForKeyboard()
        {
            GameObject waiter = new GameObject("Keyboard waiter");
            waiter.AddComponent<KeyboardWaiter>().Wait(keyboard);
        }

        public static string WaitedForKeyboard()
        {
            return KeyboardWaiter.resumed;
        }

        public static void AddReceiver(string name)
        {
            new GameObject(name).AddComponent<PostedMessageReceiver>();
        }

        public static void AddChildReceiver(string parent, string child)
        {
            GameObject father = new GameObject(parent);
            GameObject son = new GameObject(child);
            son.transform.parent = father.transform;
            son.AddComponent<PostedMessageReceiver>();
        }

        public static string TakeMessages()
        {
            string text = string.Join("|", PostedMessageReceiver.received.ToArray());
            PostedMessageReceiver.received.Clear();
            return text;
        }
    }

    public class KeyboardWaiter : MonoBehaviour
    {
        public static string resumed = "waiting";

        public void Wait(iPhoneKeyboard keyboard)
        {
            resumed = "waiting";
            StartCoroutine(WaitFor(keyboard));
        }

        IEnumerator WaitFor(iPhoneKeyboard keyboard)
        {
            yield return keyboard;
            resumed = "resumed";
        }
    }

    // Takes messages that native code posts, writing "<object>:<argument>".
    public class PostedMessageReceiver : MonoBehaviour
    {
        public static List<string> received = new List<string>();

        void OnMessage(string text)
        {
            received.Add(name + ":" + text);
        }

        void OnValue(object value)
        {
            received.Add(name + ":" + (value == null ? "null" : value.GetType().Name + " " + value));
        }
    }

    // A GUI text field in a behaviour of its own, as a menu would have one,
    // over the top left of the screen.
    public class TextFieldProbe : MonoBehaviour
    {
        public string text = "";
        public bool changed;

        void OnGUI()
        {
            GUI.changed = false;
            text = GUI.TextField(new Rect(0, 0, 200, 40), text, -1, new GUIStyle());
            changed |= GUI.changed;
        }
    }
}
