// The window itself, as the user drives it, against the companion in the same run: the
// reference sheet (100,000 rows) opened in the real Tfrm_Excel ("打开Excel", the file chosen in
// the open dialog, to the grid shown) and imported into an empty SQLite business file through
// "导入数据" (from OK on the question to the report), against `varnelo-excel-cli import --yes` of
// the same sheet into another such file. Prints medians.
// usage: xvfb-run -a -s "-screen 0 1600x1000x24" window_bench [RUNS]
#include "app/application.h"
#include "app/font_substitution.h"
#include "app/frm_excel.h"
#include "base/error.h"
#include "bench/median.h"
#include "bench/window_user.h"
#include "data/business_schema.h"
#include "workbook/common/workbook_provider.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The reference sheet's columns that T_Product does not have; added for the benchmark.
const char* extraColumns[] = {"Name VARCHAR(100)", "Qty INTEGER", "Amount REAL", "Made DATETIME", "Checked DATETIME",
                              "Note VARCHAR(255)"};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw base::Error(program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A new business file in `folder` as Client.sdb, with the sheet's other columns on T_Product.
void freshBusinessFile(const QString& folder)
{
    const QString path = folder + QStringLiteral("/Client.sdb");
    QFile::remove(path);
    data::createBusinessDatabase(path, false);
    QString sql;
    for (const char* c : extraColumns)
        sql += QStringLiteral("ALTER TABLE T_Product ADD COLUMN %1;").arg(QLatin1String(c));
    run(QStringLiteral("sqlite3"), {path, sql});
}

// Answers the window's modal dialogs as a user would, noting when each appeared: the open
// dialog gets the file, every message box OK. Progress and loading notices are left alone.
struct User {
    explicit User(QString file)
        : answerer([this, file = std::move(file)](QWidget& modal) {
              if (auto* dialog = qobject_cast<QFileDialog*>(&modal)) {
                  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                  answered.emplace_back(file, answerer.clock.elapsed());
                  QMetaObject::invokeMethod(dialog, "accept");
              } else if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
                  answered.emplace_back(box->text(), answerer.clock.elapsed());
                  box->button(QMessageBox::Ok)->click();
              }
          })
    {
    }

    ModalAnswerer answerer;
    std::vector<std::pair<QString, qint64>> answered; // the box's text (or the file), when answered
};

struct Timing {
    double open = 0;
    double import = 0;
    QString report;
};

Timing throughTheWindow(const QString& folder, const QString& book)
{
    freshBusinessFile(folder);
    Tfrm_Excel window(folder);
    window.showMaximized();
    QApplication::processEvents();
    child<QRadioButton>(window, "rb2007")->click();
    child<QComboBox>(window, "cbbTable")->setCurrentIndex(0); // 产品资料（product）

    User user(book);
    user.answerer.clock.start();
    child<QAbstractButton>(window, "BtnOpen")->click();
    QApplication::processEvents(); // the grid painted
    Timing t;
    if (user.answered.empty())
        throw base::Error(QStringLiteral("the open dialog was never seen"));
    t.open = (user.answerer.clock.elapsed() - user.answered.back().second) / 1000.0;

    const size_t before = user.answered.size();
    child<QAbstractButton>(window, "btnExec")->click();
    if (user.answered.size() != before + 2)
        throw base::Error(QStringLiteral("the import showed %1 boxes, not a question and a report")
                              .arg(user.answered.size() - before));
    t.import = (user.answered[before + 1].second - user.answered[before].second) / 1000.0;
    t.report = user.answered[before + 1].first;
    return t;
}

double throughTheCompanion(const QString& folder, const QString& book, QString* report)
{
    freshBusinessFile(folder);
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/varnelo-excel-cli");
    const QString settings = folder + QStringLiteral("/DataSet.ini");
    QFile::remove(settings);
    run(cli, {QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--path"),
              folder + QStringLiteral("/Client.sdb"), settings});
    QElapsedTimer clock;
    clock.start();
    *report = run(cli, {QStringLiteral("import"), book, QStringLiteral("--target"), QStringLiteral("product"),
                        QStringLiteral("--yes"), QStringLiteral("--settings"), settings})
                  .trimmed();
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    Application application(argc, argv);
    installFontSubstitutions();
    workbook::registerProviders();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("reference.xlsx"));
    try {
        run(QStringLiteral(VARNELO_PYTHON), {QStringLiteral(BENCH_DIR "/make_xlsx_reference.py"), book});
        QDir(dir.path()).mkpath(QStringLiteral("window"));
        QDir(dir.path()).mkpath(QStringLiteral("companion"));
        std::vector<double> open, import, companion;
        Timing t;
        QString companionReport;
        for (int i = 0; i < runs; ++i) {
            t = throughTheWindow(dir.filePath(QStringLiteral("window")), book);
            open.push_back(t.open);
            import.push_back(t.import);
            companion.push_back(throughTheCompanion(dir.filePath(QStringLiteral("companion")), book, &companionReport));
        }
        std::printf("window: %s\n  open (file chosen to grid shown) %.3f s, import (OK to report) %.3f s\n",
                    t.report.toUtf8().constData(), median(open), median(import));
        std::printf("companion: %s\n  import, whole process %.3f s; window / companion = %.2f\n",
                    companionReport.toUtf8().constData(), median(companion), median(import) / median(companion));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
