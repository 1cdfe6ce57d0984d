using System;
using System.Collections.Generic;
using System.Reflection;
using QuarnEngine;

// Reading the target paths of number displays and buttons: "Object.Component.member"
// or "Type.member".
public static class MemberBinding
{
    // Split at '.', empty parts dropped, then each part trimmed: " A . B..c" is
    // A, B, c, but a part of blanks only stays as an empty part, so
    // "Obj. .Comp.member" has four parts and names nothing.
    public static string[] SplitPath(string path)
    {
        string[] parts = path.Split(new char[] { '.' }, StringSplitOptions.RemoveEmptyEntries);
        for (int i = 0; i < parts.Length; i++)
            parts[i] = parts[i].Trim();
        return parts;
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

    // The public static members of that name of the type of that name, with
    // no target. Null, with a warning naming what was looked for, when there
    // is no such type or member; path is the whole path, for the warning.
    public static MemberInfo[] FindStaticMembers(string typeName, string memberName, string path)
    {
        Type type = FindType(typeName);
        if (type == null)
        {
            Debug.LogWarning("Cannot bind " + path + ": no type '" + typeName + "' is known to bind to.");
            return null;
        }
        return Found(type.GetMember(memberName, BindingFlags.Public | BindingFlags.Static), path);
    }

    // The public members of that name of the component of that type name on
    // the game object of that name, which becomes the target.
    public static MemberInfo[] FindComponentMembers(string objectName, string componentName, string memberName, string path, out Component target)
    {
        target = null;
        GameObject go = GameObject.Find(objectName);
        if (go == null)
        {
            Debug.LogWarning("Cannot bind " + path + ": no game object is named '" + objectName + "'.");
            return null;
        }
        target = go.GetComponent(componentName);
        if (target == null)
        {
            Debug.LogWarning("Cannot bind " + path + ": game object '" + objectName + "' has no component " + componentName + ".");
            return null;
        }
        return Found(target.GetType().GetMember(memberName, BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static), path);
    }

    static MemberInfo[] Found(MemberInfo[] members, string path)
    {
        if (members.Length > 0)
            return members;
        Debug.LogWarning("Cannot bind " + path + ": no such public member.");
        return null;
    }

    // A delegate of type on the method: bound to target unless it is static.
    public static Delegate MakeDelegate(Type type, object target, MethodInfo method)
    {
        return method.IsStatic ? Delegate.CreateDelegate(type, method) : Delegate.CreateDelegate(type, target, method);
    }
}
