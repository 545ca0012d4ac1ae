#include "cli/business_options.h"

#include "base/error.h"
#include "data/business_connection.h"
#include "settings/data_set_settings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace cli {

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QCommandLineOption settingsOption()
{
    return {QStringLiteral("settings"), QStringLiteral("the settings to connect with (default: DataSet.ini beside the program)"),
            QStringLiteral("FILE")};
}

QCommandLineOption yesOption()
{
    return {QStringLiteral("yes"), QStringLiteral("answers the question OK")};
}

void connectBusinessDatabase(data::Connection& ConnADO, const QString& settingsFile)
{
    const QString folder = programFolder();
    const QString file = settingsFile.isEmpty() ? folder + QStringLiteral("/DataSet.ini") : settingsFile;
    if (!settingsFile.isEmpty() && !QFileInfo(file).isFile())
        throw base::Error(QStringLiteral("the settings file '%1' does not exist").arg(file));
    settings::TDataSetStr record;
    settings::ReadDataSetStr(file, QByteArrayLiteral("Database"), record);
    settings::DataSetInfo = record;
    ConnADO.setConnectionString(data::businessConnectionString(settings::DataSetInfo, folder + QLatin1Char('/')));
    ConnADO.connect();
}

} // namespace cli
