#include "jet/messages.h"

namespace jet {

using base::Error;
using base::ErrorKind;

Error notJetFile(const QString& path)
{
    return Error(ErrorKind::WrongFormat, QStringLiteral("“%1”不是 Access (Jet) 数据库文件。").arg(path));
}

Error jetFileMissing(const QString& path)
{
    return Error(ErrorKind::FileMissing, QStringLiteral("找不到数据库文件“%1”。").arg(path));
}

Error jetFileNotOpened(const QString& path)
{
    return Error(ErrorKind::Damaged,
                 QStringLiteral("无法打开 Access (Jet) 数据库文件“%1”：文件已损坏或不完整。").arg(path));
}

Error unknownCodePage(int codePage) { return Error(QStringLiteral("不认识代码页 %1。").arg(codePage)); }

Error damagedTable(const QString& table, const QString& why)
{
    return Error(ErrorKind::Damaged, QStringLiteral("表“%1”已损坏：%2").arg(table, why));
}

Error damagedRow(const QString& table, qint64 row, const QString& why)
{
    return Error(ErrorKind::Damaged, QStringLiteral("表“%1”第 %2 行已损坏：%3").arg(table).arg(row).arg(why));
}

Error rowCountMismatch(const QString& table, qint64 read, qint64 declared)
{
    return Error(ErrorKind::Damaged,
                 QStringLiteral("表“%1”已损坏：读出 %2 行，而表中记载有 %3 行。").arg(table).arg(read).arg(declared));
}

Error readerMissing(const QString& program)
{
    return Error(ErrorKind::FileMissing,
                 QStringLiteral("找不到读取 Access 数据库的程序“%1”：请重新安装本程序。").arg(program));
}

Error readerNotStarted(const QString& program, const QString& why)
{
    return Error(QStringLiteral("无法启动读取 Access 数据库的程序“%1”：%2").arg(program, why));
}

Error readerCrashed(const QString& path)
{
    return Error(ErrorKind::Damaged, QStringLiteral("无法读取“%1”：文件已损坏，读取它的程序意外终止。").arg(path));
}

Error readerTimedOut(const QString& path, int seconds)
{
    return Error(
        ErrorKind::Damaged,
        QStringLiteral("无法读取“%1”：文件已损坏，读取它的程序 %2 秒没有进展，已被终止。").arg(path).arg(seconds));
}

Error readerOutputGarbled()
{
    return Error(ErrorKind::Damaged, QStringLiteral("读取 Access 数据库的程序送来了无法识别的数据。"));
}

Error readerFailed(const QString& path, const QString& message)
{
    return Error(ErrorKind::Damaged, QStringLiteral("无法读取“%1”：%2").arg(path, message));
}

Error tableNotCreated(const QString& table, const QString& why)
{
    return Error(QStringLiteral("无法建立表“%1”：%2").arg(table, why));
}

Error indexNotCreated(const QString& table, const QString& index, const QString& why)
{
    return Error(QStringLiteral("无法为表“%1”建立索引“%2”：%3").arg(table, index, why));
}

Error tableNotFilled(const QString& table, const QString& why)
{
    return Error(QStringLiteral("无法写入表“%1”：%2").arg(table, why));
}

Error rowNotWritten(const QString& table, qint64 row, const QString& why)
{
    return Error(QStringLiteral("表“%1”第 %2 行写入失败：%3").arg(table).arg(row).arg(why));
}

Error rowsNotStored(const QString& table, qint64 stored, qint64 expected)
{
    return Error(QStringLiteral("表“%1”只存入了 %2 行，原文件中有 %3 行。").arg(table).arg(stored).arg(expected));
}

Error tableHoldsRows(const QString& table)
{
    return Error(ErrorKind::Refused,
                 QStringLiteral("数据库中的表“%1”已有数据：为免数据重复或混杂，没有写入任何内容。").arg(table));
}

Error columnNotInTable(const QString& table, const QString& column)
{
    return Error(ErrorKind::Refused,
                 QStringLiteral("数据库中的表“%1”没有列“%2”，原文件中该列的数据无处存放：没有写入任何内容。").arg(table, column));
}

Error migrationCancelled() { return Error(QStringLiteral("转换已取消，没有生成新的数据库文件。")); }

} // namespace jet
