#pragma once

// The fixed-width names that serialized data is described in, the meta flags
// every field visit carries and the option bits of the byte transfers.

#include <cstdint>

typedef int8_t SInt8;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint64_t UInt64;

// The meta-flags word of a field. Bits without a name here are stored in type
// trees and mean nothing to the player.
enum TransferMetaFlags
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    // Remapping through a table leaves this reference as it is (unless it is dropped).
    kDontRemapMask = 0x2,
    // A remap with the drop option sets this reference to 0 (tested first).
    kMayDropMask = 0x4,
    // A strong reference: collecting dependencies follows only these.
    kStrongPPtrMask = 0x40,
    // A reference missing from the remap table becomes 0.
    kClearMissingMask = 0x80,
    // With type-tree option kIgnoreDebugPropertiesOption the node gets no index.
    kDebugPropertyMask = 0x1000,
    // The node of a vector, quaternion or colour.
    kTransferAsArrayEntryNameInMetaFiles = 0x2000,
    // Type tree only: the stream aligns to 4 bytes after this field.
    kAlignBytesFlag = 0x4000,
    // Type tree only: some descendant of this node aligns. Never inherited downwards.
    kAnyChildUsesAlignBytesFlag = 0x8000,
};

// Option bits of the byte transfers.
enum TransferOptions
{
    kNoTransferOptions = 0,
    // References are stored file-relative as (m_FileID, m_PathID) and converted
    // through the persistent manager; without it m_FileID is the instance ID.
    kReadWriteFromSerializedFile = 0x1,
    // Type trees: nodes marked kDebugPropertyMask get no index.
    kIgnoreDebugPropertiesOption = 0x20,
    kSerializedFileOption = 0x100,
    // The data comes from a file of the other byte order.
    kSwapEndianess = 0x200,
    // The object is read for the loading thread.
    kThreadedSerialization = 0x800000,
    // Objects read from the built-in resources file get every hide flag.
    kResourcesFileOption = 0x1000000,
};
