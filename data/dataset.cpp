/*
 * Implements Dataset, a cursor over rows loaded in full from a RowSource, and Field, a handle on
 * one column of the current row. open asks the subclass for a source, takes its field list, loads
 * every row into the RowStore through Loader, and resets filter and sort; close and the destructor
 * undo that. Reads go through view_, the stored row numbers that are not deleted and pass the
 * filter, in sort order. A filter change only marks view_ stale, and ensureView rebuilds it on the
 * next read. Edits collect in buffer_ and changed_ and reach the source at post or remove, which
 * update or invalidate the per-field equality indexes. Each change ends with notify.
 */
#include "data/dataset.h"

#include "data/connection.h"
#include "data/filter_expression.h"
#include "data/messages.h"
#include "data/sort_text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace data {


// ---------------------------------------------------------------- Field

const QString& Field::fieldName() const
{
    return info().name;
}

const FieldInfo& Field::info() const
{
    // No range check here; the index was checked when fields() made the Field, or found by
    // fieldIndex.
    return dataset_->fields_[static_cast<size_t>(index_)];
}

Value Field::value() const
{
    const Dataset& d = *dataset_;
    // Null when the dataset is closed or browsing an empty view. During an edit or insert the
    // buffer is read, so unposted values show.
    if (d.state_ == DatasetState::Inactive || (d.state_ == DatasetState::Browse && d.isEmpty()))
        return Value();
    if (d.state_ == DatasetState::Edit || d.state_ == DatasetState::Insert)
        return d.buffer_[static_cast<size_t>(index_)];
    return d.rows_.value(d.currentRow(), index_);
}

void Field::setAsText(const QString& text)
{
    Value v;
    try {
        // The source turns text into a value of the field's type. Its errors are raised again
        // under the dataset's name.
        v = dataset_->source_->fromText(index_, text);
    } catch (const base::Error& e) {
        throw objectError(dataset_->objectName(), e);
    }
    dataset_->setFieldValue(index_, std::move(v));
}

void Field::setAsInteger(qint64 i)
{
    // Converts to the field's declared type. Text goes through setAsText so the source parses it;
    // Integer and any other type take the integer as it is.
    switch (info().type) {
    case FieldType::Text: setAsText(QString::number(i)); return;
    case FieldType::Float: dataset_->setFieldValue(index_, Value::number(static_cast<double>(i))); return;
    case FieldType::Boolean: dataset_->setFieldValue(index_, Value::boolean(i != 0)); return;
    case FieldType::DateTime: dataset_->setFieldValue(index_, Value::dateTime(static_cast<double>(i))); return;
    default: dataset_->setFieldValue(index_, Value::integer(i)); return;
    }
}

void Field::setAsFloat(double d)
{
    switch (info().type) {
    case FieldType::Text: setAsText(formatNumber(d)); return;
    // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case FieldType::Integer: dataset_->setFieldValue(index_, Value::integer(static_cast<qint64>(std::llround(d)))); return;
    case FieldType::Boolean: dataset_->setFieldValue(index_, Value::boolean(d != 0)); return;
    case FieldType::DateTime: dataset_->setFieldValue(index_, Value::dateTime(d)); return;
    default: dataset_->setFieldValue(index_, Value::number(d)); return;
    }
}

void Field::setAsBoolean(bool b)
{
    switch (info().type) {
    // A text field receives "True" or "False" through the source's text conversion.
    case FieldType::Text: setAsText(b ? QStringLiteral("True") : QStringLiteral("False")); return;
    case FieldType::Integer: dataset_->setFieldValue(index_, Value::integer(b ? 1 : 0)); return;
    case FieldType::Float: dataset_->setFieldValue(index_, Value::number(b ? 1 : 0)); return;
    default: dataset_->setFieldValue(index_, Value::boolean(b)); return;
    }
}

void Field::setValue(const Value& v)
{
    dataset_->setFieldValue(index_, v);
}

// ---------------------------------------------------------------- Dataset

class Dataset::Loader : public RowSink {
public:
    // A RowSink that loads straight into the dataset's store while open reads the source.
    explicit Loader(Dataset& d) : d_(d) {}
    void addRow(RowKey key, std::vector<Value>&& values) override
    {
        d_.rows_.append(key, values);
    }
    void addRows(RowStore&& rows) override
    {
        // An empty store of the same width is replaced by the incoming one whole; otherwise the
        // base class handling is used.
        if (d_.rows_.size() == 0 && rows.fieldCount() == d_.rows_.fieldCount())
            d_.rows_ = std::move(rows);
        else
            RowSink::addRows(std::move(rows));
    }

private:
    Dataset& d_;
};

Dataset::Dataset(QString objectName, Connection* connection) : name_(std::move(objectName))
{
    setConnection(connection);
}

Dataset::~Dataset()
{
    // Deregisters so the connection cannot call close on a destroyed dataset.
    if (connection_)
        connection_->removeDependent(this);
}

void Dataset::setConnection(Connection* connection)
{
    // The connection holds a callback to close keyed by this, so the old registration is removed
    // before a new one is made.
    if (connection_)
        connection_->removeDependent(this);
    connection_ = connection;
    if (connection_)
        connection_->addDependent([this] { close(); }, this);
}

void Dataset::open()
{
    // An open dataset is left as it is; nothing is reloaded.
    if (active())
        return;
    if (!connection_)
        throw objectError(name_, missingConnection());
    // openSource runs before any member changes, so if it throws the dataset stays closed.
    std::unique_ptr<RowSource> source = openSource();
    fields_ = source->fields();
    source_ = std::move(source);
    rows_ = RowStore(fieldCount());
    try {
        Loader loader(*this);
        source_->readRows(loader);
    } catch (...) {
        // A failed load leaves the dataset closed, with no source and no rows.
        releaseRows();
        throw;
    }
    deleted_.assign(rows_.size(), false);
    // One unbuilt index per field; each is built the first time an equality filter needs it.
    indexes_.assign(fields_.size(), {});
    filterText_.clear();
    filtered_ = false;
    filterCaseSensitive_ = false;
    filterExpr_.reset();
    sortText_.clear();
    sortKeys_.clear();
    state_ = DatasetState::Browse;
    // UINT32_MAX keeps no row, so the cursor starts on the first row.
    rebuildView(UINT32_MAX);
    notify();
}

void Dataset::close()
{
    if (!active())
        return;
    releaseRows();
    notify();
}

void Dataset::releaseRows()
{
    // Shared by close and a failed open: an unposted edit is dropped without reaching the source.
    state_ = DatasetState::Inactive;
    source_.reset();
    rows_ = RowStore();
    deleted_ = {};
    view_ = {};
    indexes_ = {};
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    position_ = -1;
    eof_ = bof_ = true;
}

void Dataset::requireActive() const
{
    if (!active())
        throw objectError(name_, datasetClosed());
}

void Dataset::requireCurrentRow() const
{
    // The view is rebuilt first so that the emptiness check sees the current filter.
    ensureView();
    requireActive();
    if (view_.empty())
        throw objectError(name_, datasetEmpty());
}

std::uint32_t Dataset::currentRow() const
{
    ensureView();
    // Assumes a non-empty view; callers check that first.
    return view_[static_cast<size_t>(position_)];
}

Value Dataset::valueAt(int recNo, int field) const
{
    ensureView();
    const int i = recNo - 1;
    // The insert buffer shows at insertPosition_, one past the last row: with 3 rows, valueAt(4,
    // f) reads the new row.
    if (state_ == DatasetState::Insert && i == insertPosition_)
        return buffer_[static_cast<size_t>(field)];
    if (state_ == DatasetState::Edit && i == position_)
        return buffer_[static_cast<size_t>(field)];
    if (i < 0 || i >= static_cast<int>(view_.size()) || field < 0 || field >= fieldCount())
        return Value();
    return rows_.value(view_[static_cast<size_t>(i)], field);
}

void Dataset::notify()
{
    if (observer_)
        observer_->datasetChanged(*this);
}

// ------------------------------------------------ cursor

void Dataset::moveTo(int position) const
{
    // Clamps the position into the view: with 5 rows, 7 becomes 4 and -1 becomes 0. It clears eof
    // and bof, and callers set them afterwards.
    const int count = static_cast<int>(view_.size());
    if (count == 0) {
        position_ = -1;
        eof_ = bof_ = true;
        return;
    }
    position_ = std::clamp(position, 0, count - 1);
    eof_ = bof_ = false;
}

void Dataset::first()
{
    ensureView();
    requireActive();
    checkBrowseMode();
    moveTo(0);
    // bof is true after first even when there are rows; eof is true only when the view is empty.
    bof_ = true;
    eof_ = view_.empty();
    notify();
}

void Dataset::last()
{
    ensureView();
    requireActive();
    checkBrowseMode();
    moveTo(static_cast<int>(view_.size()) - 1);
    // eof is set on the last row itself, not only after stepping past it.
    eof_ = true;
    bof_ = view_.empty();
    notify();
}

void Dataset::next()
{
    ensureView();
    requireActive();
    checkBrowseMode();
    // On the last row the position stays and only eof is set.
    if (view_.empty() || position_ + 1 >= static_cast<int>(view_.size())) {
        eof_ = true;
    } else {
        moveTo(position_ + 1);
    }
    notify();
}

void Dataset::prior()
{
    ensureView();
    requireActive();
    checkBrowseMode();
    if (view_.empty() || position_ <= 0) {
        bof_ = true;
    } else {
        moveTo(position_ - 1);
    }
    notify();
}

int Dataset::recNo() const
{
    ensureView();
    // While inserting, recNo reports where the new row shows; when the view is empty, position_ is
    // -1 and this gives 0.
    if (state_ == DatasetState::Insert)
        return insertPosition_ + 1;
    return position_ + 1;
}

void Dataset::setRecNo(int recNo)
{
    ensureView();
    requireActive();
    checkBrowseMode();
    // Out-of-range numbers clamp: 0 goes to the first row.
    moveTo(recNo - 1);
    notify();
}

int Dataset::recordCount() const
{
    ensureView();
    return static_cast<int>(view_.size());
}

int Dataset::fieldIndex(const QString& name) const
{
    // Linear and without regard to case; the first matching name wins.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

Field Dataset::fields(int index)
{
    requireActive();
    if (index < 0 || index >= fieldCount())
        throw objectError(name_, fieldIndexOutOfRange());
    return Field(*this, index);
}

Field Dataset::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw objectError(name_, fieldNotFound(name));
    return Field(*this, i);
}

// ------------------------------------------------ editing

void Dataset::setFieldValue(int field, Value v)
{
    // Only valid during an edit or insert; changed_ tells the source which fields were set.
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw objectError(name_, notEditing());
    buffer_[static_cast<size_t>(field)] = std::move(v);
    changed_[static_cast<size_t>(field)] = true;
    modified_ = true;
    notify();
}

void Dataset::checkBrowseMode()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    // Posting can throw from the source, and the edit then remains open.
    if (modified_)
        post();
    else
        cancel();
}

void Dataset::append()
{
    ensureView();
    requireActive();
    checkBrowseMode();
    buffer_.assign(fields_.size(), Value());
    changed_.assign(fields_.size(), false);
    modified_ = false;
    // The new row shows after the last row of the view, whatever the sort.
    insertPosition_ = static_cast<int>(view_.size());
    state_ = DatasetState::Insert;
    notify();
}

void Dataset::edit()
{
    ensureView();
    requireActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    if (view_.empty()) {
        append();
        return;
    }
    // The buffer starts as the stored values of the current row.
    buffer_ = rows_.values(currentRow());
    changed_.assign(fields_.size(), false);
    modified_ = false;
    state_ = DatasetState::Edit;
    notify();
}

void Dataset::post()
{
    ensureView();
    requireActive();
    if (state_ == DatasetState::Edit) {
        const std::uint32_t row = view_[static_cast<size_t>(position_)];
        if (modified_) {
            // The source is written first. If it throws, the store, the indexes and the Edit state
            // are left as they were. Only indexes of changed fields are invalidated.
            source_->updateRow(rows_.key(row), rows_.values(row), buffer_, changed_);
            for (size_t f = 0; f < fields_.size(); ++f)
                if (changed_[f])
                    indexes_[f].invalidate();
            rows_.replace(row, buffer_);
        }
    } else if (state_ == DatasetState::Insert) {
        // The source supplies the new row's key. Indexes not yet built ignore addRow and file the
        // row when they are built.
        const RowKey key = source_->insertRow(buffer_, changed_);
        const std::uint32_t row = rows_.append(key, buffer_);
        deleted_.push_back(false);
        for (size_t f = 0; f < fields_.size(); ++f)
            if (!buffer_[f].isNull())
                indexes_[f].addRow(rows_, row, static_cast<int>(f));
        // The row becomes current at the end of the view, where its buffer was shown. Filter and
        // sort apply to it at the next rebuild.
        view_.push_back(row);
        position_ = static_cast<int>(view_.size()) - 1;
        eof_ = bof_ = false;
    } else {
        return;
    }
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    state_ = DatasetState::Browse;
    notify();
}

std::vector<Value> Dataset::postWithoutKeeping()
{
    ensureView();
    requireActive();
    if (state_ != DatasetState::Insert)
        throw objectError(name_, notEditing());
    // The key is discarded and the row enters neither the store nor the view; only reopening shows
    // it.
    source_->insertRow(buffer_, changed_);
    std::vector<Value> values = std::move(buffer_);
    cancel(); // the row is stored; leave the insert as a cancel leaves it
    return values;
}

void Dataset::cancel()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    state_ = DatasetState::Browse;
    // Re-clamps the cursor and clears eof and bof; an insert cancelled on an empty view leaves -1.
    moveTo(position_);
    notify();
}

void Dataset::remove()
{
    ensureView();
    requireActive();
    // Removing an unposted new row just drops it.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DatasetState::Edit)
        cancel();
    requireCurrentRow();
    const std::uint32_t row = view_[static_cast<size_t>(position_)];
    source_->deleteRow(rows_.key(row), rows_.values(row));
    // Rows are flagged rather than erased, so the row numbers held in view_ and in the indexes
    // stay valid.
    deleted_[row] = true;
    for (EqualityIndex& index : indexes_)
        index.invalidate();
    view_.erase(view_.begin() + position_);
    // The same position now holds the next row. If the last row was removed it clamps to the new
    // last; an empty view gives -1.
    moveTo(position_);
    notify();
}

// ------------------------------------------------ filter and sort

std::unique_ptr<FilterExpression> Dataset::parseFilter(const QString& text, bool caseSensitive) const
{
    try {
        return FilterExpression::parse(text, fields_, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    } catch (const base::Error& e) {
        throw objectError(name_, e);
    }
}

void Dataset::applyFilter(std::unique_ptr<FilterExpression> expr)
{
    checkBrowseMode();
    filterExpr_ = std::move(expr);
    // The cursor returns to the first row when the view is rebuilt, because ensureView keeps no
    // row.
    viewStale_ = true;
    notify();
}

void Dataset::setFilter(const QString& text)
{
    if (text == filterText_)
        return;
    std::unique_ptr<FilterExpression> expr;
    if (active() && filtered_ && filterExpr_)
        expr = filterExpr_->withOtherQuotedText(filterText_, text);
    if (!expr && active() && filtered_ && !text.trimmed().isEmpty())
        expr = parseFilter(text, filterCaseSensitive_);
    // A parse error throws before this, leaving the old text. When inactive or unfiltered, the
    // text is only stored and is parsed when filtering starts.
    filterText_ = text;
    if (active() && filtered_)
        applyFilter(std::move(expr));
}

void Dataset::setFiltered(bool on)
{
    if (on == filtered_)
        return;
    std::unique_ptr<FilterExpression> expr;
    // Blank text gives no expression, so every row that is not deleted passes.
    if (on && active() && !filterText_.trimmed().isEmpty())
        expr = parseFilter(filterText_, filterCaseSensitive_);
    filtered_ = on;
    if (active())
        applyFilter(std::move(expr));
}

void Dataset::setFilterCaseSensitive(bool on)
{
    if (on == filterCaseSensitive_)
        return;
    std::unique_ptr<FilterExpression> expr;
    if (active() && filtered_ && !filterText_.trimmed().isEmpty())
        expr = parseFilter(filterText_, on);
    filterCaseSensitive_ = on;
    if (active() && filtered_)
        applyFilter(std::move(expr));
}

void Dataset::setSort(const QString& text)
{
    ensureView();
    requireActive();
    std::vector<SortKey> keys;
    try {
        // The text is parsed before the edit is ended, so a bad sort text throws without posting.
        keys = parseSortText(text, fields_);
    } catch (const base::Error& e) {
        throw objectError(name_, e);
    }
    checkBrowseMode();
    // The stored row under the cursor is remembered so that the cursor stays on it after
    // reordering.
    const std::uint32_t current = position_ >= 0 ? view_[static_cast<size_t>(position_)] : UINT32_MAX;
    sortText_ = text;
    sortKeys_ = std::move(keys);
    rebuildView(current);
    notify();
}

void Dataset::ensureView() const
{
    if (viewStale_)
        rebuildView(UINT32_MAX);
}

bool Dataset::eof() const
{
    ensureView();
    return eof_;
}

bool Dataset::bof() const
{
    ensureView();
    return bof_;
}

bool Dataset::isEmpty() const
{
    ensureView();
    return view_.empty();
}

bool Dataset::rowPasses(std::uint32_t row) const
{
    return !deleted_[row] && (!filterExpr_ || filterExpr_->matches(rows_, row));
}

void Dataset::sortView() const
{
    // Each key is read out of the store and made sortable once per row, not once per comparison.
    const size_t keys = sortKeys_.size();
    // Row-major: with 2 keys, view row 3's second key sits at 3*2+1 = 7.
    std::vector<Value> sortValues(view_.size() * keys);
    for (size_t i = 0; i < view_.size(); ++i)
        for (size_t k = 0; k < keys; ++k)
            sortValues[i * keys + k] = sortableValue(rows_.value(view_[i], sortKeys_[k].field));
    std::vector<std::uint32_t> order(view_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    // Sorting indexes into view_ with a stable sort keeps rows with equal keys in their previous
    // view order.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (size_t k = 0; k < keys; ++k) {
            const int c = compareSortable(sortValues[a * keys + k], sortValues[b * keys + k]);
            if (c != 0)
                return sortKeys_[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<std::uint32_t> sorted(view_.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = view_[order[i]];
    view_ = std::move(sorted);
}

void Dataset::rebuildView(std::uint32_t keepRow) const
{
    // Cleared first, so the reads made during the rebuild do not start it again.
    viewStale_ = false;
    view_.clear();
    std::optional<FilterExpression::Equality> equality;
    if (filterExpr_)
        equality = filterExpr_->simpleEquality();
    if (equality) {
        // A filter of one field equal to one text uses that field's index, which also skips
        // deleted rows; any other filter scans every row.
        view_ = indexes_[static_cast<size_t>(equality->field)].matches(rows_, deleted_, equality->field, equality->text);
    } else {
        view_.reserve(rows_.size());
        for (std::uint32_t r = 0; r < rows_.size(); ++r)
            if (rowPasses(r))
                view_.push_back(r);
    }
    if (!sortKeys_.empty())
        sortView();
    int position = 0;
    // When keepRow was filtered out, the cursor falls back to the first row.
    if (keepRow != UINT32_MAX) {
        const auto found = std::find(view_.begin(), view_.end(), keepRow);
        if (found != view_.end())
            position = static_cast<int>(found - view_.begin());
    }
    moveTo(position);
    // Landing on the first row sets bof, as first does.
    if (!view_.empty() && position == 0)
        bof_ = true;
}

} // namespace data
