#pragma once

// The kit's lightweight database: tables of rows of typed cells kept by a
// server, and the client messages that query, add or update and remove rows.
// Queries (75) and row updates (76) carry the caller's 3-byte protocol
// version right after the identifier; removals (77) do not. A query result
// (78) is the whole table: its columns, then its rows.

#include "External/NetworkKit/NetworkKit.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NetKit
{

enum DatabaseMessageID : std::uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
};

enum DatabaseColumnType : std::uint8_t
{
    DB_NUMERIC = 0,
    DB_STRING = 1,
    DB_BINARY = 2,
};

// Row update modes: 0 update an existing row only, 1 update it or add one,
// 2 add a new row only.
enum RowUpdateMode : std::uint8_t
{
    RUM_UPDATE_EXISTING_ROW = 0,
    RUM_UPDATE_OR_ADD_ROW = 1,
    RUM_ADD_NEW_ROW = 2,
};

struct DatabaseCell
{
    bool isEmpty = true;
    double number = 0.0;
    // The text of a string cell or the bytes of a binary one.
    std::string bytes;

    void SetNumber(double value) { isEmpty = false; number = value; bytes.clear(); }
    void SetBytes(std::string value) { isEmpty = false; number = 0.0; bytes = std::move(value); }
};

struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseColumnType columnType = DB_NUMERIC;
    DatabaseCell cell;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseColumnType type = DB_NUMERIC;
};

struct DatabaseRow
{
    std::uint32_t rowID = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

typedef std::array<std::uint8_t, 3> ProtocolVersion;

// The longest table or column name and text cell on the wire.
const std::size_t kDatabaseMaxName = 256;
const std::size_t kDatabaseMaxCell = 4096;

// The request messages, from the identifier on. An empty password sends none.
void WriteQueryRequest(BitStream& out, const ProtocolVersion& version, const std::string& table, const std::string& password);
void WriteUpdateRowRequest(BitStream& out, const ProtocolVersion& version, const std::string& table, const std::string& password,
                           RowUpdateMode mode, const std::uint32_t* rowID, const std::vector<DatabaseCellUpdate>& cells);
void WriteRemoveRowRequest(BitStream& out, const std::string& table, const std::string& password, std::uint32_t rowID);

// The parsed requests, for a server. Each reader starts after the identifier
// and fails (false) on a short or malformed message.
struct DatabaseRequest
{
    ProtocolVersion version{};
    std::string table;
    std::string password;
    RowUpdateMode mode = RUM_UPDATE_OR_ADD_ROW;
    bool hasRowID = false;
    std::uint32_t rowID = 0;
    std::vector<DatabaseCellUpdate> cells;
};
bool ReadQueryRequest(BitStream& in, DatabaseRequest& out);
bool ReadUpdateRowRequest(BitStream& in, DatabaseRequest& out);
bool ReadRemoveRowRequest(BitStream& in, DatabaseRequest& out);

// The table of a query result (after the identifier 78). Counts are checked
// against the bits left before anything is sized by them.
void WriteTable(BitStream& out, const DatabaseTable& table);
bool ReadTable(BitStream& in, DatabaseTable& out);

// A client of a database server, over a peer it is attached to.
class LightweightDatabaseClient
{
public:
    void Attach(Peer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    Peer* GetPeer() const { return m_Peer; }

    bool QueryTable(const ProtocolVersion& version, const std::string& table, const std::string& password, const SystemAddress& server);
    bool UpdateRow(const ProtocolVersion& version, const std::string& table, const std::string& password, RowUpdateMode mode,
                   const std::uint32_t* rowID, const std::vector<DatabaseCellUpdate>& cells, const SystemAddress& server);
    bool RemoveRow(const std::string& table, const std::string& password, std::uint32_t rowID, const SystemAddress& server);

private:
    Peer* m_Peer = nullptr;
};

} // namespace NetKit
