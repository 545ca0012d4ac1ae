#include "data/sqlite_provider.h"

#include "data/connection_string.h"
#include "data/messages.h"
#include "data/sql_provider.h"
#include "data/sqlite_insert.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>
#include <utility>

namespace data {

namespace {

constexpr int lockWaitMs = 5000;
constexpr int lockPollMs = 100; // a locked batch's wait between two notices to its caller

// What a result code of SQLite means to the user; the low byte of an extended code is its primary code.
base::ErrorKind kindOfResult(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return base::ErrorKind::Locked;
    case SQLITE_FULL: return base::ErrorKind::DiskFull;
    case SQLITE_READONLY: return base::ErrorKind::ReadOnly;
    case SQLITE_NOTADB: return base::ErrorKind::WrongFormat;
    default: return base::ErrorKind::Other;
    }
}

// varnelo_casefold(text): the text case-folded as the import's duplicate test folds it; SQLite's
// own lower() folds ASCII letters only.
void caseFoldFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* chars = static_cast<const char16_t*>(sqlite3_value_text16(args[0]));
    const QString folded = QString::fromUtf16(chars, sqlite3_value_bytes16(args[0]) / static_cast<int>(sizeof(char16_t))).toCaseFolded();
    sqlite3_result_text16(context, folded.utf16(), static_cast<int>(folded.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

class SqliteProvider : public SqlProvider {
public:
    SqliteProvider(QSqlDatabase db, QString path) : SqlProvider(std::move(db)), path_(std::move(path)) {}
    ~SqliteProvider() override
    {
        queue_.reset();
        for (sqlite3_stmt* statement : std::as_const(inserts_))
            sqlite3_finalize(statement);
        sqlite3_finalize(select_);
    }

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    // Once the file is open.
    void addCaseFold()
    {
        if (sqlite3* db = handle())
            sqlite3_create_function_v2(db, "varnelo_casefold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                       caseFoldFunction, nullptr, nullptr, nullptr);
    }

protected:
    QStringList listTables() override
    {
        QStringList names;
        QSqlQuery q(database());
        const QString sql = QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        if (!q.exec(sql))
            raise(q.lastError(), sql);
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    base::ErrorKind errorKind(const QSqlError& error) override
    {
        // Qt's own BEGIN and COMMIT report no code: the connection still holds it.
        sqlite3* db = handle();
        if (error.nativeErrorCode().isEmpty() && db)
            return kindOfResult(sqlite3_errcode(db));
        return kindOfResult(error.nativeErrorCode().toInt());
    }

    TableSchema describeTable(const QString& realName) override
    {
        TableSchema schema;
        schema.name = realName;
        QSqlQuery q(database());
        QString quoted = realName;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted);
        if (!q.exec(sql))
            raise(q.lastError(), sql);
        std::vector<std::pair<int, int>> keyOrder; // (position in key, column)
        while (q.next()) {
            schema.columns.push_back(fieldFromDeclaredType(q.value(1).toString(), q.value(2).toString()));
            const int pk = q.value(5).toInt();
            if (pk > 0)
                keyOrder.emplace_back(pk, static_cast<int>(schema.columns.size()) - 1);
        }
        std::sort(keyOrder.begin(), keyOrder.end());
        for (const auto& [order, column] : keyOrder)
            schema.primaryKey.push_back(column);
        return schema;
    }

    // A file has one write lock for all its tables: the transaction takes it at its start, so
    // that what the batch reads stays as read until it commits.
    bool tryBeginLocked(const QString& /*table*/) override
    {
        sqlite3* db = handle();
        if (db)
            sqlite3_busy_timeout(db, lockPollMs);
        QSqlQuery begin(database());
        const bool begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (db)
            sqlite3_busy_timeout(db, lockWaitMs);
        if (begun)
            return true;
        if (begin.lastError().nativeErrorCode() == QLatin1String("5"))
            return false;
        raise(begin.lastError(), QStringLiteral("BEGIN IMMEDIATE"));
    }

    QString errorText(const QSqlError& error) const override
    {
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("5") || code == QLatin1String("6"))
            return databaseLocked(path_, lockWaitMs / 1000).message();
        return SqlProvider::errorText(error);
    }

    // Binds as Qt SQL's SQLite driver binds the same values, without its per-value bookkeeping:
    // for an import of many rows that bookkeeping cost more than SQLite storing them.
    bool insertDirectly(const QString& sql, std::span<const Value* const> values) override
    {
        sqlite3* db = handle();
        if (!db)
            return false;
        if (queue_ && queue_->refused())
            raiseQueued();
        // An import hands the same text for every row: compared before it is hashed.
        sqlite3_stmt* statement = sql == lastInsertSql_ ? lastInsert_ : inserts_.value(sql);
        if (!statement) {
            if (queue_)
                queue_->settle(); // preparing uses the connection
            if (sqlite3_prepare16_v3(db, sql.utf16(), static_cast<int>(sql.size() * sizeof(QChar)), SQLITE_PREPARE_PERSISTENT,
                                     &statement, nullptr) != SQLITE_OK) {
                sqlite3_finalize(statement);
                raiseLast(db, sqlite3_errcode(db), sql);
            }
            inserts_.insert(sql, statement);
        }
        lastInsertSql_ = sql;
        lastInsert_ = statement;
        if (queue_) {
            queue_->add(statement, values);
            return true;
        }
        packed_.clear();
        packed_.add(statement, values);
        int rc = SQLITE_DONE;
        packed_.stepAll(rc);
        if (rc != SQLITE_DONE)
            raiseLast(db, rc, sql);
        return true;
    }

    void queueInserts() override
    {
        if (sqlite3* db = handle(); db && !queue_)
            queue_ = std::make_unique<SqliteInsertQueue>(db);
    }

    // Ending a batch ends its queueing: its inserts are stored first, and one refused undoes it.
    void commitBatch() override
    {
        const QueuedInserts done = waitForInserts();
        if (done.refusal) {
            SqlProvider::rollbackBatch();
            std::rethrow_exception(done.refusal);
        }
        SqlProvider::commitBatch();
    }

    void rollbackBatch() override
    {
        waitForInserts();
        SqlProvider::rollbackBatch();
    }

    QueuedInserts waitForInserts() noexcept override
    {
        if (!queue_)
            return {};
        queue_->settle();
        QueuedInserts done{queue_->stored(), nullptr};
        if (queue_->refused()) {
            try {
                raiseQueued();
            } catch (...) {
                done.refusal = std::current_exception();
            }
        }
        queue_.reset();
        return done;
    }

    QString caseFolded(const QString& column) const override { return QStringLiteral("varnelo_casefold(%1)").arg(column); }
    QString caseFoldedKey(const QString& key) const override { return key.toCaseFolded(); }

    // Qt SQL's SQLite driver looks each bound value's name up among all of them, which for the
    // thousands of keys of one batch costs far more than the query.
    QStringList selectTexts(const QString& sql, const QStringList& values) override
    {
        sqlite3* db = handle();
        if (!db)
            return SqlProvider::selectTexts(sql, values);
        // Every full batch asks with the same text: parsing its thousands of marks again for
        // each batch cost more than the lookups. Only the last text is kept.
        if (!select_ || sql != selectSql_) {
            sqlite3_finalize(std::exchange(select_, nullptr));
            selectSql_.clear();
            sqlite3_stmt* fresh = nullptr;
            if (sqlite3_prepare16_v3(db, sql.utf16(), static_cast<int>(sql.size() * sizeof(QChar)), SQLITE_PREPARE_PERSISTENT,
                                     &fresh, nullptr) != SQLITE_OK) {
                sqlite3_finalize(fresh);
                raiseLast(db, sqlite3_errcode(db), sql.left(200));
            }
            select_ = fresh;
            selectSql_ = sql;
        }
        sqlite3_stmt* statement = select_;
        int rc = SQLITE_OK;
        for (int i = 0; i < static_cast<int>(values.size()) && rc == SQLITE_OK; ++i)
            rc = bindText(statement, i + 1, values[i]);
        QStringList texts;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                texts << QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(statement, 0)),
                                            sqlite3_column_bytes16(statement, 0) / static_cast<int>(sizeof(char16_t)));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            raiseLast(db, rc, sql.left(200));
        return texts;
    }

private:
    sqlite3* handle()
    {
        const QVariant h = database().driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            return nullptr;
        return *static_cast<sqlite3* const*>(h.constData());
    }

    [[noreturn]] void raiseLast(sqlite3* db, int code, const QString& sql) { raise(sqliteError(db, code), sql); }

    // The refusal of a queued insert, as raiseLast raises it.
    [[noreturn]] void raiseQueued()
    {
        queue_->settle();
        raise(queue_->refusal(), inserts_.key(queue_->refusedStatement()));
    }

    QString path_;
    QHash<QString, sqlite3_stmt*> inserts_; // by statement text, finalized before the file closes
    QString lastInsertSql_;                 // the text insertDirectly ran last, and its statement
    sqlite3_stmt* lastInsert_ = nullptr;
    PackedInserts packed_;                  // the row being inserted when inserts are not queued
    std::unique_ptr<SqliteInsertQueue> queue_; // while inserts are queued
    sqlite3_stmt* select_ = nullptr;        // the last statement of selectTexts, and its text
    QString selectSql_;
};

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("varnelo-sqlite-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

FieldInfo fieldFromDeclaredType(const QString& name, const QString& declared)
{
    FieldInfo info;
    info.name = name;
    const QString t = declared.toUpper();
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    if (t.contains(QLatin1String("INT"))) {
        info.type = FieldType::Integer;
    } else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB"))) {
        info.type = FieldType::Text;
        const auto m = width.match(t);
        if (m.hasMatch())
            info.width = m.captured(1).toInt();
    } else if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT") || t.contains(QLatin1String("YESNO"))) {
        info.type = FieldType::Boolean;
    } else if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) {
        info.type = FieldType::DateTime;
    } else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
               || t.contains(QLatin1String("MONEY")) || t.contains(QLatin1String("CURRENCY"))
               || t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL"))) {
        info.type = FieldType::Float;
    } else {
        info.type = FieldType::Variant;
    }
    return info;
}

std::unique_ptr<Provider> openSqliteProvider(const ConnectionString& cs)
{
    const QString path = cs.value(QStringLiteral("Data Source"));
    if (path.trimmed().isEmpty())
        throw noDatabaseFileNamed();
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw databaseFileMissing(path);
    if (!file.open(QIODevice::ReadOnly))
        throw databaseFileUnreadable(path, file.errorString());
    const QByteArray head = file.read(100);
    file.close();
    if (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") || head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        throw accessDatabase(path);
    if (!head.isEmpty() && !head.startsWith(QByteArrayLiteral("SQLite format 3")))
        throw notBusinessDatabase(path);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nextConnectionName());
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaitMs));
    auto provider = std::make_unique<SqliteProvider>(db, path);
    if (!provider->database().open())
        throw databaseFileNotOpened(path, provider->database().lastError().text());
    provider->addCaseFold();
    QSqlQuery probe(provider->database());
    if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
        const QSqlError e = probe.lastError();
        const base::ErrorKind kind = kindOfResult(e.nativeErrorCode().toInt());
        // A file another program holds is a business database all the same: say it is locked.
        if (kind == base::ErrorKind::Locked)
            throw databaseLocked(path, lockWaitMs / 1000);
        throw notBusinessDatabase(path, e.databaseText(), kind);
    }
    return provider;
}

} // namespace data
