// The .xlsx engine on the XML inside a sound zip: the input is the text of the parts below,
// in this order, each ending at a line "=====". Byte changes then reach the XML readers
// instead of dying on the zip's checksums.
#include "workbook_exercise.h"

#include "workbook/common/engine.h"

#include <zip.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

const char* const partNames[] = {
    "[Content_Types].xml",      "_rels/.rels",         "xl/workbook.xml",
    "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
    "xl/styles.xml",            "xl/worksheets/sheet2.xml", "xl/calcChain.xml",
};

std::vector<std::string_view> splitParts(std::string_view input)
{
    constexpr std::string_view separator = "\n=====\n";
    std::vector<std::string_view> parts;
    while (parts.size() < std::size(partNames)) {
        const size_t end = input.find(separator);
        parts.push_back(input.substr(0, end));
        if (end == std::string_view::npos)
            break;
        input.remove_prefix(end + separator.size());
    }
    return parts;
}

void writeZip(const QString& path, const std::vector<std::string_view>& parts)
{
    int error = 0;
    zip_t* zip = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        abort();
    for (size_t i = 0; i < parts.size(); ++i) {
        zip_source_t* source = zip_source_buffer(zip, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = zip_file_add(zip, partNames[i], source, ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0)
            abort();
    }
    if (zip_close(zip) < 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratchFile(".xlsx", QByteArray());
    writeZip(path, splitParts(std::string_view(reinterpret_cast<const char*>(data), size)));
    fuzz::exerciseWorkbook(&workbook::openXlsx, path);
    return 0;
}
