#include "jet/migration.h"

#include "base/pending_file.h"
#include "data/messages.h"
#include "data/progress.h"
#include "data/statement_text.h"
#include "data/value.h"
#include "jet/messages.h"
#include "jet/table_counter.h"
#include "jet/table_sql.h"

#include <QFileInfo>
#include <cstring>
#include <sqlite3.h>

namespace jet {

namespace {

class Database {
public:
    explicit Database(const QByteArray& path)
    {
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw data::cannotCreate(QFile::decodeName(path), error());
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
    // Runs a statement; returns the error text, empty when it succeeded.
    QString run(const QString& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return text;
    }
    qint64 count(const QString& table)
    {
        sqlite3_stmt* s = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + data::quoteIdentifier(table)).toUtf8().constData(), -1, &s, nullptr)
                == SQLITE_OK
            && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }

    sqlite3* db = nullptr;
};

// Writes each table as it arrives: created, filled through one prepared statement, indexed.
class SqliteCopy : public TableCounter {
public:
    SqliteCopy(Database& database, data::Progress& progress) : TableCounter(progress), database_(database) {}
    ~SqliteCopy() override { sqlite3_finalize(insert_); }

    void table(const Table& t) override
    {
        TableCounter::table(t);
        if (const QString why = database_.run(createTableSql(t, data::SqlDialect::Sqlite)); !why.isEmpty())
            throw tableNotCreated(t.name, why);
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (sqlite3_prepare_v2(database_.db, insertSql(t).toUtf8().constData(), -1, &insert_, nullptr) != SQLITE_OK)
            throw tableNotCreated(t.name, database_.error());
    }

    void row(const Row& r) override
    {
        for (int i = 0; i < r.size(); ++i)
            bind(i + 1, r[i]);
        if (sqlite3_step(insert_) != SQLITE_DONE) {
            const QString why = database_.error();
            sqlite3_reset(insert_);
            throw rowNotWritten(tables.last().name, rows() + 1, why);
        }
        sqlite3_reset(insert_);
        TableCounter::row(r);
    }

    void tableEnd() override
    {
        const Table& t = tables.last();
        for (const Index& index : t.indexes) {
            const QString sql = createIndexSql(t, index, data::SqlDialect::Sqlite);
            if (!sql.isEmpty())
                if (const QString why = database_.run(sql); !why.isEmpty())
                    throw indexNotCreated(t.name, index.name, why);
        }
        TableCounter::tableEnd();
    }

private:
    void bind(int at, const Cell& c)
    {
        switch (c.kind) {
        case CellKind::Null: sqlite3_bind_null(insert_, at); break;
        case CellKind::Text:
        case CellKind::Guid: {
            const QByteArray utf8 = c.text.toUtf8();
            sqlite3_bind_text(insert_, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case CellKind::Integer:
        case CellKind::Boolean: sqlite3_bind_int64(insert_, at, c.integer); break;
        case CellKind::Double: sqlite3_bind_double(insert_, at, c.number); break;
        case CellKind::Currency:
        case CellKind::Decimal: sqlite3_bind_double(insert_, at, nearestDouble(c)); break;
        case CellKind::DateTime: {
            // In the text every date of the business database is kept in; before 1899-12-30
            // the day counts back and the time of day still forwards, as Jet has it.
            const QByteArray utf8 = data::formatOleDate(c.number).toUtf8();
            sqlite3_bind_text(insert_, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case CellKind::Binary:
            sqlite3_bind_blob(insert_, at, c.bytes.constData(), int(c.bytes.size()), SQLITE_TRANSIENT);
            break;
        }
    }

    Database& database_;
    sqlite3_stmt* insert_ = nullptr;
};

void check(int errnoValue, const QString& destination)
{
    if (errnoValue != 0)
        throw data::cannotCreate(destination, QString::fromLocal8Bit(std::strerror(errnoValue)));
}

} // namespace

QList<Table> migrateJetFile(const QString& jetPath, const QString& destination, data::Progress& progress,
                            const MigrationOptions& options)
{
    if (!options.replaceDestination && QFileInfo::exists(destination))
        throw data::databaseExists(destination);
    base::PendingFile pending(destination);
    check(pending.create(), destination);
    check(pending.setMode(0644), destination);
    QList<Table> tables;
    {
        Database database(pending.path());
        // The file is private until it takes its name: no journal, no waiting for the disk.
        database.run(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN"));
        SqliteCopy copy(database, progress);
        readJetFile(jetPath, copy, options.read);
        if (const QString why = database.run(QStringLiteral("COMMIT")); !why.isEmpty())
            throw data::cannotCreate(destination, why);
        for (const Table& t : copy.tables)
            if (const qint64 stored = database.count(t.name); stored != t.rowCount)
                throw rowsNotStored(t.name, stored, t.rowCount);
        tables = copy.tables;
    }
    check(pending.sync(), destination);
    check(pending.close(), destination);
    check(options.replaceDestination ? pending.replaceDestination() : pending.takeFreeName(), destination);
    return tables;
}

QList<Table> surveyJetFile(const QString& jetPath, data::Progress& progress, const ReadOptions& options)
{
    TableCounter counter(progress);
    readJetFile(jetPath, counter, options);
    return counter.tables;
}

} // namespace jet
