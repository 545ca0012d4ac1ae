// "打开Excel": the dialog, the two connection strings, the sheet list and the automatic open.
#include "app/loading_indicator.h"
#include "workbook/common/excel_connection.h"
#include "app/workbook_settings.h"
#include "data/connection_string.h"
#include "sheet_fixture.h"
#include "tests/support/qt_printers.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QLabel>
#include <QRegularExpression>

namespace {

const QString rows = QStringLiteral(R"([["Name","Price"],["apple",3],["pear",5]])");

TEST(ExcelConnectionString, BuiltFromTheTemplatesWithTheNameMendedOnlyWhereItWouldSplit)
{
    struct Case {
        QString fileName;
        QString dataSource; // as it stands in the string
    };
    const Case cases[] = {
        {"/home/u/价格表.xls", "/home/u/价格表.xls"},
        {"/home/u/a=b.xls", "/home/u/a=b.xls"},
        {"/home/u/with blanks inside.xls", "/home/u/with blanks inside.xls"},
        {"", ""},
        {"/home/u/a;Data Source=/etc/other.xls", "\"/home/u/a;Data Source=/etc/other.xls\""},
        {"/home/u/it's.xls", "\"/home/u/it's.xls\""},
        {"/home/u/say \"hi\".xls", "\"/home/u/say \"\"hi\"\".xls\""},
        {" /home/u/lead.xls", "\" /home/u/lead.xls\""},
        {"/home/u/trail.xls ", "\"/home/u/trail.xls \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QString s2003 = workbook::office2003ConnectionString(QString(), "Admin", c.fileName, "pkm314782", QString());
        EXPECT_EQ(s2003, "Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=excel 8.0;Password=;User ID=Admin;Data Source="
                             + c.dataSource + ";Jet OLEDB:Database Password=pkm314782;Jet OLEDB:New Database Password=;");
        const QString s2007 = workbook::office2007ConnectionString(c.fileName);
        EXPECT_EQ(s2007, "Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";Data Source=" + c.dataSource
                             + ";Extended Properties='';Excel 12.0;IMEX=1;HDR=YES''Persist Security Info=True;");
        // Every name reads back as itself, so the connection opens the chosen file and no other.
        EXPECT_EQ(data::ConnectionString::parse(s2003).value("Data Source"), c.fileName);
        EXPECT_EQ(data::ConnectionString::parse(s2007).value("Data Source"), c.fileName);
    }
    EXPECT_EQ(workbook::office2003Template.size(), 167);
    EXPECT_EQ(workbook::office2007Template.size(), 138);
}

using WorkbookConnection = SheetWindow;

TEST_F(WorkbookConnection, DialogSettingsAndCancelChangesNothing)
{
    auto* dialog = child<QFileDialog>("OpenDialog1");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"*.xls", "*.xlsx"}));
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("*.xls"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("EXCEL文件"));

    ModalScript script;
    script.then(ModalScript::cancel());
    click("BtnOpen");
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(window.ConnExcel.connectionString().isEmpty());
    EXPECT_FALSE(window.ConnExcel.connected());
    EXPECT_EQ(child<QComboBox>("cbTableName")->count(), 0);
    EXPECT_FALSE(child("btnOpenTable")->isEnabled());
}

TEST_F(WorkbookConnection, OpensTheWorkbookListsItsSheetsAndShowsTheFirst)
{
    const QString path = writeXlsx("stock.xlsx", {"Goods", "Other"}, rows);
    openWorkbook(path, true);
    EXPECT_EQ(window.ConnExcel.connectionString(), workbook::office2007ConnectionString(path));
    EXPECT_TRUE(window.ConnExcel.connected());
    EXPECT_EQ(ExcelFileName, path);
    auto* list = child<QComboBox>("cbTableName");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->itemText(i));
    EXPECT_EQ(names, QStringList({"Goods$", "Other$"}));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(window.atTable.tableName(), QStringLiteral("[Goods$]"));
    EXPECT_TRUE(window.atTable.active());
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_EQ(gridColumn(0), QStringList({"apple", "pear"}));
    for (const char* name : {"btnOpenTable", "BtnSave", "BtnInsertRecord", "BtnDeleteRecord", "BtnView", "btnExec"})
        EXPECT_TRUE(child(name)->isEnabled()) << name;

    // The next use of the dialog starts from the file chosen last.
    ModalScript script;
    script.then([&](QWidget* w) {
        EXPECT_EQ(qobject_cast<QFileDialog*>(w)->selectedFiles().value(0), path);
        qobject_cast<QDialog*>(w)->reject();
    });
    click("BtnOpen");
    EXPECT_TRUE(script.done());
}

TEST_F(WorkbookConnection, ANameTypedAndEnteredLeavesNoCompletionsOnTheScreen)
{
    const QString path = writeXlsx("stock.xlsx", {"Goods"}, rows);
    child<QRadioButton>("rb2007")->click();
    ModalScript script;
    bool offered = false;
    script.then([&](QWidget* dialog) {
        qobject_cast<QFileDialog*>(dialog)->selectNameFilter(QStringLiteral("*.xlsx"));
        // Typed as a user types, the name is offered for completion; Enter goes where the keys go.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        QTest::keyClicks(name, path);
        offered = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name;
        QTest::keyClick(keys, Qt::Key_Return);
    });
    click("BtnOpen");
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(offered);
    EXPECT_EQ(ExcelFileName, path);
    EXPECT_TRUE(window.atTable.active());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QCompleter* completer : child<QFileDialog>("OpenDialog1")->findChildren<QCompleter*>())
        EXPECT_FALSE(completer->popup()->isVisible());
}

TEST_F(WorkbookConnection, AFailedConnectionIsShownAndKeepsTheSheetListOfTheLastWorkbook)
{
    const QString first = writeXlsx("first.xlsx", {"Goods"}, rows);
    openWorkbook(first, true);
    // The radio button alone chooses the provider: an .xlsx through the Office 2003 string is refused.
    const QString second = writeXlsx("second.xlsx", {"Fresh"}, rows);
    openWorkbook(second, false, {ModalScript::press(QMessageBox::Ok)});
    ASSERT_EQ(lastSeen.size(), 2u);
    EXPECT_EQ(lastSeen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(lastSeen[1].title, QCoreApplication::applicationName());
    EXPECT_FALSE(lastSeen[1].text.isEmpty());
    EXPECT_EQ(window.ConnExcel.connectionString(),
              workbook::office2003ConnectionString("", "Admin", second, "pkm314782", ""));
    EXPECT_FALSE(window.ConnExcel.connected());
    EXPECT_EQ(ExcelFileName, second);
    EXPECT_EQ(child<QComboBox>("cbTableName")->currentText(), QStringLiteral("Goods$"));
    EXPECT_TRUE(child("btnOpenTable")->isEnabled());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WorkbookConnection, FilterWithoutAnOpenSheetShowsTheComponentsError)
{
    {
        ModalScript script;
        script.then(ModalScript::press(QMessageBox::Ok));
        click("BtnView");
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].text,
                  QStringLiteral("Dataset must be active to perform local filtering (FilterMethod=fdByFilter)."));
        EXPECT_EQ(script.seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(script.seen()[0].title, QCoreApplication::applicationName());
    }
    // The window stays usable: the next command runs.
    const QString path = writeXlsx("after.xlsx", {"Goods"}, rows);
    openWorkbook(path, true);
    EXPECT_TRUE(window.atTable.active());
}

// A large sheet shows the modal loading notice while it is read, and the grid holds it all after.
TEST_F(WorkbookConnection, ALargeSheetShowsTheModalLoadingNotice)
{
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    python(QStringLiteral(
               "import sys, zipfile\n"
               "rows = 600000\n"
               "cells = ''.join('<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\"><v>%d.5</v></c></row>'\n"
               "                % (r, r, r, r, r) for r in range(2, rows + 2))\n"
               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
               "z.writestr('[Content_Types].xml', '<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">'\n"
               "  '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
               "  '<Default Extension=\"xml\" ContentType=\"application/xml\"/>'\n"
               "  '<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>'\n"
               "  '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>')\n"
               "z.writestr('_rels/.rels', '<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">'\n"
               "  '<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>')\n"
               "z.writestr('xl/workbook.xml', '<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" '\n"
               "  'xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>')\n"
               "z.writestr('xl/_rels/workbook.xml.rels', '<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">'\n"
               "  '<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
               "z.writestr('xl/worksheets/sheet1.xml', '<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>'\n"
               "  '<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Half</t></is></c></row>' + cells + '</sheetData></worksheet>')\n"
               "z.close()\n"),
           {path});

    // What the notice showed while it was up: its text and whether it held the application.
    struct NoticeWatch : QObject {
        QStringList texts;
        bool modal = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->objectName() == QStringLiteral("LoadingIndicator") && w->isVisible()
                && (event->type() == QEvent::Show || event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)) {
                modal = modal || (w->isModal() && QApplication::activeModalWidget() == w);
                for (QLabel* label : w->findChildren<QLabel*>())
                    if (!texts.contains(label->text()))
                        texts.append(label->text());
            }
            return false;
        }
    } watch;
    // The notice waits a moment before it appears; a fast machine reads this sheet within it.
    LoadingIndicator::setShowAfterMs(0);
    qApp->installEventFilter(&watch);
    openWorkbook(path, true);
    qApp->removeEventFilter(&watch);
    LoadingIndicator::setShowAfterMs(300);

    ASSERT_FALSE(watch.texts.isEmpty()) << "no loading notice was shown";
    EXPECT_TRUE(watch.modal);
    EXPECT_TRUE(watch.texts.first().startsWith(QStringLiteral("正在打开工作表 Big$"))) << watch.texts.first().toStdString();
    // The count moves while the cells are read, not only once they are all in.
    const QRegularExpression count(QStringLiteral("已读取 (\\d+) 行"));
    const bool countedPart = std::any_of(watch.texts.begin(), watch.texts.end(), [&](const QString& text) {
        const QRegularExpressionMatch m = count.match(text);
        return m.hasMatch() && m.captured(1).toLongLong() > 0 && m.captured(1).toLongLong() < 600000;
    });
    EXPECT_TRUE(countedPart) << watch.texts.join(u'|').toStdString();
    EXPECT_EQ(window.atTable.recordCount(), 600000);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("LoadingIndicator")), nullptr);
    EXPECT_TRUE(grid()->isVisible());
}

} // namespace
