using System;

namespace QuarnEngine
{
    // A private, protected or internal field marked with it is stored with its
    // script like a public one.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // Every private, protected and internal field that the marked class itself
    // declares is stored with its script; classes derived from it decide for
    // their own fields.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // A field marked with it is still stored with its script, only not shown
    // by the settings editor.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute
    {
    }
}
