#include "app/long_command.h"

#include "app/sheet_model.h"

LongCommand::LongCommand(QWidget* owner, const QString& caption, bool cancellable, data::UserDialog& boxes,
                         SheetModel& grid)
    : boxes_(boxes), grid_(grid), progress_(owner, caption, cancellable)
{
    grid_.hold();
}

LongCommand::~LongCommand()
{
    settle();
}

bool LongCommand::askOkCancel(const QString& text, const QString& caption)
{
    return boxes_.askOkCancel(text, caption);
}

void LongCommand::report(const QString& text, const QString& caption, data::ReportIcon icon)
{
    settle();
    boxes_.report(text, caption, icon);
}

bool LongCommand::advance(int done, int total, const QString& subject)
{
    return progress_.advance(done, total, subject);
}

// The grid shows the table as the command left it, and no progress stands behind a report.
void LongCommand::settle()
{
    progress_.close();
    grid_.release();
}
