using QuarnEngine;

// Empty behaviours that keep a place on plug-in objects for components this
// player does not carry.
public class PluginPlaceholder : MonoBehaviour
{
}

public class PluginPlaceholder2 : MonoBehaviour
{
}
