#pragma once

#include "data/value.h"

#include <QSqlError>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

// Binds a text as Qt SQL's SQLite driver binds it: an empty text (a null field read as text) is
// stored as '' rather than NULL. The text must live until the statement is stepped.
int bindText(sqlite3_stmt* statement, int index, const QString& text);

// The error SQLite holds for the last call on `db` that failed with `code`.
QSqlError sqliteError(sqlite3* db, int code);

// Rows for prepared INSERT statements, packed for binding: numbers as they are, texts copied one
// after another. A row packed on one thread is stepped on another without sharing a string.
class PackedInserts {
public:
    void add(sqlite3_stmt* statement, std::span<const Value* const> values);
    bool empty() const { return statements_.empty(); }
    qsizetype rows() const { return static_cast<qsizetype>(statements_.size()); }
    sqlite3_stmt* statement(qsizetype row) const { return statements_[static_cast<size_t>(row)]; }
    // Binds and steps the rows in order, as Qt SQL's SQLite driver binds the same values, up to
    // the first the database refuses. Returns how many were stored; `rc` is SQLITE_DONE or the
    // refusal's result code.
    qsizetype stepAll(int& rc) const;
    void clear();

private:
    struct Slot {
        ValueKind kind;
        union {
            qint64 integer;
            double number;
        };
        size_t at = 0; // Text, Error: the first character in texts_; Binary: the index in bytes_
        size_t size = 0;
    };

    int stepRow(size_t row) const;

    std::vector<sqlite3_stmt*> statements_; // one for each row
    std::vector<size_t> ends_;              // each row's end in slots_
    std::vector<Slot> slots_;
    std::vector<char16_t> texts_;
    std::vector<QByteArray> bytes_;
};

// Steps the INSERTs handed to it on a thread of its own, in the order handed over, while the
// caller makes the next rows. The caller runs nothing else on the connection until settle()
// returns: Qt opens it for use by one thread at a time. After the first row the database
// refuses, the rows after it are dropped.
class SqliteInsertQueue {
public:
    explicit SqliteInsertQueue(sqlite3* db);
    ~SqliteInsertQueue(); // settles first
    SqliteInsertQueue(const SqliteInsertQueue&) = delete;
    SqliteInsertQueue& operator=(const SqliteInsertQueue&) = delete;

    // Hands one row over; waits while many rows are still to be stepped, so that the rows held
    // stay few whatever the caller's pace.
    void add(sqlite3_stmt* statement, std::span<const Value* const> values);
    // Waits until every row handed over is stepped or dropped.
    void settle();
    // Whether a row was refused; the thread may not have got to it yet.
    bool refused();
    // After settle(): the rows stored, and the error and statement of the refused row if any.
    qsizetype stored() const { return stored_; }
    const QSqlError& refusal() const { return refusal_; }
    sqlite3_stmt* refusedStatement() const { return refusedStatement_; }

private:
    void handOver();
    void run();
    void step(const PackedInserts& rows);

    sqlite3* db_;
    PackedInserts filling_; // rows are handed over some hundreds at a time: a lock for each cost more than a step
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PackedInserts> waiting_; // handed over, not yet taken by the thread
    bool busy_ = false;                 // the thread is stepping rows
    bool failed_ = false;
    bool stopping_ = false;
    qsizetype stored_ = 0;
    QSqlError refusal_;
    sqlite3_stmt* refusedStatement_ = nullptr;
    std::thread thread_;
};

} // namespace data
