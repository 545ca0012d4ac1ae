#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook::xls {

// One entry of a compound file's directory. Everything but the stream content is kept as read,
// so that writing the file back carries every storage and stream with its class id and times.
struct DirectoryEntry {
    enum Type : std::uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

    QString name;
    Type type = Unused;
    std::uint32_t left = 0xFFFFFFFF;
    std::uint32_t right = 0xFFFFFFFF;
    std::uint32_t child = 0xFFFFFFFF;
    std::array<char, 128> raw{}; // the entry as stored (name, colour, class id, state bits, times)
};

// An OLE2 compound file held in memory: its directory and the content of every stream.
// Parsing validates every sector chain (loops, sectors out of range, sizes longer than their
// chain); any fault ends in a base::Error that says the file is damaged.
class CompoundFile {
public:
    static CompoundFile parse(std::string_view image);
    // The same over an image the parsed file keeps: a stream whose sectors lie one after
    // another in it is seen there in place instead of copied out.
    static CompoundFile parse(const QByteArray& image);

    CompoundFile() = default;
    // Not copied: the streams seen in place would still point into the original's strings.
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;
    CompoundFile(CompoundFile&&) = default;
    CompoundFile& operator=(CompoundFile&&) = default;

    const std::vector<DirectoryEntry>& entries() const { return entries_; }

    // The index of the stream named `name` (case-insensitive) directly below the root, or -1.
    int findRootStream(const QString& name) const;

    std::string_view streamData(int entry) const { return streams_[entry]; }
    void setStreamData(int entry, std::string data)
    {
        copies_[entry] = std::move(data);
        streams_[entry] = copies_[entry];
    }

    // The whole file laid out afresh, with the sector size it was read with; the stream
    // `replaced`, if given, with `replacement` as its content.
    std::string serialize(int replaced = -1, std::string_view replacement = {}) const;

private:
    static CompoundFile parseImage(std::string_view image, bool seeInPlace);

    int sectorShift_ = 9;
    std::vector<DirectoryEntry> entries_;
    QByteArray image_;                     // the file as read, when streams are seen in it
    std::vector<std::string> copies_;      // by entry: streams copied out of their sectors
    std::vector<std::string_view> streams_; // by entry, in copies_ or image_; empty for storages
};

} // namespace workbook::xls
