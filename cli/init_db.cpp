#include "cli/commands.h"

#include "base/error.h"
#include "data/business_schema.h"

#include <cstdio>

namespace cli {
namespace {

int runInitDb(const QCommandLineParser& options, const QStringList& paths)
{
    if (paths.size() != 1)
        return fail(QStringLiteral("init-db: name exactly one database file (see --help)"));
    const bool demo = options.isSet(QStringLiteral("demo"));
    try {
        data::createBusinessDatabase(paths.first(), demo);
    } catch (const base::Error& e) {
        return fail(e.message());
    }
    std::printf("%s: business database created%s\n", paths.first().toUtf8().constData(), demo ? " with sample rows" : "");
    return 0;
}

} // namespace

Command initDbCommand()
{
    return {QStringLiteral("init-db"),
            QStringLiteral("create an empty business database file"),
            QStringLiteral("Creates an empty SQLite business database at PATH; an existing file is never replaced."),
            {{QStringLiteral("PATH"), QStringLiteral("the database file to create")}},
            {{QStringLiteral("demo"), QStringLiteral("adds a few sample products, customers and delivery orders")}},
            runInitDb};
}

} // namespace cli
