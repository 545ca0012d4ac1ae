#pragma once

#include "data/row_store.h"

// The rows a sheet source reads, kept as the dataset keeps them (the reference sheets have ten
// columns).
struct Rows : data::RowSink {
    data::RowStore store{10};
    void addRow(data::RowKey key, std::vector<data::Value>&& values) override { store.append(key, values); }
    void addRows(data::RowStore&& rows) override { store = std::move(rows); }
};
