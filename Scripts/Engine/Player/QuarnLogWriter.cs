using System;
using System.IO;
using System.Text;

namespace QuarnEngine
{
    // Everything scripts write to the console goes to the engine's console.
    // The engine installs it when the runtime first makes the console's
    // statics, before the console's first use: a start whose scripts never
    // write to the console never starts it.
    internal sealed partial class QuarnLogWriter : TextWriter
    {
        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        public override void Write(char value)
        {
            WriteStringToQuarnLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToQuarnLog(s);
        }

        internal static void Init()
        {
            Console.SetOut(new QuarnLogWriter());
        }
    }
}
