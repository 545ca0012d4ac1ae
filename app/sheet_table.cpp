#include "app/sheet_table.h"

#include "data/connection.h"

std::unique_ptr<data::RowSource> SheetTable::openSource()
{
    if (!progress_)
        return data::Table::openSource();
    // A workbook reads its cells while the table opens, which is the whole wait; its rows are
    // then handed over at once.
    struct OpenProgress {
        data::Provider& provider;
        OpenProgress(data::Provider& p, const std::function<void(qint64)>& progress) : provider(p)
        {
            provider.setOpenProgress(progress);
        }
        ~OpenProgress() { provider.setOpenProgress(nullptr); }
    } reported(connection()->provider(), progress_);
    return data::Table::openSource();
}
