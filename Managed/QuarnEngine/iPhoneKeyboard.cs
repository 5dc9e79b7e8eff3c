using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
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

    // The options of an open, passed by address: native code reads this exact block.
    [StructLayout(LayoutKind.Sequential)]
    internal struct iPhoneKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardType;
        public bool autocorrection;
        public bool multiline;
        public bool secure;
        public bool alert;
    }

    // The on-screen keyboard; its first field is the native keyboard record, zero once released.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class iPhoneKeyboard
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void iPhoneKeyboard_InternalConstructorHelper(ref iPhoneKeyboard_InternalConstructorHelperArguments arguments,
                                                                     string text, string textPlaceholder);

        public iPhoneKeyboard(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline,
                              bool secure, bool alert, string textPlaceholder)
        {
            iPhoneKeyboard_InternalConstructorHelperArguments arguments = new iPhoneKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardType = Convert.ToUInt32(keyboardType);
            arguments.autocorrection = autocorrection;
            arguments.multiline = multiline;
            arguments.secure = secure;
            arguments.alert = alert;
            iPhoneKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType = iPhoneKeyboardType.Default,
                                          bool autocorrection = true, bool multiline = false, bool secure = false)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline,
                                          bool secure, bool alert, string textPlaceholder)
        {
            return new iPhoneKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
        }

        // "" once the keyboard was released.
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Whether the user finished input; false once the keyboard was released.
        public extern bool done { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();

        ~iPhoneKeyboard() { Destroy(); }
    }
}
