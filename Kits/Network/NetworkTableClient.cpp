/*
 * Builds and parses the table messages. Each Send function writes the message id byte, the table
 * name and its fields into a fresh BitStream, then sends it to the server reliable-ordered at high
 * priority on channel 0. WriteTableCell and ReadTableCell carry one cell as a kind byte followed
 * by its value, and both the update message and the query reply use them. EncodeTableQueryResult
 * writes the reply body that DecodeTableQueryResult reads back: a 32-bit row count, then each
 * row's cell count and cells. Readers refuse anything out of bounds, while the reply writer clips
 * rows to what the wire can hold.
 */
#include "Kits/Network/NetworkTableClient.h"

#include <algorithm>

namespace NetworkKit
{
void WriteTableCell(BitStream& stream, const TableCell& cell)
{
    stream.WriteUInt8(cell.kind);
    if (cell.kind == TableCell::kNumber)
        stream.WriteInt32(cell.number);
    else if (cell.kind == TableCell::kText)
        stream.WriteString(cell.bytes.substr(0, BitStream::kMaxStringLength));
    else
    {
        // Binary cells beyond 4096 bytes are truncated, and the written length is the truncated
        // one, so the reader stays in step with the bytes that follow.
        const size_t length = std::min(cell.bytes.size(), kMaxTableBinaryCell);
        stream.WriteUInt32(uint32_t(length));
        stream.WriteBytes(cell.bytes.data(), length);
    }
}

bool ReadTableCell(BitStream& stream, TableCell* cell)
{
    uint8_t kind = 0;
    if (!stream.ReadUInt8(&kind))
        return false;
    // The cell is built in a local and moved out only on success, so *cell is left untouched when
    // a read fails part way.
    TableCell result;
    switch (kind)
    {
    case TableCell::kNumber:
        result.kind = TableCell::kNumber;
        if (!stream.ReadInt32(&result.number))
            return false;
        break;
    case TableCell::kText:
        result.kind = TableCell::kText;
        if (!stream.ReadString(&result.bytes))
            return false;
        break;
    case TableCell::kBinary:
    {
        result.kind = TableCell::kBinary;
        uint32_t length = 0;
        // The length is checked against the cell limit and against the bytes actually left before
        // resizing, so a corrupt length cannot make the reader allocate more than the message
        // could hold.
        if (!stream.ReadUInt32(&length) || length > kMaxTableBinaryCell || length > stream.GetNumberOfUnreadBits() / 8)
            return false;
        result.bytes.resize(length);
        if (length && !stream.ReadBytes(result.bytes.data(), length))
            return false;
        break;
    }
    // An unknown kind byte fails the whole read, because a cell of unknown size cannot be skipped.
    default:
        return false;
    }
    *cell = std::move(result);
    return true;
}

bool SendTableUpdate(Peer& peer, const Address& server, const std::string& table, bool hasRowID, uint32_t rowID, const TableRow& cells)
{
    BitStream message;
    message.WriteUInt8(kIDTableUpdateRow);
    // Both are refused before anything is sent: a table name the stream cannot write, and more
    // cells than the one-byte count holds (256 would wrap to 0).
    if (!message.WriteString(table) || cells.size() > 255)
        return false;
    // The flag byte tells the reader whether four bytes of row id follow; without an id, no id
    // field is written at all.
    message.WriteUInt8(hasRowID ? 1 : 0);
    if (hasRowID)
        message.WriteUInt32(rowID);
    message.WriteUInt8(uint8_t(cells.size()));
    for (const TableCell& cell : cells)
        WriteTableCell(message, cell);
    return peer.Send(message, kHighPriority, kReliableOrdered, 0, server, false);
}

bool SendTableQuery(Peer& peer, const Address& server, const std::string& table)
{
    BitStream message;
    message.WriteUInt8(kIDTableQuery);
    return message.WriteString(table) && peer.Send(message, kHighPriority, kReliableOrdered, 0, server, false);
}

bool SendTableRemove(Peer& peer, const Address& server, const std::string& table, uint32_t rowID)
{
    BitStream message;
    message.WriteUInt8(kIDTableRemoveRow);
    if (!message.WriteString(table))
        return false;
    message.WriteUInt32(rowID);
    return peer.Send(message, kHighPriority, kReliableOrdered, 0, server, false);
}

bool DecodeTableQueryResult(const uint8_t* bytes, size_t length, std::vector<TableRow>* rows)
{
    BitStream stream(bytes, length, false);
    uint32_t rowCount = 0;
    // Every row takes at least its count byte: a count beyond the bytes is refused up front.
    if (!stream.ReadUInt32(&rowCount) || rowCount > stream.GetNumberOfUnreadBits() / 8)
        return false;
    std::vector<TableRow> result;
    // The check above bounds this reservation to at most one row per unread byte.
    result.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        uint8_t cellCount = 0;
        if (!stream.ReadUInt8(&cellCount))
            return false;
        // The row starts as default cells that ReadTableCell overwrites; any failure discards
        // every row read so far.
        TableRow row(cellCount);
        for (TableCell& cell : row)
            if (!ReadTableCell(stream, &cell))
                return false;
        result.push_back(std::move(row));
    }
    // Swapping in the finished result means *rows changes only when the whole reply decoded.
    rows->swap(result);
    return true;
}

void EncodeTableQueryResult(const std::vector<TableRow>& rows, BitStream& out)
{
    out.WriteUInt32(uint32_t(rows.size()));
    for (const TableRow& row : rows)
    {
        // Rows over 255 cells are clipped, and the count byte and the loop stop at the same limit:
        // a row of 300 cells goes out as 255, and the last 45 are dropped.
        out.WriteUInt8(uint8_t(std::min<size_t>(row.size(), 255)));
        for (size_t i = 0; i < row.size() && i < 255; ++i)
            WriteTableCell(out, row[i]);
    }
}
} // namespace NetworkKit
