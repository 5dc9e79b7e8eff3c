#pragma once
// The table client: rows of cells kept per table by a table server (the master server), over any
// connected peer.
//
// Messages (all integers in network byte order):
//   75 update-or-add: table (kit string), 1 byte has-row-id, [32-bit row id], 1 byte cell count, cells
//   76 query: table (kit string)
//   77 remove: table (kit string), 32-bit row id
//   78 query reply: 32-bit row count, then per row: 1 byte cell count, cells
// A cell is 1 byte of kind then its value: 0 number (32-bit signed), 1 text (kit string),
// 2 binary (32-bit length, at most 4096, then the bytes).
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Network/NetworkPeer.h"

namespace NetworkKit
{
struct TableCell
{
    enum Kind : uint8_t
    {
        kNumber = 0,
        kText = 1,
        kBinary = 2,
    };
    Kind kind = kNumber;
    int32_t number = 0;
    std::string bytes;   // text or binary

    static TableCell Number(int32_t value) { TableCell c; c.kind = kNumber; c.number = value; return c; }
    static TableCell Text(const std::string& text) { TableCell c; c.kind = kText; c.bytes = text; return c; }
    static TableCell Binary(const std::string& data) { TableCell c; c.kind = kBinary; c.bytes = data; return c; }
    bool operator==(const TableCell& o) const { return kind == o.kind && number == o.number && bytes == o.bytes; }
};
using TableRow = std::vector<TableCell>;

enum TableMessageID : uint8_t
{
    kIDTableUpdateRow = 75,
    kIDTableQuery = 76,
    kIDTableRemoveRow = 77,
};

constexpr size_t kMaxTableBinaryCell = 4096;

void WriteTableCell(BitStream& stream, const TableCell& cell);
bool ReadTableCell(BitStream& stream, TableCell* cell);

bool SendTableUpdate(Peer& peer, const Address& server, const std::string& table, bool hasRowID, uint32_t rowID, const TableRow& cells);
bool SendTableQuery(Peer& peer, const Address& server, const std::string& table);
bool SendTableRemove(Peer& peer, const Address& server, const std::string& table, uint32_t rowID);

// The reply's bytes after the id; false (rows untouched) when anything is cut short or out of bounds.
bool DecodeTableQueryResult(const uint8_t* bytes, size_t length, std::vector<TableRow>* rows);
void EncodeTableQueryResult(const std::vector<TableRow>& rows, BitStream& out);
} // namespace NetworkKit
