// Qt's own texts in the window speak Chinese, whatever the machine's locale: the open-file
// dialog, the buttons of the commands' boxes and the context menu of a cell being typed into.
#include "sheet_fixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

using InterfaceLanguage = SheetWindow;

QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    return texts;
}

TEST_F(InterfaceLanguage, QtsOwnTextsAreChinese)
{
    QStringList dialogButtons, dialogLabels;
    {
        ModalScript script;
        script.then([&](QWidget* dialog) {
            dialogButtons = buttonTexts(dialog);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                dialogLabels << label->text();
            qobject_cast<QDialog*>(dialog)->reject();
        });
        click("BtnOpen");
        EXPECT_TRUE(script.done());
    }
    EXPECT_TRUE(dialogButtons.contains(QStringLiteral("打开(&O)"))) << dialogButtons.join(u',').toStdString();
    EXPECT_TRUE(dialogButtons.contains(QStringLiteral("取消"))) << dialogButtons.join(u',').toStdString();
    for (const char* label : {"查找范围：", "文件名称(&N)：", "文件类型："})
        EXPECT_TRUE(dialogLabels.contains(QString::fromUtf8(label))) << dialogLabels.join(u',').toStdString();

    // A command's question: OK and Cancel.
    QStringList questionButtons;
    {
        ModalScript script;
        script.then([&](QWidget* box) {
            questionButtons = buttonTexts(box);
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
        });
        click("Button1");
        EXPECT_TRUE(script.done());
    }
    questionButtons.sort();
    EXPECT_EQ(questionButtons, QStringList({"取消", "确定"}));

    // The context menu of a line editor, as a cell editor shows it.
    QLineEdit editor;
    std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
    QStringList actions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            actions << a->text().section(u'\t', 0, 0);
    EXPECT_TRUE(actions.contains(QStringLiteral("撤消(&U)")) || actions.contains(QStringLiteral("撤销(&U)")))
        << actions.join(u',').toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("粘贴(&P)"))) << actions.join(u',').toStdString();
}

} // namespace
