using System;
using System.IO;
using System.Text;

namespace QuarnEngine
{
    // Everything scripts write to the console goes to the engine's console.
    // The engine installs it as soon as the engine assembly is loaded, before
    // any script runs.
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
