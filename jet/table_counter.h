#pragma once

#include "jet/jet_reader.h"

#include <QList>

namespace data {
class Progress;
}

namespace jet {

// Told the rows of each table; reports them to the progress a few times a second at most, and
// ends the read when the progress is cancelled. Keeps the tables' definitions.
class TableCounter : public TableVisitor {
public:
    explicit TableCounter(data::Progress& progress) : progress_(progress) {}

    void table(const Table& t) override;
    void row(const Row&) override;
    void tableEnd() override { report(); }

    QList<Table> tables;

protected:
    qint64 rows() const { return rows_; } // of the current table so far

private:
    void report();

    data::Progress& progress_;
    qint64 rows_ = 0;
};

} // namespace jet
