#pragma once

#include "base/error.h"

#include <QString>

namespace jet {

// The errors of reading a Jet file, worded in one place.

base::Error notJetFile(const QString& path);
base::Error jetFileMissing(const QString& path);
base::Error jetFileNotOpened(const QString& path);
base::Error unknownCodePage(int codePage);
base::Error damagedTable(const QString& table, const QString& why);
base::Error damagedRow(const QString& table, qint64 row, const QString& why);
base::Error rowCountMismatch(const QString& table, qint64 read, qint64 declared);

// The reader program and its pipe
base::Error readerMissing(const QString& program);
base::Error readerNotStarted(const QString& program, const QString& why);
base::Error readerCrashed(const QString& path);
base::Error readerTimedOut(const QString& path, int seconds);
base::Error readerOutputGarbled();
base::Error readerFailed(const QString& path, const QString& message);

// Copying into a business database
base::Error tableNotCreated(const QString& table, const QString& why);
base::Error indexNotCreated(const QString& table, const QString& index, const QString& why);
base::Error tableNotFilled(const QString& table, const QString& why);
base::Error rowNotWritten(const QString& table, qint64 row, const QString& why);
base::Error rowsNotStored(const QString& table, qint64 stored, qint64 expected);
base::Error migrationCancelled();
// A table of the business database the copy would fill
base::Error tableHoldsRows(const QString& table);
base::Error columnNotInTable(const QString& table, const QString& column);

} // namespace jet
