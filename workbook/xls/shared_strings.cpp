#include "workbook/xls/shared_strings.h"

#include <algorithm>

namespace workbook::xls {

void SharedStrings::reserve(std::size_t strings, std::size_t characters)
{
    entries_.reserve(strings);
    characters_.reserve(characters);
}

char16_t* SharedStrings::add(std::size_t length)
{
    const std::size_t start = characters_.size();
    characters_.resize(start + length);
    entries_.push_back(Entry{start, std::uint32_t(length), 0});
    return characters_.data() + start;
}

void SharedStrings::setLastFormatting(StringFormatting formatting)
{
    formats_.push_back(std::move(formatting));
    entries_.back().formatting = std::uint32_t(formats_.size());
}

std::uint32_t SharedStrings::findOrAdd(QStringView text)
{
    // A posted edit writes one row, and saving it writes the whole stream anyway: a scan of
    // the strings per text cell costs far less than building an index of them all first.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].formatting && this->text(i) == text)
            return std::uint32_t(i);
    std::copy_n(text.utf16(), text.size(), add(std::size_t(text.size())));
    return std::uint32_t(entries_.size() - 1);
}

} // namespace workbook::xls
