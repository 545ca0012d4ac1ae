// The OLE DB connection-string parser, and the quoting that writes a value so that it reads
// back as itself.
#include "data/connection_string.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const data::ConnectionString parsed = data::ConnectionString::parse(text);
    for (const char* key : {"Provider", "Data Source", "Extended Properties", "Password", "User ID"})
        parsed.value(QString::fromLatin1(key));

    const QString quoted = data::ConnectionString::quoteValue(text);
    const QString back = data::ConnectionString::parse(QStringLiteral("Data Source=") + quoted).value(QStringLiteral("data source"));
    if (back != text) {
        fprintf(stderr, "quoted value does not read back: [%s] -> [%s] -> [%s]\n", qPrintable(text),
                qPrintable(quoted), qPrintable(back));
        abort();
    }
    return 0;
}
