#include "cli/business_options.h"
#include "cli/commands.h"
#include "cli/terminal.h"

#include "base/error.h"
#include "data/connection.h"
#include "jet/migration.h"
#include "jet/table_sql.h"

#include <cstdio>

namespace cli {
namespace {

QString jetTypeName(const jet::Column& c)
{
    switch (c.type) {
    case jet::ColumnType::Boolean: return QStringLiteral("yes/no");
    case jet::ColumnType::Byte: return QStringLiteral("byte");
    case jet::ColumnType::Integer: return QStringLiteral("integer");
    case jet::ColumnType::Long: return c.autonumber ? QStringLiteral("autonumber") : QStringLiteral("long");
    case jet::ColumnType::Currency: return QStringLiteral("currency");
    case jet::ColumnType::Single: return QStringLiteral("single");
    case jet::ColumnType::Double: return QStringLiteral("double");
    case jet::ColumnType::DateTime: return QStringLiteral("date/time");
    case jet::ColumnType::Binary: return QStringLiteral("binary");
    case jet::ColumnType::Text: return QStringLiteral("text(%1)").arg(c.size);
    case jet::ColumnType::Ole: return QStringLiteral("OLE object");
    case jet::ColumnType::Memo: return QStringLiteral("memo");
    case jet::ColumnType::Guid: return QStringLiteral("replication ID");
    case jet::ColumnType::Decimal: return QStringLiteral("decimal");
    }
    return QStringLiteral("?");
}

void printTables(const QList<jet::Table>& tables, data::SqlDialect dialect)
{
    for (const jet::Table& t : tables) {
        std::printf("%s: %lld rows\n", t.name.toUtf8().constData(), static_cast<long long>(t.rowCount));
        for (const jet::Column& c : t.columns)
            std::printf("  %-24s %-16s -> %s\n", c.name.toUtf8().constData(), jetTypeName(c).toUtf8().constData(),
                        jet::columnType(c, dialect).toUtf8().constData());
    }
}

int runMigrateJet(const QCommandLineParser& options, const QStringList& paths)
{
    const bool dryRun = options.isSet(QStringLiteral("dry-run"));
    const bool intoSettings = options.isSet(QStringLiteral("settings"));
    // The dry run needs no new file, and ignores one when named.
    const bool namesFiles = intoSettings ? paths.size() == 1 : paths.size() == 2 || (dryRun && paths.size() == 1);
    if (!namesFiles)
        return fail(intoSettings ? QStringLiteral("migrate-jet: with --settings name only the Jet file (see --help)")
                                 : QStringLiteral("migrate-jet: name the Jet file and the new database file (see --help)"));
    jet::MigrationOptions migration;
    if (options.isSet(QStringLiteral("codepage"))) {
        bool ok = false;
        migration.read.codePage = options.value(QStringLiteral("codepage")).toInt(&ok);
        if (!ok || migration.read.codePage <= 0)
            return fail(QStringLiteral("--codepage takes a Windows code page number, such as 936"));
    }
    try {
        TerminalProgress progress;
        data::Connection database(QStringLiteral("ConnADO"));
        if (intoSettings)
            connectBusinessDatabase(database, options.value(QStringLiteral("settings")));
        if (dryRun) {
            const data::SqlDialect dialect = intoSettings ? database.provider().dialect() : data::SqlDialect::Sqlite;
            printTables(jet::surveyJetFile(paths[0], progress, migration.read), dialect);
            return 0;
        }
        const QList<jet::Table> tables = intoSettings ? jet::copyJetFile(paths[0], database.provider(), progress, migration.read)
                                                      : jet::migrateJetFile(paths[0], paths[1], progress, migration);
        qint64 rows = 0;
        for (const jet::Table& t : tables)
            rows += t.rowCount;
        const QString destination = intoSettings
            ? QStringLiteral("the database of %1").arg(options.value(QStringLiteral("settings")))
            : paths[1];
        std::printf("%s: %lld tables, %lld rows copied from %s\n", destination.toUtf8().constData(),
                    static_cast<long long>(tables.size()), static_cast<long long>(rows), paths[0].toUtf8().constData());
        return 0;
    } catch (const base::Error& e) {
        return fail(e.message());
    }
}

} // namespace

Command migrateJetCommand()
{
    return {
        QStringLiteral("migrate-jet"),
        QStringLiteral("copy an Access (Jet) business database into a new SQLite one, or the settings' one"),
        QStringLiteral("Copies every table of the Access (Jet 3 or 4) database JETFILE, with its rows, keys and "
                       "indexes, into the new SQLite business database NEW.sdb, which appears only when complete "
                       "and checked. An existing NEW.sdb is never replaced; on any failure nothing is left behind.\n"
                       "With --settings FILE in place of NEW.sdb, copies into the business database those settings "
                       "name (a file or a server): tables it lacks are created, tables it has are filled (names "
                       "match without regard to case). A table that already holds rows is refused before anything "
                       "is written; the copy is one transaction, so a failure leaves nothing written."),
        {{QStringLiteral("JETFILE"), QStringLiteral("the Access database, such as the old Client.sdb")},
         {QStringLiteral("NEW.sdb"), QStringLiteral("the business database file to create (not with --settings)")}},
        {{QStringLiteral("dry-run"), QStringLiteral("lists the tables, their rows and column types; writes nothing")},
         {QStringLiteral("codepage"),
          QStringLiteral("the code page of a Jet 3 file's texts when its header names another (936: Chinese)"),
          QStringLiteral("N")},
         {QStringLiteral("settings"), QStringLiteral("copy into the business database these settings name, not into NEW.sdb"),
          QStringLiteral("FILE")}},
        runMigrateJet};
}

} // namespace cli
