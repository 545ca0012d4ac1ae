// "导入数据" and the four maintenance buttons, clicked in the window on the demo business database
// beside the program.
#include "sheet_fixture.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>

namespace {

class DemoWindow : public SheetWindow {
protected:
    DemoWindow() : SheetWindow(true) {}

    // Clicks a button whose command asks first: OK to the question, then OK to every report.
    std::vector<ModalScript::Seen> clickAndConfirm(const char* button, int reports)
    {
        ModalScript script;
        script.then(ModalScript::press(QMessageBox::Ok));
        for (int i = 0; i < reports; ++i)
            script.then(ModalScript::press(QMessageBox::Ok));
        click(button);
        EXPECT_TRUE(script.done()) << button;
        EXPECT_EQ(script.unexpected(), 0) << button;
        return script.seen();
    }

    // The backups made so far, moved away so that the next command's backup is its own.
    int takeBackups()
    {
        QDir data(dir.filePath(QStringLiteral("Data")));
        const QStringList made = data.entryList({QStringLiteral("*.sdb")}, QDir::Files);
        for (const QString& name : made)
            data.remove(name);
        return made.size();
    }
};

QStringList texts(const std::vector<ModalScript::Seen>& seen)
{
    QStringList all;
    for (const auto& s : seen)
        all.append(s.title + QLatin1Char(':') + s.text);
    return all;
}

TEST_F(DemoWindow, MaintenanceButtonsWorkOnTheDemoDatabase)
{
    EXPECT_TRUE(window.ConnADO.connected());

    EXPECT_EQ(texts(clickAndConfirm("Button1", 1)), QStringList({"警告:您是否确定数据分析？", "提示:处理完毕！"}));
    EXPECT_EQ(takeBackups(), 1);
    // 57 + 64 − 0 unpaid; 135 − 50 paid.
    EXPECT_EQ(businessColumn("select AmountMoney || '/' || BalanceMoney from T_DeliveryOrder order by ID1"),
              QStringList({"121.0/121.0", "85.0/0.0"}));

    {
        // The name sync asks nothing.
        ModalScript sync;
        sync.then(ModalScript::press(QMessageBox::Ok));
        click("Button2");
        EXPECT_EQ(texts(sync.seen()), QStringList({"提示:客户编码同步处理完毕！"}));
    }
    EXPECT_EQ(takeBackups(), 0);
    EXPECT_EQ(businessColumn("select CustomerName from T_DeliveryOrder order by ID1"), QStringList({"城东便利店", "阳光超市"}));

    EXPECT_EQ(texts(clickAndConfirm("btnDelete", 1)),
              QStringList({"警告:您是否确定清除所有产品资料信息？", "提示:产品资料表已经被清除！"}));
    EXPECT_EQ(takeBackups(), 1);
    EXPECT_EQ(businessColumn("select count(*) from T_Product"), QStringList({"0"}));

    EXPECT_EQ(texts(clickAndConfirm("btn1", 1)), QStringList({"警告:您是否确定清除所有客户信息吗？", "提示:客户信息表已经被清除！"}));
    EXPECT_EQ(takeBackups(), 1);
    EXPECT_EQ(businessColumn("select count(*) from T_Customers"), QStringList({"0"}));
    // The orders are untouched by the clears.
    EXPECT_EQ(businessColumn("select count(*) from T_DeliveryOrder"), QStringList({"2"}));
}

TEST_F(DemoWindow, AQuickCommandShowsNoProgressWindowHoweverLongItsQuestionStoodOpen)
{
    // The user reads the question for most of a second; recomputing two orders then takes far
    // less than the half second after which the progress window appears.
    bool progressShown = false;
    ModalScript script;
    script.then([](QWidget* question) {
        QTest::qWait(800);
        qobject_cast<QMessageBox*>(question)->button(QMessageBox::Ok)->click();
    });
    script.then([&](QWidget* report) {
        for (QProgressDialog* progress : window.findChildren<QProgressDialog*>())
            progressShown = progressShown || progress->isVisible();
        qobject_cast<QMessageBox*>(report)->button(QMessageBox::Ok)->click();
    });
    click("Button1");
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_FALSE(progressShown);
}

TEST_F(DemoWindow, ImportWalksTheGridsOrderAndFilterAndLeavesItsFirstRecordOut)
{
    const QString sheet = QStringLiteral(R"([["GoodsNO","GoodsName","Price"],["P2001","甲",1],["Q3001","乙",2],)"
                                         R"(["P2003","丙",3],["P1001","矿泉水",28.5],["P2004","丁",4],["P2002","戊",5]])");
    openWorkbook(writeXlsx("goods.xlsx", {"Product"}, sheet), true);

    // Filtered to the P2 numbers, descending: P2004 is the first record, Q3001 is hidden.
    {
        ModalScript script;
        script.then(criterion("GoodsNO", "P2", "开始部位的匹配"));
        click("BtnView");
    }
    clickTitle(0);
    clickTitle(0);
    ASSERT_EQ(window.atTable.sort(), QStringLiteral("GoodsNO DESC"));
    ASSERT_EQ(gridColumn(0), QStringList({"P2004", "P2003", "P2002", "P2001"}));
    EXPECT_EQ(texts(clickAndConfirm("btnExec", 1)), QStringList({"提示:您确定导入产品资料吗？", "提示:本次成功导入 3 条产品资料！"}));
    EXPECT_EQ(businessColumn("select GoodsNO || '=' || ID1 from T_Product where ID1 > 6 order by ID1"),
              QStringList({"P2003=7", "P2002=8", "P2001=9"}));
    EXPECT_EQ(businessColumn("select ID1 from T_SysID"), QStringList({"9"}));

    // Unfiltered and ascending: P1001 is first (and present anyway); the two left out before go in.
    {
        ModalScript script;
        script.then([](QWidget* dialog) {
            buttonNamed(dialog, QStringLiteral("新的过滤"))->click();
            buttonNamed(dialog, QStringLiteral("确定"))->click();
        });
        click("BtnView");
    }
    clickTitle(0);
    ASSERT_EQ(window.atTable.sort(), QStringLiteral("GoodsNO ASC"));
    EXPECT_EQ(texts(clickAndConfirm("btnExec", 1)), QStringList({"提示:您确定导入产品资料吗？", "提示:本次成功导入 2 条产品资料！"}));
    EXPECT_EQ(businessColumn("select GoodsNO || '=' || ID1 from T_Product where ID1 > 9 order by ID1"),
              QStringList({"P2004=10", "Q3001=11"}));
    EXPECT_EQ(businessColumn("select ID1 from T_SysID"), QStringList({"11"}));

    // Nothing new: the other report.
    EXPECT_EQ(texts(clickAndConfirm("btnExec", 1)), QStringList({"提示:您确定导入产品资料吗？", "提示:产品资料已经存在无需导入！"}));
}

// The import's walk moves the sheet's current record through every record, and the grid must not
// follow it record by record (that made the window's import hundreds of times slower than the
// companion's): what the grid is told during an import does not grow with the records walked,
// and at the end the grid shows the sheet's last record as current.
TEST_F(DemoWindow, TheImportTellsTheGridTheSameHoweverManyRecordsItWalks)
{
    std::map<int, int> signalsOf;
    for (const int records : {10, 1000}) {
        QStringList rows{QStringLiteral(R"(["GoodsNO","GoodsName","Price"])")};
        for (int i = 0; i < records; ++i)
            rows << QStringLiteral(R"(["N%1-%2","品名",1])").arg(records).arg(i);
        openWorkbook(writeXlsx(QStringLiteral("goods%1.xlsx").arg(records), {"Product"}, u'[' + rows.join(u',') + u']'),
                     true);
        QAbstractItemModel* model = grid()->model();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        EXPECT_EQ(texts(clickAndConfirm("btnExec", 1)),
                  QStringList({"提示:您确定导入产品资料吗？", QStringLiteral("提示:本次成功导入 %1 条产品资料！").arg(records - 1)}));
        signalsOf[records] = int(changed.count() + headers.count() + resets.count() + layouts.count());
        EXPECT_EQ(window.atTable.recNo(), records);
        EXPECT_EQ(grid()->currentIndex().row(), records - 1);
        EXPECT_EQ(model->headerData(records - 1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("▶"));
    }
    EXPECT_LE(signalsOf[10], 3);
    EXPECT_EQ(signalsOf[1000], signalsOf[10]);
}

// The row markers stand in a column of their own width, whichever rows the grid shows and
// wherever the current record is: a long sheet walked by an import, moved about, sorted.
TEST_F(DemoWindow, TheRowMarkerColumnKeepsItsWidthThroughALongSheet)
{
    const int records = 1000;
    QStringList rows{QStringLiteral(R"(["GoodsNO","GoodsName","Price"])")};
    for (int i = 0; i < records; ++i)
        rows << QStringLiteral(R"(["M%1","品名",1])").arg(i, 4, 10, QLatin1Char('0'));
    openWorkbook(writeXlsx(QStringLiteral("markers.xlsx"), {"Product"}, u'[' + rows.join(u',') + u']'), true);
    QHeaderView* markers = grid()->verticalHeader();
    const int marker = markers->fontMetrics().horizontalAdvance(QStringLiteral("▶"));
    const int opened = markers->width();
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"the current record in the middle", [&] { grid()->setCurrentIndex(grid()->model()->index(records / 2, 0)); }},
        {"the window resized", [&] { window.resize(window.width() - 40, window.height() - 40); }},
        {"an import", [&] { clickAndConfirm("btnExec", 1); }},
        {"the middle again, then a sort", [&] {
             grid()->setCurrentIndex(grid()->model()->index(records / 2, 0));
             clickTitle(1);
         }},
        {"the window resized again", [&] { window.resize(window.width() + 40, window.height() + 40); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        QApplication::processEvents();
        EXPECT_EQ(markers->width(), opened);
        EXPECT_GE(markers->width(), marker);
    }
}

} // namespace
