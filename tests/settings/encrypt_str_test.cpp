/*
 * Checks settings::EncryptStr by round trip through DecryptStr with an empty key, by the shape of
 * what it stores, and by its refusal of the byte 0. Each stored value must be a seed pair plus two
 * upper-case hexadecimal digits per byte. The tests fix nothing about the seed itself, only that
 * decoding restores the input.
 */
#include "settings/data_set_settings.h"

#include "base/error.h"
#include "tests/support/qt_printers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

bool isUpperHex(const QByteArray& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

void expectRoundTrip(const QByteArray& plain)
{
    const QByteArray stored = settings::EncryptStr(plain);
    // For example, a 3-byte value must be stored in 8 characters: one pair for the seed and one
    // pair per byte.
    EXPECT_EQ(stored.size(), 2 + 2 * plain.size()) << "stored as " << stored.constData();
    EXPECT_TRUE(isUpperHex(stored)) << stored.constData();
    EXPECT_EQ(settings::DecryptStr(stored, QByteArray()), plain) << "stored as " << stored.constData();
}

TEST(EncryptStr, EveryByteFromOneTo255RoundTrips)
{
    // Alone, after each other byte, and twice in a row, so that each meets many previous values.
    for (int byte = 1; byte <= 255; ++byte) {
        const char c = static_cast<char>(byte);
        expectRoundTrip(QByteArray(1, c));
        expectRoundTrip(QByteArray(3, c));
        // A step of 7 gives 37 previous bytes (1, 8, ..., 253), so each byte follows both smaller
        // and larger previous values.
        for (int before = 1; before <= 255; before += 7)
            expectRoundTrip(QByteArray(1, static_cast<char>(before)) + c + static_cast<char>(before));
    }
}

TEST(EncryptStr, RandomValuesRoundTrip)
{
    QRandomGenerator random(20240607);
    // Sizes run from 1 to 79 and bytes from 1 to 255, because bounded excludes its upper end; the
    // fixed seed makes a failure repeat on the next run.
    for (int round = 0; round < 2000; ++round) {
        QByteArray plain(random.bounded(1, 80), '\0');
        for (char& c : plain)
            c = static_cast<char>(random.bounded(1, 256));
        expectRoundTrip(plain);
    }
}

TEST(EncryptStr, EmptyValueIsStoredEmpty)
{
    EXPECT_EQ(settings::EncryptStr(QByteArray()), QByteArray());
}

TEST(EncryptStr, RefusesTheByteZeroNamingIt)
{
    for (const QByteArray& plain : {QByteArray("\0", 1), QByteArray("ab\0c", 4)}) {
        try {
            settings::EncryptStr(plain);
            ADD_FAILURE() << "no error for a byte 0";
        } catch (const base::Error& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String("0x00"))) << error.message().toStdString();
            // The position in the message counts from 1, so for "ab\0c" it must name 3.
            EXPECT_TRUE(error.message().contains(QString::number(plain.indexOf('\0') + 1)))
                << error.message().toStdString();
        }
    }
}

} // namespace
