/*
 * Tests how the business connection is configured and opened. It chooses a connection string from
 * the settings record, parses OLE DB style strings and maps them to ODBC, and refuses a database
 * file that is missing or in the wrong format. It also covers the start-up path that reads
 * DataSet.ini beside the executable. startUpConnection swallows a failed connect but keeps the
 * connection string, so the next query connects on its own. createBusinessDatabase puts a usable
 * database in place partway through a test.
 */
#include "base/error.h"
#include "data/business_connection.h"
#include "data/business_schema.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "data/dataset.h"
#include "data/odbc_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using data::ConnectionString;

namespace {

// The fixed tail every Jet connection string carries after its Data Source. Cases compare whole
// strings, so it is appended to each expected Jet string.
const QString jetTail = QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=KTlindervaspul.");

TEST(BusinessConnectionString, ChosenFromTheSettings)
{
    // Each case fills the settings record from raw bytes and gives the executable's directory.
    // That directory ends in a slash, because the default file name is joined to it directly, as
    // "/" plus Client.sdb gives "/Client.sdb".
    struct Case {
        QByteArray type, source, user, password, catalog, path;
        QString exeDir;
        QString expected;
    } cases[] = {
        {"SQL", "srv,1433", "sa", "pw", "Sales", "/ignored", "/opt/v/",
         "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=Sales;Data Source=srv,1433"},
        {"SQL", "", "", "", "", "", "/opt/v/",
         "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=;Initial Catalog=;Data Source="},
        {"SQL", "srv", "u", "a;b", "c", "", "/opt/v/",
         "Provider=SQLOLEDB.1;Password=a;b;Persist Security Info=True;User ID=u;Initial Catalog=c;Data Source=srv"},
        {"sql", "srv", "", "", "", "", "/opt/v/", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/v/Client.sdb" + jetTail},
        {"SQL ", "srv", "", "", "", "", "/opt/v/", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/v/Client.sdb" + jetTail},
        {"", "", "", "", "", "   \t", "/opt/v/", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/v/Client.sdb" + jetTail},
        {"", "", "", "", "", " /d/b.sdb ", "/opt/v/", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source= /d/b.sdb " + jetTail},
        {"", "", "", "", "", "", "/", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/Client.sdb" + jetTail},
        {"", "", "", "", "", "/数据/账.sdb", "/opt/v/", QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/数据/账.sdb") + jetTail},
    };
    // Only a DataType of exactly "SQL" selects SQLOLEDB, and its values go in unquoted, even
    // "a;b". Lowercase, a trailing space or an empty type all fall back to Jet. There a blank or
    // whitespace-only DataPath becomes Client.sdb in the executable's directory, and any other
    // path is kept with its spaces.
    for (Case& c : cases) {
        settings::TDataSetStr s;
        s.DataType = c.type;
        s.Source = c.source;
        s.UserID = c.user;
        s.Password = c.password;
        s.Catalog = c.catalog;
        // DataPath is stored as GBK bytes. Only the Chinese path needs converting; the other paths
        // are ASCII and read the same either way.
        s.DataPath = c.path == "/数据/账.sdb" ? settings::toGbk(QStringLiteral("/数据/账.sdb")) : c.path;
        EXPECT_EQ(data::businessConnectionString(s, c.exeDir), c.expected) << c.type.constData() << "|" << c.path.constData();
    }
}

TEST(ConnectionStringParsing, FollowsTheItemRules)
{
    // Keys are matched without regard to case, and a later item replaces an earlier one. Spaces
    // around a key and its value are trimmed. A doubled quote inside quotes stands for one quote,
    // and an empty quoted value reads as empty. An item with no '=' is kept as a bare item.
    const auto cs = ConnectionString::parse(QStringLiteral(
        "Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";Data Source=/x/a.xlsx;Extended Properties='';"
        "Excel 12.0;IMEX=1;HDR=YES''Persist Security Info=True; user id = Admin ;q=\"a;\"\"b\";provider=Other"));
    EXPECT_EQ(cs.value(QStringLiteral("PROVIDER")), QStringLiteral("Other")); // a later item replaces
    EXPECT_EQ(cs.value(QStringLiteral("Password")), QString());
    EXPECT_EQ(cs.value(QStringLiteral("data source")), QStringLiteral("/x/a.xlsx"));
    EXPECT_EQ(cs.value(QStringLiteral("Extended Properties")), QString());
    EXPECT_EQ(cs.bareItems(), QStringList{QStringLiteral("Excel 12.0")});
    EXPECT_EQ(cs.value(QStringLiteral("IMEX")), QStringLiteral("1"));
    EXPECT_EQ(cs.value(QStringLiteral("User ID")), QStringLiteral("Admin"));
    EXPECT_EQ(cs.value(QStringLiteral("q")), QStringLiteral("a;\"b"));
    // A value that begins with '=' (a password, say) must not merge into its key.
    for (const QString& v : {QStringLiteral("plain"), QStringLiteral("a;b"), QStringLiteral(" pad "), QStringLiteral("it's \"q\""),
                             QStringLiteral("=x"), QStringLiteral("=iE=")})
        EXPECT_EQ(ConnectionString::parse(QStringLiteral("k=") + ConnectionString::quoteValue(v)).value(QStringLiteral("k")), v);
}

TEST(ConnectionStringParsing, OdbcItemsAreMappedAndQuoted)
{
    // Data Source maps to SERVER and is split at a comma into SERVER and PORT, while an instance
    // name after a backslash stays in SERVER. A missing catalog, user or password gives an empty
    // DATABASE, UID or PWD. A value holding ';' or '}' is wrapped in braces with each '}' doubled:
    // "a;b}c" becomes {a;b}}c}.
    struct Case {
        QString oledb, odbc;
    } cases[] = {
        {"Data Source=db1;Initial Catalog=Sales;User ID=sa;Password=pw", "DRIVER={FreeTDS};SERVER=db1;DATABASE=Sales;UID=sa;PWD=pw;"},
        {"Data Source=db1,1433;Initial Catalog=S;User ID=u;Password=p", "DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=S;UID=u;PWD=p;"},
        {"Data Source=db1\\SQLEXPRESS;User ID=u", "DRIVER={FreeTDS};SERVER=db1\\SQLEXPRESS;DATABASE=;UID=u;PWD=;"},
        {"Data Source=h;Password=\"a;b}c\"", "DRIVER={FreeTDS};SERVER=h;DATABASE=;UID=;PWD={a;b}}c};"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data::odbcConnectionString(ConnectionString::parse(c.oledb), QStringLiteral("FreeTDS")), c.odbc);
}

TEST(BusinessFile, RefusesWhatIsNoBusinessDatabase)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Client.sdb"));
    const QString jet = dir.filePath(QStringLiteral("jet.mdb"));
    QFile f(jet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A 20-byte header followed by 2000 zero bytes: a file the connection must recognise as Jet
    // and refuse with WrongFormat rather than open.
    f.write(QByteArray("\0\1\0\0Standard Jet DB\0", 20) + QByteArray(2000, '\0'));
    f.close();
    struct Case {
        QString path;
        const char* mentions;
        base::ErrorKind kind;
    } cases[] = {{missing, "找不到数据库文件", base::ErrorKind::FileMissing}, {jet, "Jet", base::ErrorKind::WrongFormat}};
    for (const Case& c : cases) {
        data::Connection conn(QStringLiteral("ConnADO"));
        conn.setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + c.path + jetTail);
        try {
            conn.connect();
            FAIL() << c.path.toStdString();
        } catch (const base::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << e.message().toStdString();
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
        }
        // A failed connect leaves the connection closed.
        EXPECT_FALSE(conn.connected());
    }
    // Trying to connect must not create the missing file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(missing)); // never created
}

TEST(StartUpConnection, SwallowsFailuresAndConnectsLater)
{
    QTemporaryDir dir;
    data::Connection conn(QStringLiteral("ConnADO"));
    data::startUpConnection(conn, dir.path()); // no settings, no Client.sdb: nothing raised
    EXPECT_FALSE(conn.connected());
    // The default string, naming Client.sdb in the given directory, is kept even though the
    // connect failed.
    EXPECT_TRUE(conn.connectionString().contains(dir.path() + QStringLiteral("/Client.sdb")));
    data::Query q(QStringLiteral("qryID"), &conn);
    q.setSql(QStringLiteral("select ID1 from T_SysID "));
    // Opening tries to connect again and raises while the file is still missing.
    EXPECT_THROW(q.open(), base::Error);
    data::createBusinessDatabase(dir.filePath(QStringLiteral("Client.sdb")), true);
    q.open(); // the file is back: the next command connects and works
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(q.recordCount(), 1);
}

TEST(StartUpConnection, ReadsTheScrambledSettingsBesideTheExecutable)
{
    // Settings and database sit in separate directories, so the database path can only come from
    // DataSet.ini.
    QTemporaryDir exeDir, dataDir;
    const QString database = dataDir.filePath(QStringLiteral("店铺.sdb"));
    data::createBusinessDatabase(database, true);
    QFile ini(exeDir.filePath(QStringLiteral("DataSet.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Both values go through EncryptStr, the path after converting it to GBK. The DataType line
    // also has spaces around its '='.
    ini.write("[database]\r\nDataType = " + settings::EncryptStr("Jet") + "\r\nDataPath=" +
              settings::EncryptStr(settings::toGbk(database)) + "\r\n");
    ini.close();
    data::Connection conn(QStringLiteral("ConnADO"));
    data::startUpConnection(conn, exeDir.path());
    EXPECT_TRUE(conn.connected());
    // startUpConnection also leaves the settings it read in settings::DataSetInfo, whose DataPath
    // holds GBK bytes.
    EXPECT_EQ(settings::fromGbk(settings::DataSetInfo.DataPath), database);
    EXPECT_EQ(conn.connectionString(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + database + jetTail);
}

} // namespace
