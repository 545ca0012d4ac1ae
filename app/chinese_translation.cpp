#include "app/chinese_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installChineseTranslation()
{
    // Lives as long as the application: a translator removed or destroyed takes its texts along.
    static QTranslator qtbase;
    if (!qtbase.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&qtbase);
    return true;
}
