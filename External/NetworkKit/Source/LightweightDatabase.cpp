/*
 * Turns database requests and tables into bit streams and back, and sends requests to a server
 * through a client's peer. The stream carries no field tags, so each reader must take the same
 * fields, in the same order and widths, as its writer. Request writers put the message identifier
 * first, but the request readers start after it, so their caller must already have consumed that
 * byte. A reader returns false on short or out-of-range input and may leave its output partly
 * filled.
 */
#include "External/NetworkKit/LightweightDatabase.h"

#include <cstring>

namespace NetKit
{

namespace
{
void WriteDouble(BitStream& out, double value)
{
    std::uint64_t bits;
    // Copying the bytes gives the exact bit pattern as an integer the stream can write; reading
    // the double through an integer pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    out.Write(bits);
}

bool ReadDouble(BitStream& in, double& value)
{
    std::uint64_t bits = 0;
    if (!in.Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(bits));
    return true;
}

void WritePassword(BitStream& out, const std::string& password)
{
    // One flag bit says whether a string follows, so an empty password costs a single bit.
    out.WriteBit(!password.empty());
    if (!password.empty())
        EncodeString(password, kDatabaseMaxName, out);
}

bool ReadPassword(BitStream& in, std::string& password)
{
    bool has = false;
    if (!in.ReadBit(has))
        return false;
    // Clears a reused string, so that a request without a password does not keep the previous one.
    password.clear();
    return !has || DecodeString(password, kDatabaseMaxName, in);
}

bool ReadVersion(BitStream& in, ProtocolVersion& version)
{
    // No length is sent, so both ends must agree on the size of ProtocolVersion.
    return in.ReadBytes(version.data(), version.size());
}

// A cell's value by its column's type; a binary value's length is a 32-bit
// count checked against the bytes present.
void WriteCellValue(BitStream& out, DatabaseColumnType type, const DatabaseCell& cell)
{
    out.WriteBit(cell.isEmpty);
    if (cell.isEmpty)
        return;
    if (type == DB_NUMERIC)
        WriteDouble(out, cell.number);
    else if (type == DB_STRING)
        EncodeString(cell.bytes, kDatabaseMaxCell, out);
    else
    {
        out.Write(static_cast<std::uint32_t>(cell.bytes.size()));
        out.WriteBytes(cell.bytes.data(), cell.bytes.size());
    }
}

bool ReadCellValue(BitStream& in, DatabaseColumnType type, DatabaseCell& cell)
{
    // Starts from a fresh cell, so a reused one keeps no number or bytes from an earlier read.
    cell = DatabaseCell();
    bool empty = true;
    if (!in.ReadBit(empty))
        return false;
    cell.isEmpty = empty;
    if (empty)
        return true;
    if (type == DB_NUMERIC)
        return ReadDouble(in, cell.number);
    if (type == DB_STRING)
        return DecodeString(cell.bytes, kDatabaseMaxCell, in);
    std::uint32_t length = 0;
    // Checked before the resize, so a false length cannot force a large allocation. With 17 unread
    // bits, 17 / 8 = 2, and a length of 3 is refused.
    if (!in.Read(length) || in.GetNumberOfUnreadBits() / 8 < length)
        return false;
    cell.bytes.resize(length);
    return in.ReadBytes(cell.bytes.data(), length);
}

bool ValidType(std::uint8_t type)
{
    // The byte is unsigned, so one upper bound is enough. It must pass before the cast to the
    // enum, and a type numbered above DB_BINARY would be refused until this bound moves.
    return type <= DB_BINARY;
}
} // namespace

void WriteQueryRequest(BitStream& out, const ProtocolVersion& version, const std::string& table, const std::string& password)
{
    out.Write(static_cast<std::uint8_t>(ID_DATABASE_QUERY_REQUEST));
    out.WriteBytes(version.data(), version.size());
    EncodeString(table, kDatabaseMaxName, out);
    WritePassword(out, password);
    // No column subset, no filters, no row identifiers.
    out.Write(static_cast<std::uint8_t>(0));
    out.Write(static_cast<std::uint8_t>(0));
    // The row count takes 32 bits where the two counts before it take 8; ReadQueryRequest relies
    // on these widths.
    out.Write(static_cast<std::uint32_t>(0));
}

void WriteUpdateRowRequest(BitStream& out, const ProtocolVersion& version, const std::string& table, const std::string& password,
                           RowUpdateMode mode, const std::uint32_t* rowID, const std::vector<DatabaseCellUpdate>& cells)
{
    out.Write(static_cast<std::uint8_t>(ID_DATABASE_UPDATE_ROW));
    out.WriteBytes(version.data(), version.size());
    EncodeString(table, kDatabaseMaxName, out);
    WritePassword(out, password);
    out.Write(static_cast<std::uint8_t>(mode));
    // The flag tells the reader whether 32 bits of identifier follow; a null rowID sends the flag
    // alone.
    out.WriteBit(rowID != nullptr);
    if (rowID != nullptr)
        out.Write(*rowID);
    out.Write(static_cast<std::uint8_t>(cells.size()));
    for (const DatabaseCellUpdate& update : cells)
    {
        EncodeString(update.columnName, kDatabaseMaxName, out);
        // The type goes ahead of the value because ReadCellValue needs it to choose the decoding.
        out.Write(static_cast<std::uint8_t>(update.columnType));
        WriteCellValue(out, update.columnType, update.cell);
    }
}

void WriteRemoveRowRequest(BitStream& out, const std::string& table, const std::string& password, std::uint32_t rowID)
{
    out.Write(static_cast<std::uint8_t>(ID_DATABASE_REMOVE_ROW));
    EncodeString(table, kDatabaseMaxName, out);
    WritePassword(out, password);
    out.Write(rowID);
}

bool ReadQueryRequest(BitStream& in, DatabaseRequest& out)
{
    std::uint8_t columns = 0, filters = 0;
    std::uint32_t rows = 0;
    // The three counts are read so that a truncated request fails, but their values are not passed
    // on.
    return ReadVersion(in, out.version) && DecodeString(out.table, kDatabaseMaxName, in) && ReadPassword(in, out.password) &&
           in.Read(columns) && in.Read(filters) && in.Read(rows);
}

bool ReadUpdateRowRequest(BitStream& in, DatabaseRequest& out)
{
    std::uint8_t mode = 0, count = 0;
    // The order of the tests is the wire order, and the first failure stops the reading. Without
    // the flag, out.rowID keeps its old value, so hasRowID must be consulted first.
    if (!ReadVersion(in, out.version) || !DecodeString(out.table, kDatabaseMaxName, in) || !ReadPassword(in, out.password) ||
        !in.Read(mode) || mode > RUM_ADD_NEW_ROW || !in.ReadBit(out.hasRowID) || (out.hasRowID && !in.Read(out.rowID)) ||
        !in.Read(count))
        return false;
    out.mode = static_cast<RowUpdateMode>(mode);
    // Drops cells left from an earlier request, since the loop only appends.
    out.cells.clear();
    for (unsigned i = 0; i < count; ++i)
    {
        DatabaseCellUpdate update;
        std::uint8_t type = 0;
        if (!DecodeString(update.columnName, kDatabaseMaxName, in) || !in.Read(type) || !ValidType(type))
            return false;
        update.columnType = static_cast<DatabaseColumnType>(type);
        if (!ReadCellValue(in, update.columnType, update.cell))
            return false;
        out.cells.push_back(std::move(update));
    }
    return true;
}

bool ReadRemoveRowRequest(BitStream& in, DatabaseRequest& out)
{
    return DecodeString(out.table, kDatabaseMaxName, in) && ReadPassword(in, out.password) && in.Read(out.rowID);
}

void WriteTable(BitStream& out, const DatabaseTable& table)
{
    out.Write(static_cast<std::uint32_t>(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        EncodeString(column.name, kDatabaseMaxName, out);
        out.Write(static_cast<std::uint8_t>(column.type));
    }
    out.Write(static_cast<std::uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        out.Write(row.rowID);
        // The column list sets how many cells go out, as the reader expects one per column. With
        // three columns and a row of two cells, the third is sent as a default cell; surplus cells
        // are not sent.
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            WriteCellValue(out, table.columns[c].type, c < row.cells.size() ? row.cells[c] : DatabaseCell());
    }
}

bool ReadTable(BitStream& in, DatabaseTable& out)
{
    out = DatabaseTable();
    std::uint32_t columnCount = 0;
    // A column takes at least 24 bits (an empty name and its type).
    if (!in.Read(columnCount) || in.GetNumberOfUnreadBits() / 24 < columnCount)
        return false;
    out.columns.resize(columnCount);
    for (DatabaseColumn& column : out.columns)
    {
        std::uint8_t type = 0;
        if (!DecodeString(column.name, kDatabaseMaxName, in) || !in.Read(type) || !ValidType(type))
            return false;
        column.type = static_cast<DatabaseColumnType>(type);
    }
    std::uint32_t rowCount = 0;
    // A row takes at least its identifier and one empty flag per column.
    const std::size_t rowBits = 32 + columnCount;
    // The divisor is at least 32, even for a table without columns. With three columns it is 35,
    // so 100 unread bits admit at most 2 rows, and a larger count fails before the resize.
    if (!in.Read(rowCount) || in.GetNumberOfUnreadBits() / rowBits < rowCount)
        return false;
    out.rows.resize(rowCount);
    for (DatabaseRow& row : out.rows)
    {
        if (!in.Read(row.rowID))
            return false;
        row.cells.resize(columnCount);
        // Cells carry no type of their own, so the columns must be read before the rows.
        for (std::size_t c = 0; c < columnCount; ++c)
            if (!ReadCellValue(in, out.columns[c].type, row.cells[c]))
                return false;
    }
    return true;
}

bool LightweightDatabaseClient::QueryTable(const ProtocolVersion& version, const std::string& table, const std::string& password,
                                           const SystemAddress& server)
{
    // Without a peer nothing is sent and the call fails.
    if (m_Peer == nullptr)
        return false;
    // Comes before the send, so that the peer has been told of the server by the time an answer
    // can arrive.
    m_Peer->ExpectServiceReplies(server);
    BitStream out;
    WriteQueryRequest(out, version, table, password);
    // The result is that of the send alone; it does not say whether the server accepted the query.
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

bool LightweightDatabaseClient::UpdateRow(const ProtocolVersion& version, const std::string& table, const std::string& password,
                                          RowUpdateMode mode, const std::uint32_t* rowID, const std::vector<DatabaseCellUpdate>& cells,
                                          const SystemAddress& server)
{
    if (m_Peer == nullptr)
        return false;
    m_Peer->ExpectServiceReplies(server);
    BitStream out;
    // A null rowID passes through to the writer, which then marks the identifier as absent.
    WriteUpdateRowRequest(out, version, table, password, mode, rowID, cells);
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

bool LightweightDatabaseClient::RemoveRow(const std::string& table, const std::string& password, std::uint32_t rowID,
                                          const SystemAddress& server)
{
    if (m_Peer == nullptr)
        return false;
    m_Peer->ExpectServiceReplies(server);
    BitStream out;
    WriteRemoveRowRequest(out, table, password, rowID);
    // Uses the same ordered channel, 0, as the other two requests, so removals keep their place
    // among queries and updates to that server.
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

} // namespace NetKit
