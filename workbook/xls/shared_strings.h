#pragma once

#include <QStringView>
#include <cstdint>
#include <string>
#include <vector>

namespace workbook::xls {

// What a shared string carries besides its characters (rich-text runs and the phonetic
// block), kept so that the table can be written back unchanged.
struct StringFormatting {
    std::uint16_t runCount = 0;
    std::string runs;
    std::string extension;
};

// The workbook's shared strings. The characters of all of them lie one after another in one
// buffer: a table of a hundred thousand strings is read without a string made for each, and
// a text cell copies its characters from here. Most strings carry no formatting; what there
// is lies apart.
class SharedStrings {
public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The characters of string i, where they lie until the next string is added.
    QStringView text(std::size_t i) const
    {
        const Entry& e = entries_[i];
        return QStringView(characters_.data() + e.start, qsizetype(e.length));
    }
    // The characters of all strings, one after another.
    QStringView characters() const { return QStringView(characters_.data(), qsizetype(characters_.size())); }
    // Null for a plain string.
    const StringFormatting* formatting(std::size_t i) const
    {
        return entries_[i].formatting ? &formats_[entries_[i].formatting - 1] : nullptr;
    }

    // Room for the strings a table announces and the characters its bytes can hold.
    void reserve(std::size_t strings, std::size_t characters);
    // Adds a string of `length` characters and returns where its characters are to be
    // written, before the next string is added.
    char16_t* add(std::size_t length);
    // Gives the string last added its formatting.
    void setLastFormatting(StringFormatting formatting);
    // The index of a plain string with this text, added when there is none.
    std::uint32_t findOrAdd(QStringView text);

private:
    struct Entry {
        std::size_t start;
        std::uint32_t length;
        std::uint32_t formatting; // 1-based index into formats_, 0 for none
    };

    std::vector<Entry> entries_;
    std::u16string characters_;
    std::vector<StringFormatting> formats_;
};

} // namespace workbook::xls
