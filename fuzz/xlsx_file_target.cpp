// The .xlsx engine on whole files as they come from disk.
#include "workbook_exercise.h"

#include "workbook/common/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratchFile(".xlsx", QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    fuzz::exerciseWorkbook(&workbook::openXlsx, path);
    return 0;
}
