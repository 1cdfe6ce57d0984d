// Written by Fixtures/jump_model.py; do not edit.
namespace InputTests
{
    static class JumpGoldens
    {
        // Height above the take-off point after each step in the air.
        public static readonly float[] Heights =
        {
            0.399999976f, 0.761999965f, 1.08599997f, 1.37199998f, 1.62f, 1.83000004f,
            2.00200009f, 2.13600016f, 2.23200011f, 2.2900002f, 2.31000018f, 2.29200029f,
            2.2360003f, 2.14200044f, 2.01000047f, 1.84000051f, 1.63200057f, 1.38600063f,
            1.10200071f, 0.780000806f, 0.420000881f, 0.0220009685f,
        };
    }
}
