#include "app/message_boxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QStyle>

bool MessageBoxes::askOkCancel(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner_);
    makeRoomForCaption(box);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxes::report(const QString& text, const QString& caption, data::ReportIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    if (icon == data::ReportIcon::Information)
        boxIcon = QMessageBox::Information;
    else if (icon == data::ReportIcon::Error)
        boxIcon = QMessageBox::Critical;
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, owner_);
    makeRoomForCaption(box);
    box.exec();
}

void makeRoomForCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    // Beside the caption the title bar holds the window's icon and three buttons, with gaps:
    // about six title-bar heights.
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 6 * titleBar;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(needed - margins.left() - margins.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
