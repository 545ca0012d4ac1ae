// Sheets as large as a workbook allows (16,384 columns, 1,048,576 rows), kept small on disk by
// leaving almost every cell empty: the import either takes the few values in them or refuses
// with a clear error, and what is stored and the counter agree.
#include "import/import_sheet.h"
#include "import/import_target.h"
#include "tests/import/import_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include "base/error.h"
#include "data/progress.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using importtest::ImportObjects;
using importtest::ScriptedDialog;

constexpr int kLastColumn = 16384;
constexpr int kLastRow = 1048576;

// A row with `text` in the first column and `last` in column `width`, the rest empty.
QJsonArray sparseRow(const QString& text, int width, const QString& last)
{
    QJsonArray row{text};
    for (int c = 2; c < width; ++c)
        row.append(QJsonValue::Null);
    row.append(last);
    return row;
}

QString importProducts(const QString& workbook, testsupport::BusinessDatabase& db, ScriptedDialog& dialog)
{
    try {
        ImportObjects w(workbook, db.connectionString());
        w.openSheet(QStringLiteral("Products$"));
        data::NoProgress progress;
        if (const auto target = importer::chooseImportTarget(importer::productItem, {}, dialog))
            importer::ImportSheet(w.atTable, w.qryID, w.qryCheck, *target, dialog, progress);
    } catch (const base::Error& e) {
        return e.message();
    }
    return {};
}

TEST(LargeSheets, TheWidestAndTheLongestSheetImportTheirFewValuesOrAreRefusedClearly)
{
    struct Case {
        const char* what;
        QJsonArray rows;
        const char* errorPart;   // nullptr: the import succeeds
        QStringList stored;      // ID1:GoodsNO:Remark
    };
    QJsonArray longest{QJsonArray{"GoodsNO"}, QJsonArray{"first"}, QJsonArray{"G1"}};
    for (int r = 4; r < kLastRow; ++r)
        longest.append(QJsonArray{});
    longest.append(QJsonArray{"G2"});
    const Case cases[] = {
        // The empty headers between are named F2, F3, ...: columns the target does not have.
        {"16,384 columns", QJsonArray{sparseRow("GoodsNO", kLastColumn, "Remark"), QJsonArray{"first"},
                                      sparseRow("G1", kLastColumn, "at XFD3")},
         "Field 'F2' not found", {}},
        // The empty rows share the empty key: the first of them is a record like any other.
        {"1,048,576 rows", longest, nullptr, {"1:G1:", "2::", "3:G2:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString workbook = importtest::writeWorkbook(dir.filePath(QStringLiteral("large.xlsx")),
                                                           {{QStringLiteral("Products"), c.rows}});
        testsupport::BusinessDatabase db(QStringLiteral("sqlite"));
        ScriptedDialog dialog;
        const QString error = importProducts(workbook, db, dialog);
        if (c.errorPart) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
        }
        EXPECT_EQ(db.column(QStringLiteral("select ID1 || ':' || GoodsNO || ':' || coalesce(Remark, '') from T_Product order by ID1")),
                  c.stored);
        EXPECT_EQ(db.column(QStringLiteral("select coalesce(max(ID1), 0) from T_SysID")).value(0),
                  QString::number(c.stored.size()));
    }
}

} // namespace
