using QuarnEngine;

// The picture of a friends-list row: keeps the user record's third value
// (the address of the user's picture) that the row was built for.
public class FriendPicture : MonoBehaviour
{
    public string userValue;
}
