/*
 * Checks the type tree that TypeTreeTransfer builds while an object's Transfer method runs.
 * BuildTree opens a root node, lets Labelled::Transfer add its fields below it and closes the
 * root. The tests then find nodes by dotted path and compare their sizes, offsets, indices, flags
 * and father pointers. Labelled mixes plain fields, a string and a nested struct, so one tree
 * holds both fixed and variable-sized nodes.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

#include <gtest/gtest.h>

namespace
{
struct FourFloats
{
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(FourFloats)
    float a = 0, b = 0, c = 0, d = 0;
};
template<class TransferFunction>
void FourFloats::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
    TRANSFER(c);
    TRANSFER(d);
}

struct Labelled
{
    DECLARE_SERIALIZE(Labelled)
    int m_Count = 0;
    bool m_Flag = false;
    std::string m_Label;
    FourFloats m_Box;
};
template<class TransferFunction>
void Labelled::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Count);
    transfer.Transfer(m_Flag, "m_Flag", 0x10);
    // Marks the field transferred just before it, so m_Flag ends up with 0x10 and the align mark
    // together. Moving this call would mark another node.
    transfer.Align();
    transfer.Transfer(m_Label, "m_Label", kDebugPropertyMask);
    TRANSFER(m_Box);
}

TypeTree BuildTree(Labelled& object, int options = 0)
{
    TypeTree tree;
    // The object's address and size give the transfer a base for byte offsets and a way to tell
    // that a value lies outside the object.
    TypeTreeTransfer transfer(tree, options, &object, sizeof(object));
    // The root has to be open before the fields are transferred, so that they become its children,
    // and is closed only after the last one.
    transfer.BeginTransfer("Base", "Labelled", &object, kNoTransferFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
    return tree;
}
} // namespace

TEST(TypeTree, SizesOffsetsAndIndicesFollowTheFields)
{
    Labelled object;
    const TypeTree tree = BuildTree(object);
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("Labelled", tree.m_Type);
    // A string anywhere makes every enclosing node variable-sized.
    EXPECT_EQ(-1, tree.m_ByteSize);
    ASSERT_EQ(4u, tree.m_Children.size());

    const TypeTree* box = GetTypeTreeChild(tree, "m_Box");
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("FourFloats", box->m_Type);
    // Four floats of 4 bytes each; with no string inside, the size stays fixed.
    EXPECT_EQ(16, box->m_ByteSize);
    // Measured from the real object, because the size of std::string and the padding differ
    // between platforms.
    const int boxOffset = static_cast<int>(reinterpret_cast<char*>(&object.m_Box) - reinterpret_cast<char*>(&object));
    EXPECT_EQ(boxOffset, box->m_ByteOffset);
    EXPECT_EQ(boxOffset + 8, GetTypeTreeChild(tree, "m_Box.c")->m_ByteOffset);
    EXPECT_EQ(&tree, box->m_Father);

    // Fields are numbered in transfer order, the root being 0.
    const char* const order[] = { "m_Count", "m_Flag", "m_Label", "m_Label.Array", "m_Label.Array.size", "m_Label.Array.data", "m_Box", "m_Box.a" };
    // Numbering goes depth first: m_Label is 3, its three inner nodes take 4 to 6, and only then
    // does m_Box get 7 and m_Box.a 8.
    for (int i = 0; i < 8; ++i)
    {
        const TypeTree* node = GetTypeTreeChild(tree, order[i]);
        ASSERT_NE(nullptr, node) << order[i];
        EXPECT_EQ(i + 1, node->m_Index) << order[i];
    }

    const TypeTree* data = GetTypeTreeChild(tree, "m_Label.Array.data");
    EXPECT_EQ("char", data->m_Type);
    EXPECT_EQ(1, data->m_ByteSize);
    // A sample element stands outside the object.
    EXPECT_EQ(-1, data->m_ByteOffset);
    EXPECT_EQ(1, GetTypeTreeChild(tree, "m_Label.Array")->m_IsArray);
}

TEST(TypeTree, MetaFlagsInheritDownAndAlignmentMarksGoUp)
{
    Labelled object;
    const TypeTree tree = BuildTree(object);
    EXPECT_EQ(0x10 | kAlignBytesFlag, GetTypeTreeChild(tree, "m_Flag")->m_MetaFlag);
    // The string aligns after its array; the mark climbs to every ancestor.
    const TypeTree* label = GetTypeTreeChild(tree, "m_Label");
    // The label has only the mark for an aligned child; the align mark itself sits on its array
    // node.
    EXPECT_EQ(kDebugPropertyMask | kAnyChildUsesAlignBytesFlag, label->m_MetaFlag);
    EXPECT_TRUE(tree.m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    // Children inherit their father's flags, but never the align mark.
    EXPECT_EQ(kDebugPropertyMask | kHideInEditorMask | kAlignBytesFlag, GetTypeTreeChild(tree, "m_Label.Array")->m_MetaFlag);
    EXPECT_EQ(kDebugPropertyMask | kHideInEditorMask, GetTypeTreeChild(tree, "m_Label.Array.size")->m_MetaFlag);
    // Flags do not spread between siblings: m_Box follows two fields with flags and still has
    // none.
    EXPECT_EQ(0, GetTypeTreeChild(tree, "m_Box")->m_MetaFlag);
}

TEST(TypeTree, DebugPropertiesCanGoUnnumbered)
{
    Labelled object;
    const TypeTree tree = BuildTree(object, kIgnoreDebugPropertiesOption);
    EXPECT_EQ(-1, GetTypeTreeChild(tree, "m_Label")->m_Index);
    EXPECT_EQ(-1, GetTypeTreeChild(tree, "m_Label.Array.data")->m_Index);
    // m_Count is 1 and m_Flag is 2. The label and its inner nodes use up no numbers, so m_Box gets
    // 3 where it would otherwise get 7.
    EXPECT_EQ(3, GetTypeTreeChild(tree, "m_Box")->m_Index);
}

TEST(TypeTree, ChildLookupNeedsEveryComponentToMatch)
{
    Labelled object;
    const TypeTree tree = BuildTree(object);
    struct Case { const char* path; bool found; };
    // A prefix such as "m_Bo" is no match, a trailing or leading dot leaves an empty component
    // that matches no child, and an empty path gives null, not the root.
    const Case cases[] = {
        { "m_Box.d", true },
        { "m_Box.", false },
        { "m_Box.e", false },
        { "m_Bo", false },
        { "", false },
        { ".m_Box", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, GetTypeTreeChild(tree, c.path) != nullptr) << c.path;
}

TEST(TypeTree, CopiesKeepFathersInsideTheCopy)
{
    Labelled object;
    const TypeTree tree = BuildTree(object);
    // Father links are plain pointers, so copying them unchanged would leave the copy's nodes
    // pointing into the first tree.
    TypeTree copy = tree;
    const TypeTree* size = GetTypeTreeChild(copy, "m_Label.Array.size");
    ASSERT_NE(nullptr, size);
    EXPECT_EQ(GetTypeTreeChild(copy, "m_Label.Array"), size->m_Father);
    EXPECT_EQ(&copy, GetTypeTreeChild(copy, "m_Label")->m_Father);
    // A move gives the root a new address, so its direct children must be pointed at it again.
    TypeTree moved = std::move(copy);
    EXPECT_EQ(&moved, GetTypeTreeChild(moved, "m_Label")->m_Father);
}
