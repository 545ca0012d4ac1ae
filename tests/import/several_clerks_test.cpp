// Several companions importing into one business database at the same time, as clerks of one
// shop do: each number and each key is handed out once, and every clerk's import goes through.
#include "tests/import/companion_run.h"
#include "tests/import/import_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using importtest::duplicates;
using testsupport::BusinessDatabase;

constexpr int clerks = 4;
constexpr int ownKeys = 1500;
constexpr int sharedKeys = 500;

// Clerk c's sheet: a first record that is never imported, then its own keys with the keys every
// clerk shares spread among them, so that the clerks meet on shared keys all through their runs.
QString writeClerkSheet(const QString& dir, int c)
{
    QJsonArray rows{QJsonArray{"GoodsNO", "GoodsName"}, QJsonArray{QStringLiteral("FIRST-%1").arg(c), "never"}};
    for (int i = 0; i < ownKeys; ++i) {
        rows.append(QJsonArray{QStringLiteral("C%1-%2").arg(c).arg(i), QStringLiteral("clerk %1").arg(c)});
        if (i % 3 == 0 && i / 3 < sharedKeys)
            rows.append(QJsonArray{QStringLiteral("S-%1").arg(i / 3), QStringLiteral("clerk %1").arg(c)});
    }
    return importtest::writeWorkbook(dir + QStringLiteral("/clerk%1.xlsx").arg(c), {{"Products", rows}});
}

struct Schema {
    const char* name;
    QString statements; // run on the fresh database before the clerks start
};

// A database made by hand or migrated may have no unique constraint at all.
const QString withoutConstraints = QStringLiteral(
    "DROP TABLE T_Product;"
    "CREATE TABLE T_Product (ID1 INTEGER, State BOOLEAN, GoodsNO VARCHAR(50), GoodsName VARCHAR(100));"
    "CREATE INDEX IX_Product_GoodsNO ON T_Product (GoodsNO)");

class SeveralClerksTest : public ::testing::TestWithParam<QString> {};

TEST_P(SeveralClerksTest, NoNumberOrKeyHandedOutTwice)
{
    QTemporaryDir dir;
    QStringList books;
    for (int c = 0; c < clerks; ++c)
        books << writeClerkSheet(dir.path(), c);
    const Schema schemas[] = {{"demo schema", QString()}, {"no unique constraints", withoutConstraints}};
    struct Trial {
        const char* name;
        QString seed;
        qint64 firstNumber; // what the first new row would get
    };
    const Trial trials[] = {
        {"counter and rows present", QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (41);INSERT INTO T_Product (ID1, State, GoodsNO) VALUES (41, TRUE, 'S-7')"), 42},
        {"empty counter table", QString(), 1},
    };
    const QRegularExpression report(QStringLiteral("本次成功导入 (\\d+) 条产品资料！"));
    for (const Schema& schema : schemas) {
        for (const Trial& trial : trials) {
            SCOPED_TRACE(std::string(schema.name) + ", " + trial.name);
            BusinessDatabase db(GetParam());
            if (!schema.statements.isEmpty())
                db.exec(schema.statements);
            if (!trial.seed.isEmpty())
                db.exec(trial.seed);
            const QString ini = importtest::writeSettings(db, dir.path());
            const int seeded = db.column(QStringLiteral("select GoodsNO from T_Product")).size();

            std::vector<std::unique_ptr<QProcess>> running;
            for (const QString& book : books) {
                running.push_back(std::make_unique<QProcess>());
                running.back()->start(QStringLiteral(VARNELO_CLI),
                                      {QStringLiteral("import"), book, QStringLiteral("--settings"), ini, QStringLiteral("--yes")});
            }
            int reported = 0;
            for (auto& p : running) {
                ASSERT_TRUE(p->waitForFinished(300000));
                const QString out = QString::fromUtf8(p->readAllStandardOutput());
                const QString err = QString::fromUtf8(p->readAllStandardError());
                EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
                const auto m = report.match(out);
                EXPECT_TRUE(m.hasMatch()) << out.toStdString() << err.toStdString();
                reported += m.captured(1).toInt();
            }

            const QStringList numbers = db.column(QStringLiteral("select ID1 from T_Product"));
            const QStringList keys = db.column(QStringLiteral("select GoodsNO from T_Product"));
            EXPECT_EQ(duplicates(numbers), QStringList());
            EXPECT_EQ(duplicates(keys), QStringList());
            EXPECT_EQ(keys.size(), clerks * ownKeys + sharedKeys);
            EXPECT_EQ(reported, keys.size() - seeded);
            for (int c = 0; c < clerks; ++c)
                EXPECT_FALSE(keys.contains(QStringLiteral("FIRST-%1").arg(c)));
            const QStringList highest = db.column(QStringLiteral("select max(ID1) from T_Product where ID1 >= %1").arg(trial.firstNumber));
            EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), highest);
            EXPECT_EQ(db.column(QStringLiteral("select min(ID1) from T_Product where GoodsNO <> 'S-7'")),
                      QStringList{QString::number(trial.firstNumber)});
        }
    }
}

// What a terminal shows of `output`: a carriage return goes back to the line's start and the text
// after it overwrites what stands there, cell by cell; a Chinese character takes two cells.
QStringList screenLines(const QString& output)
{
    QStringList screen;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        QList<QString> cells;
        qsizetype column = 0;
        for (const QChar c : line) {
            if (c == QLatin1Char('\r')) {
                column = 0;
                continue;
            }
            const bool wide = c.unicode() >= 0x2E80;
            for (int half = 0; half < (wide ? 2 : 1); ++half) {
                const QString cell = half == 0 ? QString(c) : QString();
                if (column < cells.size())
                    cells[column] = cell;
                else
                    cells.append(cell);
                ++column;
            }
        }
        screen << cells.join(QString()).trimmed();
    }
    return screen;
}

// A clerk whose batch finds the database held by another waits, saying so on its progress line,
// and goes on when the other is done; the line it ends with shows nothing of the longer notice.
TEST(SeveralClerks, TheCompanionWaitsForAnotherClerkOnItsProgressLine)
{
    QTemporaryDir dir;
    BusinessDatabase db(QStringLiteral("sqlite"));
    const QString ini = importtest::writeSettings(db, dir.path());
    QJsonArray rows{QJsonArray{"GoodsNO"}, QJsonArray{"first"}};
    for (int i = 1; i <= 20; ++i)
        rows.append(QJsonArray{QStringLiteral("G%1").arg(i)});
    const QString book = importtest::writeWorkbook(dir.filePath(QStringLiteral("book.xlsx")), {{"Products", rows}});

    QProcess other; // another clerk's batch, holding the write lock
    other.start(QStringLiteral("sqlite3"), {db.sqlitePath()});
    other.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), QStringLiteral("locked"));

    QProcess clerk;
    importtest::startOnTerminal(clerk, {QStringLiteral("import"), book, QStringLiteral("--settings"), ini, QStringLiteral("--yes")});
    QString output = importtest::readUntil(clerk, QStringLiteral("正在等待其他用户…"));
    other.write("COMMIT;\n.quit\n");
    other.closeWriteChannel();
    other.waitForFinished(10000);
    ASSERT_TRUE(clerk.waitForFinished(60000));
    output += QString::fromUtf8(clerk.readAllStandardOutput());

    EXPECT_TRUE(output.contains(QStringLiteral("正在等待其他用户… 1/21"))) << output.toStdString();
    EXPECT_EQ(screenLines(output).filter(QStringLiteral("21/21")), QStringList{"产品资料 21/21"}) << output.toStdString();
    EXPECT_TRUE(screenLines(output).contains(QStringLiteral("提示: 本次成功导入 20 条产品资料！"))) << output.toStdString();
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product")), QStringList{"20"});
}

INSTANTIATE_TEST_SUITE_P(Backends, SeveralClerksTest, ::testing::ValuesIn(testsupport::backendNames()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
