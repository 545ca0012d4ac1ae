/*
 * Binds and steps prepared SQLite INSERTs, either at once or on a worker thread. PackedInserts
 * copies each row's values out of their Value objects into plain slots, one shared char16_t buffer
 * and QByteArrays, so a batch can move to another thread and be stepped there with SQLITE_STATIC
 * binds into its own storage. SqliteInsertQueue fills one batch on the caller's thread and hands
 * it over to a deque when it reaches rowsPerHandOver rows; a single thread takes batches in order,
 * and both sides share one mutex and condition variable. The first refused row sets failed_, after
 * which later batches are taken but not stepped; settle() must return before stored(), refusal()
 * or the connection is used.
 */
#include "data/sqlite_insert.h"

#include <sqlite3.h>

namespace data {

namespace {

constexpr qsizetype rowsPerHandOver = 256;
constexpr size_t handOversWaiting = 8; // at most this many handed over and not yet taken

int bindText16(sqlite3_stmt* statement, int index, const char16_t* chars, size_t size)
{
    // A zero-length text still needs a non-null pointer, since SQLite binds a null pointer as
    // NULL.
    static const char16_t empty[1] = {};
    return sqlite3_bind_text16(statement, index, size == 0 ? empty : chars, static_cast<int>(size * sizeof(char16_t)),
                               SQLITE_STATIC);
}

} // namespace

int bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    return bindText16(statement, index, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QSqlError sqliteError(sqlite3* db, int code)
{
    // The native error code is the result code as text, the form the provider's errorKind and
    // errorText read.
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db))),
                     QSqlError::StatementError, QString::number(code));
}

// ---------------------------------------------------------------- PackedInserts

void PackedInserts::add(sqlite3_stmt* statement, std::span<const Value* const> values)
{
    statements_.push_back(statement);
    for (const Value* v : values) {
        // integer and number share a union; only the member that suits kind is written, and
        // stepRow reads only that one.
        Slot slot{v->kind(), {}};
        switch (v->kind()) {
        case ValueKind::Null: break;
        case ValueKind::Integer: slot.integer = v->toInteger(); break;
        // Booleans are held as the integers 0 or 1.
        case ValueKind::Boolean: slot.integer = v->toBool() ? 1 : 0; break;
        case ValueKind::Float:
        // Dates keep their day number here and become text only when bound.
        case ValueKind::DateTime: slot.number = v->toFloat(); break;
        case ValueKind::Text:
        case ValueKind::Error: {
            const QString& text = v->textValue();
            // Slots record an offset, not a pointer, so texts_ may reallocate as rows are added.
            slot.at = texts_.size();
            slot.size = static_cast<size_t>(text.size());
            const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
            texts_.insert(texts_.end(), chars, chars + text.size());
            break;
        }
        case ValueKind::Binary:
            slot.at = bytes_.size();
            bytes_.push_back(v->bytes());
            break;
        }
        slots_.push_back(slot);
    }
    // Row r owns the slots from ends_[r-1], or 0 for the first row, up to ends_[r]: two rows of
    // three values give ends_ {3, 6}.
    ends_.push_back(slots_.size());
}

qsizetype PackedInserts::stepAll(int& rc) const
{
    rc = SQLITE_DONE;
    for (size_t row = 0; row < statements_.size(); ++row) {
        // Stops at the first row not done; its index is the count of rows stored before it and
        // names the refused statement.
        rc = stepRow(row);
        if (rc != SQLITE_DONE)
            return static_cast<qsizetype>(row);
    }
    return rows();
}

int PackedInserts::stepRow(size_t row) const
{
    sqlite3_stmt* statement = statements_[row];
    const size_t first = row == 0 ? 0 : ends_[row - 1];
    int rc = SQLITE_OK;
    for (size_t s = first; s < ends_[row] && rc == SQLITE_OK; ++s) {
        const Slot& slot = slots_[s];
        // SQLite parameters count from 1, so the row's first slot binds index 1.
        const int index = static_cast<int>(s - first) + 1;
        switch (slot.kind) {
        case ValueKind::Null: rc = sqlite3_bind_null(statement, index); break;
        case ValueKind::Integer: rc = sqlite3_bind_int64(statement, index, slot.integer); break;
        case ValueKind::Boolean: rc = sqlite3_bind_int(statement, index, static_cast<int>(slot.integer)); break;
        case ValueKind::Float: rc = sqlite3_bind_double(statement, index, slot.number); break;
        case ValueKind::DateTime: {
            // The text the date reads as; ASCII, so the same text bound as UTF-8.
            char text[kNumberTextRoom];
            // When writeOleDate gives no end, the date is formatted through QString instead;
            // SQLITE_TRANSIENT copies either text, which ends with this block.
            if (const char* end = writeOleDate(slot.number, text)) {
                rc = sqlite3_bind_text(statement, index, text, static_cast<int>(end - text), SQLITE_TRANSIENT);
            } else {
                const QByteArray spelt = formatOleDate(slot.number).toUtf8();
                rc = sqlite3_bind_text(statement, index, spelt.constData(), static_cast<int>(spelt.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        case ValueKind::Text:
        case ValueKind::Error: rc = bindText16(statement, index, texts_.data() + slot.at, slot.size); break;
        case ValueKind::Binary: {
            const QByteArray& bytes = bytes_[slot.at];
            // No bytes bound as none would be NULL.
            rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                 : sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                                                     SQLITE_STATIC);
            break;
        }
        }
    }
    // A failed bind skips the step, and the bind's code becomes the row's result.
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    // Reset and clear run after a failure too, so the statement can take the next row.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

void PackedInserts::clear()
{
    statements_.clear();
    ends_.clear();
    slots_.clear();
    texts_.clear();
    bytes_.clear();
}

// ---------------------------------------------------------------- SqliteInsertQueue

SqliteInsertQueue::SqliteInsertQueue(sqlite3* db) : db_(db), thread_([this] { run(); }) {}

SqliteInsertQueue::~SqliteInsertQueue()
{
    // Settling before stopping lets the thread step every batch handed over before it is joined.
    settle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SqliteInsertQueue::add(sqlite3_stmt* statement, std::span<const Value* const> values)
{
    filling_.add(statement, values);
    // A batch is handed over at exactly rowsPerHandOver rows; a smaller remainder waits for
    // settle().
    if (filling_.rows() == rowsPerHandOver)
        handOver();
}

void SqliteInsertQueue::handOver()
{
    if (filling_.empty())
        return;
    {
        std::unique_lock lock(mutex_);
        // Blocks the caller while handOversWaiting batches are queued, so the rows held stay
        // bounded by a few batches whatever the caller's pace.
        changed_.wait(lock, [&] { return waiting_.size() < handOversWaiting; });
        waiting_.push_back(std::move(filling_));
    }
    changed_.notify_all();
    filling_.clear(); // a moved-from vector is empty in practice, not by promise
}

void SqliteInsertQueue::settle()
{
    handOver();
    std::unique_lock lock(mutex_);
    // busy_ covers the batch the thread has taken off waiting_ and not finished, so an empty deque
    // alone does not mean done.
    changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
}

bool SqliteInsertQueue::refused()
{
    std::lock_guard lock(mutex_);
    return failed_;
}

void SqliteInsertQueue::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // On stopping, any batches still waiting are taken first; the thread returns only once the
        // deque is empty.
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty())
            return;
        const PackedInserts rows = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;
        // failed_ is read under the lock; once it is set, later batches are dropped without being
        // stepped or counted.
        const bool failed = failed_;
        // Stepping runs unlocked so the caller can keep filling and handing over batches
        // meanwhile.
        lock.unlock();
        changed_.notify_all(); // room for another hand-over
        if (!failed)
            step(rows);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void SqliteInsertQueue::step(const PackedInserts& rows)
{
    int rc = SQLITE_DONE;
    const qsizetype stored = rows.stepAll(rc);
    // Read at once: nothing else runs on the connection until the caller settles.
    QSqlError error = rc == SQLITE_DONE ? QSqlError() : sqliteError(db_, rc);
    std::lock_guard lock(mutex_);
    stored_ += stored;
    if (rc != SQLITE_DONE) {
        refusal_ = std::move(error);
        // stored is the index within this batch of the refused row.
        refusedStatement_ = rows.statement(stored);
        failed_ = true;
    }
}

} // namespace data
