using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // A thing in the scene: a name, a tag, a layer, an active flag and its
    // components, among them always a Transform.
    public sealed partial class GameObject : Object
    {
        // A new active game object with a Transform.
        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        // Named "New Game Object".
        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        // With a component of each type added in order.
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type type in components)
                AddComponent(type);
        }

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        // By engine class or script class name.
        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsWithCorrectReturnType(typeof(T));
        }

        // The first component of the type on this game object when it is
        // active, else on its descendants, depth first.
        public Component GetComponentInHierarchy(Type type)
        {
            if (active)
            {
                Component found = GetComponent(type);
                if (found != null)
                    return found;
            }
            Transform own = transform;
            if (own != null)
            {
                foreach (Transform child in own)
                {
                    Component found = child.gameObject.GetComponentInHierarchy(type);
                    if (found != null)
                        return found;
                }
            }
            return null;
        }

        public T GetComponentInHierarchy<T>() where T : Component
        {
            return GetComponentInHierarchy(typeof(T)) as T;
        }

        // The components of the type on this game object and all its
        // descendants, depth first; those of inactive game objects only when
        // includeInactive is set.
        public Component[] GetComponentsInHierarchy(Type type, bool includeInactive)
        {
            List<Component> found = new List<Component>();
            CollectComponentsInHierarchy(type, found, includeInactive);
            Array typed = Array.CreateInstance(type, found.Count);
            for (int i = 0; i < found.Count; i++)
                typed.SetValue(found[i], i);
            return typed as Component[] ?? found.ToArray();
        }

        public Component[] GetComponentsInHierarchy(Type type)
        {
            return GetComponentsInHierarchy(type, false);
        }

        public T[] GetComponentsInHierarchy<T>(bool includeInactive) where T : Component
        {
            List<Component> found = new List<Component>();
            CollectComponentsInHierarchy(typeof(T), found, includeInactive);
            T[] typed = new T[found.Count];
            for (int i = 0; i < found.Count; i++)
                typed[i] = (T)found[i];
            return typed;
        }

        public T[] GetComponentsInHierarchy<T>() where T : Component
        {
            return GetComponentsInHierarchy<T>(false);
        }

        void CollectComponentsInHierarchy(Type type, List<Component> found, bool includeInactive)
        {
            if (includeInactive || active)
            {
                Component[] own = GetComponents(type);
                if (own != null)
                    found.AddRange(own);
            }
            Transform self = transform;
            if (self == null)
                return;
            foreach (Transform child in self)
                child.gameObject.CollectComponentsInHierarchy(type, found, includeInactive);
        }

        // Sets the flag on every descendant first, then on this game object.
        public void SetActiveWithChildren(bool state)
        {
            foreach (Transform child in transform)
                child.gameObject.SetActiveWithChildren(state);
            active = state;
        }

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        // Adds a component of the engine class or script class; null, with
        // the reason in the log, when it cannot be added.
        public Component AddComponent(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }

        public GameObject gameObject
        {
            get { return this; }
        }
    }
}
