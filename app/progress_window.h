#pragma once

#include "data/progress.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

// Long commands' progress as a modal dialog captioned with the command, that appears once the
// work has taken half a second; being modal, it keeps the window from starting anything else
// meanwhile. With `cancellable` it carries a Cancel button ("取消"), else none.
class ProgressWindow : public data::Progress {
public:
    ProgressWindow(QWidget* owner, QString caption, bool cancellable);
    ~ProgressWindow() override;

    bool advance(int done, int total, const QString& subject) override;
    // Takes the dialog off the screen; a later report shows it again.
    void close();

private:
    QWidget* owner_;
    QString caption_;
    bool cancellable_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceShown_;
    std::unique_ptr<QProgressDialog> dialog_;
};
