#pragma once

namespace data {

class Provider;

// The writes on a provider from construction to commit() as one batch: leaving the scope
// without commit(), by an error or an early return, rolls them back.
class Transaction {
public:
    explicit Transaction(Provider& provider);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Stores the batch. A refused commit raises; the batch is over either way.
    void commit();

private:
    Provider* provider_; // none once committed
};

} // namespace data
