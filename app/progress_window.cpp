#include "app/progress_window.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

constexpr int showAfterMs = 500;
// A report costs a repaint and a round of events, far more than a record: about ten a second.
constexpr int showEveryMs = 100;

} // namespace

ProgressWindow::ProgressWindow(QWidget* owner, QString caption, bool cancellable)
    : owner_(owner), caption_(std::move(caption)), cancellable_(cancellable)
{
}

ProgressWindow::~ProgressWindow() = default;

bool ProgressWindow::advance(int done, int total, const QString& subject)
{
    // The work starts at its first report: the time a command's question stood open is not counted.
    if (!sinceStart_.isValid())
        sinceStart_.start();
    if (sinceStart_.elapsed() < showAfterMs)
        return true;
    if (dialog_ && sinceShown_.elapsed() < showEveryMs)
        return !dialog_->wasCanceled();
    if (!dialog_) {
        dialog_ = std::make_unique<QProgressDialog>(owner_);
        dialog_->setObjectName(QStringLiteral("ProgressWindow"));
        dialog_->setWindowTitle(caption_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setCancelButtonText(cancellable_ ? QStringLiteral("取消") : QString());
        dialog_->show();
    }
    dialog_->setMaximum(total > 0 ? total : 0);
    dialog_->setValue(total > 0 ? std::min(done, total) : 0);
    dialog_->setLabelText(QStringLiteral("%1：%2 / %3").arg(subject).arg(done).arg(total));
    QCoreApplication::processEvents();
    sinceShown_.start();
    return !dialog_->wasCanceled();
}

void ProgressWindow::close()
{
    dialog_.reset();
}
