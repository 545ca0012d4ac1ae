// The sheet in the grid: sort, save, append, delete, the grid's keys, written into real files.
#include "sheet_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include <QLineEdit>
#include <QTest>

namespace {

const QString goods = QStringLiteral(R"([["Name","Price"],["pear",5],["apple",3],["fig",9]])");

using SheetEditing = SheetWindow;

TEST_F(SheetEditing, TitleClicksToggleTheSortText)
{
    const QString path = writeXlsx("sort.xlsx", {"Goods"}, goods);
    openWorkbook(path, true);
    struct Step {
        int column;
        QString sort;
        QString firstName;
    };
    const Step steps[] = {
        {0, "Name ASC", "apple"}, {0, "Name DESC", "pear"}, {0, "Name ASC", "apple"},
        {0, "Name DESC", "pear"}, {1, "Price ASC", "apple"}, {1, "Price DESC", "fig"},
    };
    for (const Step& s : steps) {
        clickTitle(s.column);
        EXPECT_EQ(window.atTable.sort(), s.sort);
        EXPECT_EQ(gridColumn(0).value(0), s.firstName) << s.sort.toStdString();
    }
    // A new open starts with no sort.
    click("btnOpenTable");
    EXPECT_TRUE(window.atTable.sort().isEmpty());
    EXPECT_EQ(gridColumn(0), QStringList({"pear", "apple", "fig"}));
}

TEST_F(SheetEditing, ABlankInTheFieldNameGoesIntoTheSortTextUnprotected)
{
    const QString path = writeXlsx("blank.xlsx", {"Goods"}, R"([["Unit Price"],[2],[1]])");
    openWorkbook(path, true);
    ModalScript script; // a refusal by the sort would show up here
    clickTitle(0);
    EXPECT_EQ(script.seen().size(), 0u);
    EXPECT_EQ(window.atTable.sort(), QStringLiteral("Unit Price ASC"));
}

TEST_F(SheetEditing, SaveAppendAndDeleteAreWrittenIntoTheWorkbook)
{
    const QString path = writeXlsx("edit.xlsx", {"Goods"}, goods);
    openWorkbook(path, true);

    // Enter on the last cell leaves the row, which posts it.
    typeInto(1, 1, "7");
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Browse);
    EXPECT_EQ(window.atTable.recNo(), 3);
    click("BtnSave");
    EXPECT_EQ(window.atTable.recNo(), 2);
    EXPECT_EQ(readXlsx(path, "Goods"), QStringList({"Name|Price", "pear|5", "apple|7", "fig|9"}));

    click("BtnInsertRecord");
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    typeInto(3, 0, "kiwi");
    typeInto(3, 1, "4");
    click("BtnSave");
    // Saved on the last row, the cursor stands one row higher.
    EXPECT_EQ(window.atTable.recNo(), 3);
    EXPECT_EQ(readXlsx(path, "Goods"), QStringList({"Name|Price", "pear|5", "apple|7", "fig|9", "kiwi|4"}));

    {
        ModalScript script; // "删除记录" asks nothing
        grid()->setCurrentIndex(grid()->model()->index(0, 0));
        click("BtnDeleteRecord");
        EXPECT_TRUE(script.seen().empty());
    }
    EXPECT_EQ(readXlsx(path, "Goods"), QStringList({"Name|Price", "apple|7", "fig|9", "kiwi|4"}));

    // Ctrl+Delete asks the grid's question first and deletes only on OK.
    for (auto [answer, expected] :
         {std::pair{QMessageBox::Cancel, QStringList({"Name|Price", "apple|7", "fig|9", "kiwi|4"})},
          std::pair{QMessageBox::Ok, QStringList({"Name|Price", "apple|7", "kiwi|4"})}}) {
        ModalScript script;
        script.then(ModalScript::press(answer));
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(1, 0));
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete record?"));
        EXPECT_EQ(script.seen()[0].icon, QMessageBox::Question);
        EXPECT_EQ(readXlsx(path, "Goods"), expected);
    }
}

TEST_F(SheetEditing, AnEditNotPostedIsDroppedWhenTheWindowCloses)
{
    const QString path = writeXlsx("close.xlsx", {"Goods"}, goods);
    openWorkbook(path, true);
    // Enter moves to the next cell of the same row: the row stays in edit.
    typeInto(0, 0, "plum");
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Edit);
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), QStringLiteral("plum"));
    window.close();
    EXPECT_FALSE(window.atTable.active());
    EXPECT_EQ(readXlsx(path, "Goods"), QStringList({"Name|Price", "pear|5", "apple|3", "fig|9"}));
}

TEST_F(SheetEditing, ARowRefusedForAChangedFileSaysThatEscDropsItsChange)
{
    const QString path = writeXlsx("changed.xlsx", {"Goods"}, goods);
    openWorkbook(path, true);
    typeInto(0, 0, "plum");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("someone else");
    }
    // Each attempt to leave the row is refused with the same message, which names the way out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ModalScript script;
        script.then(ModalScript::press(QMessageBox::Ok));
        if (attempt == 0)
            grid()->setCurrentIndex(grid()->model()->index(2, 0));
        else
            QTest::keyClick(grid(), Qt::Key_Down);
        ASSERT_EQ(script.seen().size(), 1u) << attempt;
        EXPECT_TRUE(script.seen()[0].text.contains(QStringLiteral("其他程序修改"))) << script.seen()[0].text.toStdString();
        EXPECT_TRUE(script.seen()[0].text.contains(QStringLiteral("Esc"))) << script.seen()[0].text.toStdString();
        EXPECT_EQ(window.atTable.recNo(), 1);
        EXPECT_EQ(window.atTable.state(), data::DatasetState::Edit);
        // The grid stays on the row, its highlighted cell with it.
        QApplication::processEvents();
        EXPECT_EQ(grid()->currentIndex().row(), 0) << attempt;
        EXPECT_EQ(grid()->selectionModel()->selectedIndexes(), QModelIndexList{grid()->currentIndex()}) << attempt;
    }
    // Esc drops the change; the row is left without a word and the file stays as the other
    // program left it.
    ModalScript script;
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Escape);
    grid()->setCurrentIndex(grid()->model()->index(2, 0));
    EXPECT_TRUE(script.seen().empty());
    EXPECT_EQ(window.atTable.recNo(), 3);
    EXPECT_EQ(gridColumn(0), QStringList({"pear", "apple", "fig"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("someone else"));
}

// The grid's keys, over a sheet table on a real SQLite file.
class GridKeys : public SheetWindow {
protected:
    GridKeys() : db(QStringLiteral("sqlite"))
    {
        db.exec(QStringLiteral("CREATE TABLE Goods(Name TEXT, Price REAL);"
                               "INSERT INTO Goods VALUES('pear', 5);INSERT INTO Goods VALUES('apple', 3)"));
    }

    void openTable(const QStringList& names)
    {
        window.ConnExcel.setConnectionString(db.connectionString());
        window.ConnExcel.connect();
        auto* list = child<QComboBox>("cbTableName");
        list->clear();
        list->addItems(names);
        list->setCurrentIndex(0);
        child("btnOpenTable")->setEnabled(true);
        click("btnOpenTable");
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid(), k, m); }
    int rows() { return grid()->model()->rowCount(); }

    testsupport::BusinessDatabase db;
};

TEST_F(GridKeys, EnterMovesLikeTabAndDownOnTheLastRowAppends)
{
    openTable({"Goods"});
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    key(Qt::Key_Return);
    EXPECT_EQ(grid()->currentIndex(), grid()->model()->index(0, 1));
    key(Qt::Key_Return);
    EXPECT_EQ(grid()->currentIndex(), grid()->model()->index(1, 0));
    EXPECT_EQ(window.atTable.recNo(), 2); // the table's current row is the grid's

    key(Qt::Key_Down);
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Insert);
    EXPECT_EQ(rows(), 3);
    key(Qt::Key_Down); // an untouched new row takes no second one
    EXPECT_EQ(rows(), 3);
    key(Qt::Key_Up); // leaving it drops it
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Browse);

    key(Qt::Key_Insert);
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Insert);
    // The focus moving to another control drops the untouched new row.
    child("cbTableName")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(db.column("SELECT Name FROM Goods ORDER BY rowid"), QStringList({"pear", "apple"}));
}

TEST_F(GridKeys, AppendTwiceLeavesOneNewRowAndDeleteDropsItUnwritten)
{
    openTable({"Goods"});
    click("BtnInsertRecord");
    click("BtnInsertRecord");
    EXPECT_EQ(rows(), 3);
    click("BtnDeleteRecord");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(window.atTable.state(), data::DatasetState::Browse);
    EXPECT_EQ(db.column("SELECT Name FROM Goods ORDER BY rowid"), QStringList({"pear", "apple"}));

    // A typed new row is posted by the next append.
    click("BtnInsertRecord");
    typeInto(2, 0, "kiwi");
    click("BtnInsertRecord");
    EXPECT_EQ(db.column("SELECT Name FROM Goods ORDER BY rowid"), QStringList({"pear", "apple", "kiwi"}));
}

TEST_F(GridKeys, ANameWithDollarUnderscoreIsNeverOpened)
{
    db.exec(QStringLiteral("CREATE TABLE \"Goods$_FilterDatabase\"(X TEXT)"));
    openTable({"Goods"});
    auto* list = child<QComboBox>("cbTableName");
    list->addItem(QStringLiteral("Goods$_FilterDatabase"));
    list->setCurrentIndex(1);
    ModalScript script;
    click("btnOpenTable");
    EXPECT_TRUE(script.seen().empty());
    EXPECT_EQ(window.atTable.tableName(), QStringLiteral("[Goods]"));
    EXPECT_TRUE(window.atTable.active());
    EXPECT_EQ(gridColumn(0), QStringList({"pear", "apple"}));
}

TEST_F(GridKeys, ASheetThatCannotBeOpenedIsShownAndLeavesTheGridHidden)
{
    ModalScript script;
    script.then(ModalScript::press(QMessageBox::Ok));
    openTable({"NoSuchTable"});
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.seen()[0].title, QCoreApplication::applicationName());
    EXPECT_FALSE(window.atTable.active());
    EXPECT_TRUE(grid()->isHidden());
    EXPECT_FALSE(child("BtnSave")->isEnabled());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(GridKeys, ColumnsAreFittedByTheRowsTheGridShows)
{
    db.exec(QStringLiteral("DELETE FROM Goods"));
    for (int i = 0; i < 200; ++i)
        db.exec(QStringLiteral("INSERT INTO Goods VALUES('%1', %2)")
                    .arg(i == 150 ? QString(60, QLatin1Char('W')) : QStringLiteral("ab"))
                    .arg(i));
    openTable({"Goods"});
    const QFontMetrics metrics(grid()->font());
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    const int shortText = metrics.horizontalAdvance(QStringLiteral("ab"));
    // The far row with the long name is not measured: the column fits "ab".
    EXPECT_GE(grid()->columnWidth(0), (shortText + 4) / zero * zero);
    EXPECT_LT(grid()->columnWidth(0), shortText + 4 + zero + 8);
    EXPECT_LT(grid()->rowAt(grid()->viewport()->height() - 1), 150);
}

// Ctrl+End shows the last row whole at the foot of the grid and keeps the top row whole too, as
// the grid does everywhere else; Ctrl+Home goes back to the first row.
TEST_F(GridKeys, CtrlEndShowsWholeRowsFromTheTopDownToTheLast)
{
    db.exec(QStringLiteral("DELETE FROM Goods"));
    for (int i = 0; i < 300; ++i)
        db.exec(QStringLiteral("INSERT INTO Goods VALUES('n%1', %1)").arg(i));
    openTable({"Goods"});
    // A viewport height that is no whole number of rows, so that the end would cut a row.
    grid()->resize(grid()->width(), grid()->verticalHeader()->defaultSectionSize() * 10 + 7 + grid()->horizontalHeader()->height());
    QApplication::processEvents();
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    const int last = rows() - 1;
    EXPECT_EQ(window.atTable.recNo(), rows());
    const int top = grid()->rowAt(0);
    EXPECT_EQ(grid()->rowViewportPosition(top), 0) << "top row " << top << " is cut";
    EXPECT_LE(grid()->rowViewportPosition(last) + grid()->rowHeight(last), grid()->viewport()->height());
    EXPECT_GE(grid()->rowViewportPosition(last), 0);
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(grid()->rowAt(0), 0);
    EXPECT_EQ(grid()->rowViewportPosition(0), 0);
}

TEST_F(GridKeys, FittedColumnsShowTheirValuesWhole)
{
    db.exec(QStringLiteral("DELETE FROM Goods;"
                           "INSERT INTO Goods VALUES('苹果', 12.5);INSERT INTO Goods VALUES('P000', 2026);"
                           "INSERT INTO Goods VALUES('梨', 3)"));
    openTable({"Goods"});
    const QFontMetrics metrics(grid()->font());
    const int margins = 2 * (grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid()) + 1);
    // Chinese characters and digits are whole characters wide, so the fitted width holds them
    // inside the cell's text margins; a value is never shown as an ellipsis.
    for (int row = 0; row < rows(); ++row)
        for (int column = 0; column < 2; ++column) {
            const QModelIndex index = grid()->model()->index(row, column);
            const QString text = index.data().toString();
            EXPECT_GE(grid()->visualRect(index).width() - margins, metrics.horizontalAdvance(text)) << text.toStdString();
        }
    EXPECT_EQ(grid()->textElideMode(), Qt::ElideNone);
}

// A text longer than its column, far below the rows the columns were fitted by, is cut at the
// cell's edge: it shows as its first characters do on their own, on the same line, never as an
// ellipsis, and the next line of a wrapped text does not peep in below it.
TEST_F(GridKeys, ALongTextBelowTheFittedRowsIsCutAtTheCellsEdge)
{
    const QString longName = QStringLiteral("商品名称特别长的一种很好的产品规格");
    db.exec(QStringLiteral("DELETE FROM Goods"));
    for (int i = 0; i < 150; ++i)
        db.exec(QStringLiteral("INSERT INTO Goods VALUES('abcdefgh', %1)").arg(i));
    db.exec(QStringLiteral("INSERT INTO Goods VALUES('%1', 0)").arg(longName));
    for (int length = 1; length <= longName.size(); ++length)
        db.exec(QStringLiteral("INSERT INTO Goods VALUES('%1', 0)").arg(longName.left(length)));
    openTable({"Goods"});
    const QFontMetrics metrics = grid()->fontMetrics();
    const int margin = grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid()) + 1;
    int whole = 0;
    while (margin + metrics.horizontalAdvance(longName.left(whole + 1)) < grid()->columnWidth(0) - margin)
        ++whole;
    ASSERT_GE(whole, 2);
    ASSERT_LT(whole, longName.size());

    const auto cellPicture = [&](int row) {
        const QModelIndex index = grid()->model()->index(row, 0);
        grid()->scrollTo(index);
        return grid()->viewport()->grab(grid()->visualRect(index)).toImage();
    };
    const QImage shown = cellPicture(150);
    const QImage firstPart = cellPicture(150 + whole);
    const QRect wholeCharacters(0, 0, margin + metrics.horizontalAdvance(longName.left(whole)), shown.height());
    EXPECT_EQ(shown.copy(wholeCharacters), firstPart.copy(wholeCharacters));
}

} // namespace
