#include "cli/commands.h"

#include "base/error.h"
#include "settings/data_set_settings.h"
#include "settings/ini_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <iterator>

namespace cli {
namespace {

// The six settings in the order the program reads them, with the option that sets each.
struct SettingKey {
    const char* key;
    const char* option;      // without its dashes
    const char* valueName;
    const char* description;
    QByteArray settings::TDataSetStr::*field;
};

const SettingKey settingKeys[] = {
    {"DataType", "type", "TYPE", "SQL for a server; anything else names the database file", &settings::TDataSetStr::DataType},
    {"Source", "source", "S", "the server, as host,port", &settings::TDataSetStr::Source},
    {"UserID", "user", "U", "the user on the server", &settings::TDataSetStr::UserID},
    {"Password", "password", "P", "the password on the server", &settings::TDataSetStr::Password},
    {"Catalog", "catalog", "C", "the database on the server", &settings::TDataSetStr::Catalog},
    {"DataPath", "path", "P", "the database file (default: Client.sdb beside the program)", &settings::TDataSetStr::DataPath},
};

QString optionText(const SettingKey& setting)
{
    return QStringLiteral("--") + QLatin1String(setting.option);
}

// A stored value is a seed pair and a pair per byte; the reader takes at most 2047 characters.
constexpr qsizetype maxPlainBytes = (settings::IniFile::maxValueLength - 2) / 2;

QByteArray scrambledLine(const SettingKey& setting, const QString& value)
{
    QByteArray plain;
    try {
        plain = settings::toGbk(value);
    } catch (const base::Error& error) {
        throw base::Error(optionText(setting) + QStringLiteral(": ") + error.message());
    }
    if (plain.size() > maxPlainBytes)
        throw base::Error(QStringLiteral("%1 is %2 bytes long in GBK; a settings value holds at most %3")
                              .arg(optionText(setting))
                              .arg(plain.size())
                              .arg(maxPlainBytes));
    return QByteArray(setting.key) + '=' + settings::EncryptStr(plain) + '\n';
}

int writeSettings(const QCommandLineParser& options, const QStringList& files)
{
    if (files.size() > 1)
        return fail(QStringLiteral("settings write takes one FILE, got '%1' and '%2'").arg(files[0], files[1]));
    QString values[std::size(settingKeys)];
    for (std::size_t k = 0; k < std::size(settingKeys); ++k) {
        const QStringList given = options.values(QLatin1String(settingKeys[k].option));
        if (given.size() > 1)
            return fail(QStringLiteral("settings write: %1 is given twice").arg(optionText(settingKeys[k])));
        values[k] = given.value(0);
    }
    if (files.isEmpty())
        return fail(QStringLiteral("settings write: FILE is missing (see --help)"));
    const QString& path = files.first();
    const QString& type = values[0];
    if (!type.isEmpty() && type != QLatin1String("SQL"))
        std::fprintf(stderr, "varnelo-excel-cli: note: only the exact type 'SQL' selects SQL Server; "
                             "'%s' selects the database file\n", type.toUtf8().constData());

    QByteArray content = "[Database]\n";
    try {
        for (std::size_t k = 0; k < std::size(settingKeys); ++k)
            content += scrambledLine(settingKeys[k], values[k]);
    } catch (const base::Error& error) {
        return fail(QStringLiteral("settings write: %1").arg(error.message()));
    }

    // Written beside the target and renamed over it, so a reader never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return 0;
}

// Control characters are shown as \xNN so that a value cannot steer the terminal.
QByteArray printable(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F)
            out += "\\x" + QByteArray::number(code, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

int showSettings(const QCommandLineParser& options, const QStringList& files)
{
    if (files.size() != 1 || !options.optionNames().isEmpty())
        return fail(QStringLiteral("usage: settings show FILE"));
    const QString& path = files.first();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("cannot read %1: %2").arg(path, info.exists() ? QStringLiteral("not a readable file")
                                                                                 : QStringLiteral("no such file")));

    settings::TDataSetStr record;
    settings::ReadDataSetStr(path, "Database", record);
    for (const SettingKey& setting : settingKeys) {
        const QByteArray& plain = record.*setting.field;
        const bool masked = setting.field == &settings::TDataSetStr::Password && !plain.isEmpty();
        const QString shown = masked ? QStringLiteral("********") : settings::fromGbk(plain);
        std::printf("%s=%s\n", setting.key, printable(shown).constData());
    }
    return 0;
}

int runSettings(const QCommandLineParser& options, const QStringList& arguments)
{
    const QString action = arguments.value(0);
    if (action == QLatin1String("write"))
        return writeSettings(options, arguments.mid(1));
    if (action == QLatin1String("show"))
        return showSettings(options, arguments.mid(1));
    if (action.isEmpty())
        return fail(QStringLiteral("settings needs 'write' or 'show' (see --help)"));
    return fail(QStringLiteral("settings: unknown action '%1' (see --help)").arg(action));
}

} // namespace

Command settingsCommand()
{
    QList<QCommandLineOption> options;
    for (const SettingKey& setting : settingKeys)
        options.append(QCommandLineOption(QLatin1String(setting.option),
                                          QStringLiteral("%1: %2").arg(QLatin1String(setting.key), QLatin1String(setting.description)),
                                          QLatin1String(setting.valueName)));
    return {QStringLiteral("settings"),
            QStringLiteral("write or show a DataSet.ini settings file"),
            QStringLiteral("write: writes into FILE the settings the program reads at start; an option not given writes\n"
                           "an empty value. show: prints the settings of FILE, the password masked; it takes no option."),
            {{QStringLiteral("ACTION"), QStringLiteral("write or show")}, {QStringLiteral("FILE"), QStringLiteral("the settings file")}},
            options,
            runSettings};
}

} // namespace cli
