/*
 * Runs the command-line companion as a child process and checks its settings subcommand end to
 * end. write turns six values into GBK, scrambles them and stores them in a [Database] section,
 * replacing any earlier file. show reads them back and prints them as UTF-8, with a non-empty
 * password masked. The tests cover the file layout, round trips through ReadDataSetStr, missing
 * options, a type other than SQL, bad arguments that must leave the folder empty, and the longest
 * value that fits.
 */
#include "settings/data_set_settings.h"

#include "tests/support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the process crashed or was killed, so an abnormal end never passes as
// success or as exit code 1.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child runs in a UTF-8 locale, so its output, decoded here with fromUtf8, keeps the
    // Chinese text intact.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNELO_CLI), args);
    EXPECT_TRUE(process.waitForFinished(30000)) << "the companion did not finish";
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which the line count check below then
    // rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SettingsCommand, WriteThenShowAndReadBack)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("DataSet.ini"));
    // The password holds ';', '=', blanks and quotes, and the catalog and path hold Chinese
    // characters and blanks at their ends, so quoting, splitting and encoding are all exercised.
    const CliRun write = runCli({QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--type"),
                              QStringLiteral("SQL"), QStringLiteral("--source"), QStringLiteral("db.example,1433"),
                              QStringLiteral("--user"), QStringLiteral("sa"), QStringLiteral("--password=p;w=d \"x\""),
                              QStringLiteral("--catalog"), QStringLiteral(u"商品"), QStringLiteral("--path"),
                              QStringLiteral(u" /srv/数据/Client.sdb "), ini});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    EXPECT_EQ(write.err, QString());

    // The file: one section, six keys in reading order, every value scrambled hexadecimal.
    const QList<QByteArray> lines = fileBytes(ini).split('\n');
    // Eight pieces: the header, six keys, and the empty text after the final '\n', so the file
    // uses LF line ends and ends with one.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "[Database]");
    const char* keys[] = {"DataType=", "Source=", "UserID=", "Password=", "Catalog=", "DataPath="};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(keys[i])) << lines[i + 1].constData();
        const QByteArray value = lines[i + 1].mid(qstrlen(keys[i]));
        // Every value here is non-empty, so each needs at least a seed pair and one byte pair.
        EXPECT_GE(value.size(), 4);
        // Comparing with its upper-case form checks that no lower-case hexadecimal digit is
        // written.
        EXPECT_EQ(value, value.toUpper());
    }
    EXPECT_EQ(lines[7], "");
    // Hidden files are listed too, so a leftover temporary file of either kind fails the check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DataSet.ini")})
        << "a temporary file was left behind";

    // What the program reads at start: code page 936 bytes.
    settings::TDataSetStr read;
    settings::ReadDataSetStr(ini, "Database", read);
    EXPECT_EQ(read.DataType, "SQL");
    EXPECT_EQ(read.Source, "db.example,1433");
    EXPECT_EQ(read.UserID, "sa");
    EXPECT_EQ(read.Password, "p;w=d \"x\"");
    // The catalog and path come back as the same code page 936 bytes that the GBK table gives for
    // these characters.
    EXPECT_EQ(read.Catalog, "\xC9\xCC\xC6\xB7");
    EXPECT_EQ(read.DataPath, " /srv/\xCA\xFD\xBE\xDD/Client.sdb ");

    const CliRun show = runCli({QStringLiteral("settings"), QStringLiteral("show"), ini});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_EQ(show.out, QStringLiteral(u"DataType=SQL\nSource=db.example,1433\nUserID=sa\nPassword=********\n"
                                       u"Catalog=商品\nDataPath= /srv/数据/Client.sdb \n"));
}

TEST(SettingsCommand, MissingOptionsWriteEmptyValuesAndReplaceTheOldFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("DataSet.ini"));
    // This first write sets values that the second write must not keep.
    ASSERT_EQ(runCli({QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--password"),
                      QStringLiteral("old"), QStringLiteral("--catalog"), QStringLiteral("old"), ini})
                  .exitCode,
              0);
    const CliRun write = runCli({QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--path"),
                              QStringLiteral("/data/Client.sdb"), ini});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();

    const CliRun show = runCli({QStringLiteral("settings"), QStringLiteral("show"), ini});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    // Options left out become empty values, and an empty password is shown empty rather than
    // masked.
    EXPECT_EQ(show.out, QStringLiteral("DataType=\nSource=\nUserID=\nPassword=\nCatalog=\nDataPath=/data/Client.sdb\n"));
}

TEST(SettingsCommand, TypeOtherThanSqlIsWrittenWithANote)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("DataSet.ini"));
    const CliRun write = runCli({QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--type"),
                                 QStringLiteral("sql"), ini});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    // Lower-case 'sql' is stored as given; the note on standard error does not change the exit
    // code.
    EXPECT_TRUE(write.err.contains(QLatin1String("only the exact type 'SQL' selects SQL Server"))) << write.err.toStdString();
    settings::TDataSetStr read;
    settings::ReadDataSetStr(ini, "Database", read);
    EXPECT_EQ(read.DataType, "sql");
}

TEST(SettingsCommand, BadUseFailsClearlyAndWritesNothing)
{
    // The 1023-character path gives 1023 GBK bytes, one over the 1022 that
    // LongestValueFitsAndReadsBack shows to fit.
    const struct {
        QStringList args; // FILE is appended where "FILE" stands
        QString message;
    } cases[] = {
        {{QStringLiteral("write"), QStringLiteral("--colour"), QStringLiteral("red"), QStringLiteral("FILE")},
         QStringLiteral("unknown option '--colour'")},
        {{QStringLiteral("write"), QStringLiteral("FILE"), QStringLiteral("--user")},
         QStringLiteral("--user needs a value")},
        {{QStringLiteral("write"), QStringLiteral("--user"), QStringLiteral("a"), QStringLiteral("--user=b"),
          QStringLiteral("FILE")},
         QStringLiteral("--user is given twice")},
        {{QStringLiteral("write"), QStringLiteral("--user"), QStringLiteral("a")},
         QStringLiteral("FILE is missing")},
        {{QStringLiteral("write"), QStringLiteral("FILE"), QStringLiteral("other.ini")},
         QStringLiteral("takes one FILE")},
        {{QStringLiteral("write"), QStringLiteral("--catalog"), QStringLiteral(u"ab😀"), QStringLiteral("FILE")},
         QStringLiteral(u"--catalog: the character '😀' (U+1F600) has no GBK code")},
        {{QStringLiteral("write"), QStringLiteral("--path"), QString(1023, u'x'), QStringLiteral("FILE")},
         QStringLiteral("--path is 1023 bytes long in GBK; a settings value holds at most 1022")},
        {{QStringLiteral("show"), QStringLiteral("FILE")}, QStringLiteral("no such file")},
        {{QStringLiteral("show")}, QStringLiteral("usage: settings show FILE")},
        {{QStringLiteral("erase"), QStringLiteral("FILE")}, QStringLiteral("unknown action 'erase'")},
        {{}, QStringLiteral("settings needs 'write' or 'show'")},
    };
    // Each case runs in a new folder, so the empty-folder check proves that this run wrote
    // nothing, not even a partial file.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("DataSet.ini"));
        QStringList args{QStringLiteral("settings")};
        for (const QString& arg : c.args)
            args << (arg == QLatin1String("FILE") ? ini : arg);
        const CliRun run = runCli(args);
        // Every bad use must exit with code 1, not crash (-1) or end with another code.
        EXPECT_EQ(run.exitCode, 1) << c.message.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << "expected '" << c.message.toStdString() << "', got '"
                                                 << run.err.toStdString() << "'";
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << c.message.toStdString();
    }
}

TEST(SettingsCommand, LongestValueFitsAndReadsBack)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("DataSet.ini"));
    // 1022 ASCII characters give 1022 GBK bytes, the most write accepts; stored, they take 2 + 2 *
    // 1022 = 2046 characters, under the 2047 that reading keeps.
    const QString longest(1022, u'p');
    ASSERT_EQ(runCli({QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--path"), longest, ini})
                  .exitCode,
              0);
    settings::TDataSetStr read;
    settings::ReadDataSetStr(ini, "Database", read);
    EXPECT_EQ(read.DataPath, longest.toLatin1());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
