using System;
using System.Runtime.Serialization;

namespace QuarnEngine
{
    // The engine's own exception: native code raises it for engine errors
    // that a script caused.
    [Serializable]
    public class QuarnException : Exception
    {
        const int kResult = unchecked((int)0x80004003);

        public QuarnException() : base("A Quarn Engine error occurred.")
        {
            HResult = kResult;
        }

        public QuarnException(string message) : base(message)
        {
            HResult = kResult;
        }

        public QuarnException(string message, Exception innerException) : base(message, innerException)
        {
            HResult = kResult;
        }

        protected QuarnException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
