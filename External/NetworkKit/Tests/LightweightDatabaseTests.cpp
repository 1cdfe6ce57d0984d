// The database messages: what a client writes a server reads back whole, and
// a table cut short or claiming more than it holds is refused.

#include "External/NetworkKit/LightweightDatabase.h"

#include <gtest/gtest.h>

namespace
{
// Builds the table both tests write: one row with a value in each of its three cells, and one row
// whose cells are never set, so the empty case goes over the wire too.
NetKit::DatabaseTable SampleTable()
{
    NetKit::DatabaseTable table;
    table.columns = { { "Port", NetKit::DB_NUMERIC }, { "Game name", NetKit::DB_STRING }, { "IP address", NetKit::DB_BINARY } };
    NetKit::DatabaseRow row;
    row.rowID = 7;
    row.cells.resize(3);
    // The half is exact in binary, so the test can compare the number read back with plain
    // equality.
    row.cells[0].SetNumber(25000.5);
    row.cells[1].SetBytes("Friday");
    // The explicit length keeps the eight zero bytes after the eight characters; built from the
    // literal alone, the string would end at the first zero.
    row.cells[2].SetBytes(std::string("10.0.0.1\0\0\0\0\0\0\0\0", 16));
    table.rows.push_back(row);
    NetKit::DatabaseRow empty;
    empty.rowID = 8;
    empty.cells.resize(3);
    table.rows.push_back(empty);
    return table;
}
} // namespace

TEST(LightweightDatabaseTest, RequestsAndTablesReadBackAsWritten)
{
    std::vector<NetKit::DatabaseCellUpdate> cells(2);
    cells[0].columnName = "NAT";
    cells[0].cell.SetNumber(1);
    cells[1].columnName = "Comment";
    cells[1].columnType = NetKit::DB_STRING;
    cells[1].cell.SetBytes("bring snacks");
    const std::uint32_t row = 41;
    NetKit::BitStream update;
    NetKit::WriteUpdateRowRequest(update, { { 2, 0, 0 } }, "arena", "", NetKit::RUM_UPDATE_OR_ADD_ROW, &row, cells);
    // Steps over the one-byte message identifier, since the reader starts at what follows it.
    update.IgnoreBits(8);
    NetKit::DatabaseRequest request;
    ASSERT_TRUE(NetKit::ReadUpdateRowRequest(update, request));
    EXPECT_EQ((NetKit::ProtocolVersion{ { 2, 0, 0 } }), request.version);
    EXPECT_EQ("arena", request.table);
    EXPECT_TRUE(request.hasRowID);
    EXPECT_EQ(41u, request.rowID);
    // Asserted, not just expected, because the next lines index both cells.
    ASSERT_EQ(2u, request.cells.size());
    EXPECT_EQ(1.0, request.cells[0].cell.number);
    EXPECT_EQ("bring snacks", request.cells[1].cell.bytes);

    // A removal carries no protocol version: the table name follows the identifier.
    NetKit::BitStream remove;
    NetKit::WriteRemoveRowRequest(remove, "arena", "", 41);
    EXPECT_EQ(NetKit::ID_DATABASE_REMOVE_ROW, remove.GetData()[0]);
    // The zero and the five belong to the name "arena", five letters long; a version written
    // before it would push them further back.
    EXPECT_EQ(0, remove.GetData()[1]);
    EXPECT_EQ(5, remove.GetData()[2]);

    NetKit::BitStream stream;
    NetKit::WriteTable(stream, SampleTable());
    NetKit::DatabaseTable back;
    ASSERT_TRUE(NetKit::ReadTable(stream, back));
    ASSERT_EQ(2u, back.rows.size());
    EXPECT_EQ(25000.5, back.rows[0].cells[0].number);
    EXPECT_EQ("Friday", back.rows[0].cells[1].bytes);
    // Sixteen shows the trailing zeros survived; text cut at the first zero would give eight.
    EXPECT_EQ(16u, back.rows[0].cells[2].bytes.size());
    EXPECT_TRUE(back.rows[1].cells[1].isEmpty);
}

TEST(LightweightDatabaseTest, ATableCutShortOrClaimingTooMuchIsRefused)
{
    NetKit::BitStream whole;
    NetKit::WriteTable(whole, SampleTable());
    // The longest cut still lacks eight bits: a table of 100 bits would be tried at 0 to 92.
    for (std::size_t bits = 0; bits < whole.GetNumberOfBitsUsed() - 7; bits += 1)
    {
        // Each cut is given the same bytes, and only the bit count shrinks.
        NetKit::BitStream cut(whole.GetData(), whole.GetNumberOfBytesUsed(), bits);
        NetKit::DatabaseTable table;
        EXPECT_FALSE(NetKit::ReadTable(cut, table)) << bits;
    }
    // The first claim is 65536, one more than 16 bits can hold; the second is the largest 32-bit
    // value.
    for (std::uint32_t claimed : { 0x10000u, 0xFFFFFFFFu })
    {
        NetKit::BitStream columns;
        columns.Write(claimed);
        NetKit::DatabaseTable table;
        EXPECT_FALSE(NetKit::ReadTable(columns, table));
        NetKit::BitStream rows;
        // With no columns declared, the claim that follows is read as the row count.
        rows.Write(std::uint32_t(0));
        rows.Write(claimed);
        EXPECT_FALSE(NetKit::ReadTable(rows, table));
        NetKit::BitStream binary;
        binary.Write(std::uint32_t(1));
        NetKit::EncodeString("b", 256, binary);
        binary.Write(std::uint8_t(NetKit::DB_BINARY));
        binary.Write(std::uint32_t(1));
        binary.Write(std::uint32_t(1));
        // The zero bit marks the cell as not empty, so the claim lands where its byte length is
        // read, with no bytes behind it.
        binary.Write0();
        binary.Write(claimed);
        EXPECT_FALSE(NetKit::ReadTable(binary, table));
    }
}
