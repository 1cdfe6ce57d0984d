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

        // What a component tells of its game object: "gameObject=<name or
        // null>" and, for each member that needs the game object, its value
        // or the exception it raised.
        public static string DescribeOwner(Component component)
        {
            GameObject owner = component.gameObject;
            string text = "gameObject=" + (owner == null ? "null" : owner.name);
            text += " transform=" + Try(() => component.transform == null ? "null" : "found");
            text += " tag=" + Try(() => component.tag);
            text += " GetComponent=" + Try(() => component.GetComponent(typeof(Transform)) == null ? "null" : "found");
            return text;
        }

        static string Try(Func<string> read)
        {
            try
            {
                return read();
            }
            catch (Exception e)
            {
                return e.GetType().Name + "[" + e.Message + "]";
            }
        }
    }

    public class Record : NativeRecordWrapper
    {
    }
}
