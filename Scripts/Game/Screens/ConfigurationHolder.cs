using QuarnEngine;

// One configured value inside a resource. The menu hands the server
// configuration's value to the online high-score service: it names the
// entry of the service settings that holds the service's key, so no key
// lives in the data.
public class ConfigurationHolder : MonoBehaviour
{
    public string configValue;
}
