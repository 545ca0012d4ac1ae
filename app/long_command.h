#pragma once

#include "app/progress_window.h"

#include "data/progress.h"
#include "data/user_dialog.h"

class SheetModel;
class QWidget;

// How the window runs a command that may take long (the import, the maintenance commands): the
// grid is held still for the whole walk, progress shows in a dialog captioned with the command,
// and before a report shows, the progress dialog closes and the grid comes back, once, with the
// table's current record.
class LongCommand : public data::UserDialog, public data::Progress {
public:
    LongCommand(QWidget* owner, const QString& caption, bool cancellable, data::UserDialog& boxes, SheetModel& grid);
    ~LongCommand() override;

    bool askOkCancel(const QString& text, const QString& caption) override;
    void report(const QString& text, const QString& caption, data::ReportIcon icon) override;
    bool advance(int done, int total, const QString& subject) override;

private:
    void settle();

    data::UserDialog& boxes_;
    SheetModel& grid_;
    ProgressWindow progress_;
};
