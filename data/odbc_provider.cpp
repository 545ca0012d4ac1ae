#include "data/odbc_provider.h"

#include "data/connection_string.h"
#include "data/messages.h"
#include "data/sql_provider.h"
#include "data/sql_values.h"
#include "data/statement_text.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sql.h>
#include <sqlext.h>

namespace data {

namespace {

constexpr int loginTimeoutSeconds = 15;
constexpr int lockPollMs = 100; // a locked batch's wait between two notices to its caller

constexpr int odbcBitType = -7; // SQL_BIT: SQL Server's bit, PostgreSQL's boolean

FieldType typeOfField(const QSqlField& f)
{
    return f.typeID() == odbcBitType ? FieldType::Boolean : fieldTypeOfMeta(f.metaType().id());
}

// The servers the ODBC drivers reach, where they differ in locking.
enum class Server { PostgreSQL, SqlServer };

class OdbcProvider : public SqlProvider {
public:
    OdbcProvider(QSqlDatabase db, Server server) : SqlProvider(std::move(db)), server_(server) {}

    SqlDialect dialect() const override { return server_ == Server::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SqlServer; }

protected:
    bool keepsNulInText() const override { return false; }

    // The drivers grow their list of bound values one value at a time, which for the thousands
    // of keys of one import batch costs far more than several statements of a hundred keys each.
    // (SQL Server would take at most 2100 in one statement anyway.)
    int maxParameters() const override { return 100; }

    // The lock is the table's, not its row's: a counter table without a row has nothing else to
    // lock. Plain reads of the table go on meanwhile; writers and other locked batches wait.
    bool tryBeginLocked(const QString& table) override
    {
        if (!database().transaction())
            raise(database().lastError(), QStringLiteral("BEGIN"));
        const QStringList statements = server_ == Server::PostgreSQL
            ? QStringList{QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockPollMs),
                          QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteIdentifier(table))}
            : QStringList{QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockPollMs),
                          QStringLiteral("SELECT COUNT(*) FROM %1 WITH (UPDLOCK, HOLDLOCK, TABLOCK)").arg(quoteIdentifier(table)),
                          QStringLiteral("SET LOCK_TIMEOUT -1")};
        for (const QString& sql : statements) {
            QSqlQuery q(database());
            if (q.exec(sql))
                continue;
            const QSqlError error = q.lastError();
            database().rollback();
            if (server_ == Server::SqlServer) {
                QSqlQuery(database()).exec(QStringLiteral("SET LOCK_TIMEOUT -1"));
            }
            if (isLockTimeout(error))
                return false;
            raise(error, sql);
        }
        return true;
    }

    bool linkLost() override
    {
        // The driver knows when the server has gone; its message texts differ from driver to driver.
        if (!database().isOpen())
            return true;
        const QVariant handle = database().driver()->handle();
        if (handle.metaType() != QMetaType::fromType<void*>()) // Qt's ODBC driver hands its SQLHDBC over as void*
            return false;
        const SQLHDBC connection = *static_cast<const SQLHDBC*>(handle.constData());
        SQLUINTEGER dead = SQL_CD_FALSE;
        return connection && SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
               && dead == SQL_CD_TRUE;
    }

    QStringList listTables() override
    {
        QStringList names = database().tables(QSql::Tables) + database().tables(QSql::Views);
        names.removeIf([](const QString& n) {
            return n.startsWith(QLatin1String("information_schema."), Qt::CaseInsensitive)
                || n.startsWith(QLatin1String("pg_"), Qt::CaseInsensitive)
                || n.startsWith(QLatin1String("sys."), Qt::CaseInsensitive)
                || n.startsWith(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive);
        });
        names.removeDuplicates();
        return names;
    }

    TableSchema describeTable(const QString& realName) override
    {
        TableSchema schema;
        schema.name = realName;
        const QSqlRecord record = database().record(realName);
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            FieldInfo info;
            info.name = f.name();
            info.type = typeOfField(f);
            info.width = info.type == FieldType::Text && f.length() > 0 && f.length() < 1000000 ? f.length() : 0;
            schema.columns.push_back(info);
        }
        const QSqlIndex pk = database().primaryIndex(realName);
        for (int i = 0; i < pk.count(); ++i)
            for (size_t c = 0; c < schema.columns.size(); ++c)
                if (schema.columns[c].name.compare(pk.fieldName(i), Qt::CaseInsensitive) == 0)
                    schema.primaryKey.push_back(static_cast<int>(c));
        return schema;
    }

private:
    bool isLockTimeout(const QSqlError& error) const
    {
        // PostgreSQL's SQLSTATE lock_not_available, SQL Server's message 1222.
        const QString code = error.nativeErrorCode();
        return server_ == Server::PostgreSQL ? code.contains(QLatin1String("55P03")) || error.databaseText().contains(QLatin1String("lock timeout"))
                                             : code.contains(QLatin1String("1222"));
    }

    Server server_;
};

QString odbcValue(const QString& v)
{
    const bool plain = !v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{')) && !v.contains(QLatin1Char('}'))
                       && !v.contains(QLatin1Char('=')) && v == v.trimmed();
    if (plain)
        return v;
    QString q = v;
    q.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + q + QLatin1Char('}');
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("varnelo-odbc-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString odbcConnectionString(const ConnectionString& cs, const QString& driver)
{
    QString host = cs.value(QStringLiteral("Data Source")).trimmed();
    QString port;
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    QString out = QStringLiteral("DRIVER={%1};SERVER=%2;").arg(driver, odbcValue(host));
    if (!port.isEmpty())
        out += QStringLiteral("PORT=%1;").arg(odbcValue(port));
    out += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;")
               .arg(odbcValue(cs.value(QStringLiteral("Initial Catalog"))),
                    odbcValue(cs.value(QStringLiteral("User ID"))),
                    odbcValue(cs.value(QStringLiteral("Password"))));
    // PostgreSQL's driver hands booleans over as text unless told otherwise.
    if (driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        out += QStringLiteral("BoolsAsChar=0;");
    return out;
}

std::unique_ptr<Provider> openOdbcProvider(const ConnectionString& cs)
{
    QString driver = qEnvironmentVariable("VARNELO_ODBC_DRIVER");
    if (driver.isEmpty())
        driver = QStringLiteral("FreeTDS");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nextConnectionName());
    db.setDatabaseName(odbcConnectionString(cs, driver));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeoutSeconds));
    const Server server = driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ? Server::PostgreSQL : Server::SqlServer;
    auto provider = std::make_unique<OdbcProvider>(db, server);
    if (!provider->database().open()) {
        const QSqlError e = provider->database().lastError();
        throw serverUnreachable(cs.value(QStringLiteral("Data Source")), cs.value(QStringLiteral("Initial Catalog")),
                                e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    return provider;
}

} // namespace data
