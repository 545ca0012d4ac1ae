// The settings file: the profile-string reader, then the unscrambling of every value, as the
// start-up connection reads DataSet.ini; and DecryptStr alone with a key of its own.
#include "base/error.h"
#include "settings/data_set_settings.h"
#include "settings/ini_file.h"

#include <QFile>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = QStringLiteral("/tmp/varnelo-fuzz-%1.ini").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            abort();
    }
    settings::TDataSetStr record;
    settings::ReadDataSetStr(path, "Database", record);
    for (const QByteArray* value : {&record.DataType, &record.Source, &record.UserID, &record.Catalog,
                                    &record.Password, &record.DataPath}) {
        if (value->size() > settings::IniFile::maxValueLength / 2)
            abort(); // two stored digits give one plain byte, and the reader cuts long values
        try {
            settings::fromGbk(*value);
        } catch (const base::Error&) {
        }
    }
    const settings::IniFile ini(path);
    ini.readString(bytes.left(8), bytes.mid(8, 8), "default");

    const qsizetype half = bytes.size() / 2;
    settings::DecryptStr(bytes.left(half), bytes.mid(half));
    // What EncryptStr stores must read back as itself.
    try {
        const QByteArray plain = bytes.left(half);
        if (settings::DecryptStr(settings::EncryptStr(plain), QByteArray()) != plain)
            abort();
    } catch (const base::Error&) {
    }
    return 0;
}
