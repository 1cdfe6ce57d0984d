using System;
using System.Collections.Generic;
using System.Reflection;

// Reading the target paths of number displays and buttons: "Object.Component.member"
// or "Type.member".
public static class MemberBinding
{
    // Split at '.', empty parts dropped, each part trimmed: " A . B..c" is A, B, c.
    public static string[] SplitPath(string path)
    {
        List<string> parts = new List<string>();
        foreach (string part in path.Split(new char[] { '.' }, StringSplitOptions.RemoveEmptyEntries))
        {
            string trimmed = part.Trim();
            if (trimmed.Length > 0)
                parts.Add(trimmed);
        }
        return parts.ToArray();
    }

    // A type by its full name in any loaded assembly, so that a toolkit
    // component can name the game's own classes; null when there is none.
    public static Type FindType(string name)
    {
        Type type = Type.GetType(name);
        if (type != null)
            return type;
        foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
        {
            type = assembly.GetType(name);
            if (type != null)
                return type;
        }
        return null;
    }

    public static MemberInfo[] StaticMembers(Type type, string name)
    {
        return type.GetMember(name, BindingFlags.Public | BindingFlags.Static);
    }

    public static MemberInfo[] InstanceMembers(Type type, string name)
    {
        return type.GetMember(name, BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static);
    }
}
