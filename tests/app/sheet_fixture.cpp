#include "sheet_fixture.h"

#include "data/business_schema.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

SheetWindow::SheetWindow(bool demoDatabase)
{
    if (demoDatabase)
        data::createBusinessDatabase(dir.filePath(QStringLiteral("Client.sdb")), true);
    window.show();
    QApplication::processEvents();
}

QAbstractButton* SheetWindow::buttonNamed(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

ModalScript::Answer SheetWindow::criterion(QString field, QString value, QString match, bool caseSensitive)
{
    return [=](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>();
        const auto items = list->findItems(field, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        list->setCurrentItem(items.first());
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->toolTip() == QStringLiteral("输入字段的查询值"))
                edit->setText(value);
        buttonNamed(dialog, match)->click();
        auto* caseSwitch = qobject_cast<QCheckBox*>(buttonNamed(dialog, QStringLiteral("区分大小写")));
        ASSERT_NE(caseSwitch, nullptr);
        caseSwitch->setChecked(caseSensitive);
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    };
}

void SheetWindow::typeInto(int row, int column, const QString& text)
{
    QTableView* view = grid();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, column));
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void SheetWindow::clickTitle(int column)
{
    QHeaderView* header = grid()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}
