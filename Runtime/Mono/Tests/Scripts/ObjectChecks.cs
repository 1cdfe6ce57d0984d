using System;
using QuarnEngine;

namespace ScriptingTests
{
    // What a script sees of an engine object, alive or destroyed.
    public static class ObjectChecks
    {
        public static string Describe(QuarnEngine.Object target)
        {
            string text = (target == null ? "==null" : "!=null") + " " + (target ? "true" : "false");
            text += " " + (target != null ? "!=" : "==") + " " + (target.Equals(null) ? "equals-null" : "not-equals-null");
            try
            {
                text += " name=" + target.name;
            }
            catch (NullReferenceException e)
            {
                text += " NullReferenceException[" + e.Message + "]";
            }
            return text;
        }

        public static bool Same(QuarnEngine.Object a, QuarnEngine.Object b)
        {
            return a == b;
        }

        public static string Rename(QuarnEngine.Object target, string name)
        {
            target.name = name;
            return target.name;
        }

        public static int InstanceID(QuarnEngine.Object target)
        {
            return target.GetInstanceID();
        }

        public static bool IsNullRecord(NativeRecordWrapper record)
        {
            return record == null;
        }
    }

    public class Record : NativeRecordWrapper
    {
    }
}
