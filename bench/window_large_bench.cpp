// The window on the 1,000,000-row sheet (bench/make_xlsx_reference.py FILE 1000000 Products), as
// the user drives it, against inflating the sheet part alone (`unzip -p`) in the same run: the
// open ("打开Excel", the file typed into the open dialog, to the grid shown; the loading notice
// must have appeared), Ctrl+End to the last row painted, a click on the Name title (ascending)
// and a second one (descending), each to the grid painted, and a filter through "数据筛选"
// (Name exactly 商品42) to the grid painted. Prints each time and the process's peak memory.
// usage: xvfb-run -a -s "-screen 0 1600x1000x24" window_large_bench FILE
#include "app/application.h"
#include "app/font_substitution.h"
#include "app/frm_excel.h"
#include "app/sheet_grid.h"
#include "base/error.h"
#include "bench/peak_memory.h"
#include "bench/window_user.h"
#include "workbook/common/workbook_provider.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Answers the open dialog with the file and the filter dialog with its criterion, noting the
// loading notice when it shows.
struct User {
    explicit User(QString file)
        : answerer([this, file = std::move(file)](QWidget& modal) {
              if (modal.objectName() == QLatin1String("LoadingIndicator")) {
                  loadingNoticeSeen = true;
              } else if (auto* dialog = qobject_cast<QFileDialog*>(&modal); dialog && fileChosenAt < 0) {
                  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                  fileChosenAt = answerer.clock.elapsed();
                  QMetaObject::invokeMethod(dialog, "accept");
              } else if (modal.objectName() == QLatin1String("FilterDialog1") && filterAcceptedAt < 0) {
                  // The field list starts on the first field; the second one is Name.
                  auto* filter = qobject_cast<QDialog*>(&modal);
                  filter->findChild<QListWidget*>()->setCurrentRow(1);
                  for (QLineEdit* edit : filter->findChildren<QLineEdit*>())
                      if (edit->isVisible()) {
                          edit->setText(QStringLiteral("商品42")); // the value page's field, shown first
                          break;
                      }
                  filterAcceptedAt = answerer.clock.elapsed();
                  QMetaObject::invokeMethod(filter, "accept");
              }
          })
    {
    }

    ModalAnswerer answerer;
    qint64 fileChosenAt = -1;
    bool loadingNoticeSeen = false;
    qint64 filterAcceptedAt = -1;
};

double secondsSince(const QElapsedTimer& clock, qint64 from)
{
    return (clock.elapsed() - from) / 1000.0;
}

// Lets the window finish what the action started and paints the grid, as the screen would show it.
void settle(SheetGrid& grid)
{
    QApplication::processEvents();
    grid.viewport()->repaint();
}

double unzipSeconds(const QString& book)
{
    QElapsedTimer clock;
    clock.start();
    QProcess unzip;
    unzip.setStandardOutputFile(QProcess::nullDevice());
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(-1) || unzip.exitCode() != 0)
        throw base::Error(QStringLiteral("unzip failed"));
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    Application application(argc, argv);
    installFontSubstitutions();
    workbook::registerProviders();
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_large_bench FILE\n");
        return 2;
    }
    const QString book = QString::fromLocal8Bit(argv[1]);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const double unzip = unzipSeconds(book);
        std::printf("unzip -p of the sheet part            %7.3f s\n", unzip);

        QTemporaryDir folder;
        Tfrm_Excel window(folder.path());
        window.showMaximized();
        QApplication::processEvents();
        child<QRadioButton>(window, "rb2007")->click();
        auto* grid = child<SheetGrid>(window, "gdTable");

        User user(book);
        user.answerer.clock.start();
        child<QAbstractButton>(window, "BtnOpen")->click();
        settle(*grid);
        if (user.fileChosenAt < 0)
            throw base::Error(QStringLiteral("the open dialog was never seen"));
        const double open = secondsSince(user.answerer.clock, user.fileChosenAt);
        std::printf("open, file chosen to grid shown       %7.3f s (%.2fx unzip)%s\n", open, open / unzip,
                    user.loadingNoticeSeen ? "" : "  (no loading notice seen)");

        auto timed = [&](const char* what, auto&& action) {
            const qint64 from = user.answerer.clock.elapsed();
            action();
            settle(*grid);
            std::printf("%-38s%7.3f s\n", what, secondsSince(user.answerer.clock, from));
        };
        timed("Ctrl+End, to the last row painted", [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(grid, &press);
        });
        timed("Ctrl+Home, to the first row painted", [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
            QApplication::sendEvent(grid, &press);
        });
        timed("click on Name, ascending", [&] { Q_EMIT grid->horizontalHeader()->sectionClicked(1); });
        timed("click on Name again, descending", [&] { Q_EMIT grid->horizontalHeader()->sectionClicked(1); });
        child<QAbstractButton>(window, "BtnView")->click();
        settle(*grid);
        if (user.filterAcceptedAt < 0)
            throw base::Error(QStringLiteral("the filter dialog was never seen"));
        std::printf("filter Name = 商品42, OK to painted     %7.3f s (%lld rows)\n",
                    secondsSince(user.answerer.clock, user.filterAcceptedAt), static_cast<long long>(grid->model()->rowCount()));
        std::printf("peak memory of the process            %7.0f MB\n", peakMb());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_large_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
