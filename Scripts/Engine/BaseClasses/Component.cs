using System;

namespace QuarnEngine
{
    // The base of every managed wrapper of a component: something attached to
    // a game object. The searches below run on that game object.
    public partial class Component : Object
    {
        public T GetComponent<T>() where T : Component
        {
            return gameObject.GetComponent<T>();
        }

        public Component GetComponentInHierarchy(Type type)
        {
            return gameObject.GetComponentInHierarchy(type);
        }

        public T GetComponentInHierarchy<T>() where T : Component
        {
            return gameObject.GetComponentInHierarchy<T>();
        }

        public Component[] GetComponentsInHierarchy(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInHierarchy(type, includeInactive);
        }

        public Component[] GetComponentsInHierarchy(Type type)
        {
            return gameObject.GetComponentsInHierarchy(type);
        }

        public T[] GetComponentsInHierarchy<T>(bool includeInactive) where T : Component
        {
            return gameObject.GetComponentsInHierarchy<T>(includeInactive);
        }

        public T[] GetComponentsInHierarchy<T>() where T : Component
        {
            return gameObject.GetComponentsInHierarchy<T>();
        }
    }
}
