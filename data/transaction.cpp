#include "data/transaction.h"

#include "data/provider.h"

#include <utility>

namespace data {

Transaction::Transaction(Provider& provider) : provider_(&provider)
{
    provider.beginBatch();
}

Transaction::~Transaction()
{
    if (provider_)
        provider_->rollbackBatch();
}

void Transaction::commit()
{
    std::exchange(provider_, nullptr)->commitBatch();
}

} // namespace data
