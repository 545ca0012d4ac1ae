#include "workbook/common/messages.h"

#include <QFileInfo>

namespace workbook {

base::Error cannotOpen(const QString& path, const QString& why)
{
    return base::Error(QStringLiteral("无法打开工作簿“%1”：%2").arg(QFileInfo(path).fileName(), why));
}

base::Error badContent(const QString& path, const QString& why)
{
    return base::Error(base::ErrorKind::Damaged, QStringLiteral("工作簿“%1”已损坏或无法读取：%2").arg(QFileInfo(path).fileName(), why));
}

base::Error notExpectedFormat()
{
    return base::Error(base::ErrorKind::WrongFormat, QStringLiteral("外部表不是预期的格式。"));
}

base::Error passwordProtected(const QString& path)
{
    return base::Error(base::ErrorKind::PasswordProtected, QStringLiteral("工作簿“%1”有密码保护，无法打开。").arg(QFileInfo(path).fileName()));
}

base::Error deleteRefused(const QString& why)
{
    return base::Error(base::ErrorKind::Refused, QStringLiteral("无法删除该行：%1").arg(why));
}

base::Error writeRefused(const QString& why)
{
    return base::Error(base::ErrorKind::Refused, QStringLiteral("无法保存到工作簿：%1").arg(why));
}

base::Error bytesRefused()
{
    return writeRefused(QStringLiteral("单元格不能存放二进制数据。"));
}

base::Error changedOnDisk(const QString& path)
{
    return base::Error(base::ErrorKind::ChangedOnDisk,
                       QStringLiteral("工作簿“%1”在打开后已被其他程序修改，本次修改未写入。请重新打开该文件；"
                                      "正在编辑的行可按 Esc 键放弃修改。")
                           .arg(QFileInfo(path).fileName()));
}

base::Error tableTooLarge(int rows, int columns, qint64 neededBytes, qint64 limitBytes)
{
    constexpr qint64 mb = 1024 * 1024;
    return base::Error(base::ErrorKind::TooLarge,
                       QStringLiteral("表格太大，无法打开：%1 行 × %2 列，约需 %3 MB 内存，本机只能为它留出 %4 MB。")
                           .arg(rows)
                           .arg(columns)
                           .arg((neededBytes + mb - 1) / mb)
                           .arg(limitBytes / mb));
}

base::Error tooManyCells(qint64 cells, qint64 boxCells)
{
    return base::Error(base::ErrorKind::TooLarge,
                       QStringLiteral("表格太大，无法打开：工作表给出的单元格超过 %1 个，多于它所占的 %2 格。").arg(cells - 1).arg(boxCells));
}

} // namespace workbook

namespace workbook {

base::Error tooLargeIn(const QString& path, const QString& table, const base::Error& tooLarge)
{
    return base::Error(base::ErrorKind::TooLarge,
                       QStringLiteral("工作簿“%1”中的“%2”：%3").arg(QFileInfo(path).fileName(), table, tooLarge.message()));
}

} // namespace workbook
