#pragma once

#include "data/user_dialog.h"

class QMessageBox;
class QWidget;

// The commands' questions and reports as modal message boxes over the window.
class MessageBoxes : public data::UserDialog {
public:
    explicit MessageBoxes(QWidget* owner) : owner_(owner) {}

    bool askOkCancel(const QString& text, const QString& caption) override;
    void report(const QString& text, const QString& caption, data::ReportIcon icon) override;

private:
    QWidget* owner_;
};

// Widens a box so that its title bar has room for the caption beside the window's icon and
// buttons: a box sized to a short text ("处理完毕！") would show no caption at all.
void makeRoomForCaption(QMessageBox& box);
