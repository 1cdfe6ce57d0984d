using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Numbered as the platform's keyboard types.
    public enum iPhoneKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
    }

    // What the keyboard's construction call receives.
    [StructLayout(LayoutKind.Sequential)]
    struct iPhoneKeyboard_InternalConstructorHelperArguments
    {
        public string text;
        public string textPlaceholder;
        public int keyboardType;
        public int autocorrection;
        public int multiline;
        public int secure;
        public int alert;
    }

    // The on-screen keyboard, opened with some text; one is open at a time,
    // and opening another closes it. Poll text while the user types and done
    // for when they finish. Yielded from a coroutine, it resumes the
    // coroutine once the keyboard is up.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class iPhoneKeyboard
    {
        IntPtr m_KeyboardWrapper;

        public iPhoneKeyboard(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            iPhoneKeyboard_InternalConstructorHelperArguments arguments = new iPhoneKeyboard_InternalConstructorHelperArguments();
            arguments.text = text;
            arguments.textPlaceholder = textPlaceholder;
            arguments.keyboardType = (int)keyboardType;
            arguments.autocorrection = autocorrection ? 1 : 0;
            arguments.multiline = multiline ? 1 : 0;
            arguments.secure = secure ? 1 : 0;
            arguments.alert = alert ? 1 : 0;
            iPhoneKeyboard_InternalConstructorHelper(ref arguments);
        }

        ~iPhoneKeyboard()
        {
            Destroy();
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            return new iPhoneKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
        }
    }
}
