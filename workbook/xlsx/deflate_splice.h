#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <string_view>

namespace workbook::xlsx {

// Deflate blocks as bits: the first `bits` bits of `bytes`, from the first byte's lowest bit.
struct DeflateBits {
    QByteArray bytes;
    qint64 bits = 0;
};

// Compresses a text into deflate blocks, none stored uncompressed (so that they may start on
// any bit), the last one marked final only when `final`. Raises base::Error (a refused write)
// when the text does not compress so.
DeflateBits compressToBits(std::string_view text, bool final);

// One deflate stream joined from stretches of bits: the unchanged blocks of a large part taken
// over from the file, and the few stretches compressed anew, each starting where the one before
// it ended, on any bit.
class BitJoiner {
public:
    // Appends bits [from, to) of `data`. Whole bytes that need no shifting are taken where they
    // lie, so `data` must outlive what finish() returns.
    void append(const char* data, qint64 from, qint64 to);
    qint64 bits() const { return bits_; }
    // The stream, its last byte filled up with zero bits.
    QByteArrayList finish();

private:
    void putBit(unsigned bit);
    void flushCurrent();

    QByteArrayList pieces_;
    QByteArray current_;
    unsigned held_ = 0;     // bits waiting for their byte
    unsigned heldBits_ = 0; // how many
    qint64 bits_ = 0;
};

// The text of a whole deflate stream given in pieces, `size` bytes long. Raises base::Error (a
// refused write) when it does not inflate to that.
QByteArray inflateStream(const QByteArrayList& stream, qint64 size);

} // namespace workbook::xlsx
