#include "Runtime/Serialize/SerializeTraits.h"

void SwapEndianArray(void* data, size_t bytes, int unit)
{
    UInt8* p = static_cast<UInt8*>(data);
    switch (unit)
    {
    case 2:
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            UInt16 v;
            memcpy(&v, p + i, 2);
            v = __builtin_bswap16(v);
            memcpy(p + i, &v, 2);
        }
        break;
    case 4:
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            UInt32 v;
            memcpy(&v, p + i, 4);
            v = __builtin_bswap32(v);
            memcpy(p + i, &v, 4);
        }
        break;
    case 8:
        for (size_t i = 0; i + 8 <= bytes; i += 8)
        {
            UInt64 v;
            memcpy(&v, p + i, 8);
            v = __builtin_bswap64(v);
            memcpy(p + i, &v, 8);
        }
        break;
    default:
        break;
    }
}
