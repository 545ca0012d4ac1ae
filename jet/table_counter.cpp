#include "jet/table_counter.h"

#include "data/progress.h"
#include "jet/messages.h"

namespace jet {

void TableCounter::table(const Table& t)
{
    tables.append(t);
    rows_ = 0;
    report();
}

void TableCounter::row(const Row&)
{
    if (++rows_ % 1000 == 0)
        report();
}

void TableCounter::report()
{
    if (!progress_.advance(int(rows_), int(tables.last().rowCount), tables.last().name))
        throw migrationCancelled();
}

} // namespace jet
