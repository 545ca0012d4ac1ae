#include "cli/commands.h"
#include "workbook/xlsx/edit_ahead.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

// In the order of the overview.
QList<Command> commands()
{
    return {initDbCommand(),         settingsCommand(),      sheetsCommand(),
            showCommand(),           backupCommand(),        clearProductsCommand(),
            clearCustomersCommand(), recalcOrdersCommand(),  syncCustomerNamesCommand(),
            importCommand(),         migrateJetCommand()};
}

void printOverview(const QList<Command>& all)
{
    std::printf("usage: varnelo-excel-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : all)
        std::printf("  %-22s %s\n", c.name.toUtf8().constData(), c.summary.toUtf8().constData());
    std::printf("\n'varnelo-excel-cli COMMAND --help' describes one command.\n");
}

// An option as typed: "-h", "--help".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

bool takesValue(const Command& command, const QString& typed)
{
    return std::any_of(command.options.begin(), command.options.end(), [&](const QCommandLineOption& o) {
        const QStringList names = o.names();
        return !o.valueName().isEmpty()
            && std::any_of(names.begin(), names.end(), [&](const QString& name) { return typed == dashed(name); });
    });
}

// Why the parser refused the arguments, in the companion's words where it has its own.
QString refusal(const Command& command, const QCommandLineParser& parser, const QStringList& args)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option '%1' (see --help)").arg(dashed(unknown.first()));
    // A valued option takes whatever follows it: only the last argument can lack its value.
    if (takesValue(command, args.last()))
        return QStringLiteral("%1 needs a value").arg(args.last());
    return parser.errorText();
}

// The parser's help with its usage line, which names the program by the path it was started
// with, replaced by one that names the command.
QString helpText(const Command& command, const QCommandLineParser& parser)
{
    QString usage = QStringLiteral("usage: varnelo-excel-cli %1 [options]").arg(command.name);
    for (const Argument& a : command.arguments)
        usage += u' ' + a.name;
    QString text = parser.helpText();
    return text.replace(0, text.indexOf(u'\n'), usage);
}

int runCommand(const Command& command, const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(command.description);
    for (const Argument& a : command.arguments)
        parser.addPositionalArgument(a.name, a.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("shows this help"));
    parser.addOption(help);
    parser.addOptions(command.options);

    const bool parsed = parser.parse(QStringList{QCoreApplication::applicationFilePath()} + args);
    if (parser.isSet(help)) {
        std::printf("%s", helpText(command, parser).toUtf8().constData());
        return 0;
    }
    if (!parsed)
        return fail(command.name + QStringLiteral(": ") + refusal(command, parser, args));
    return command.run(parser, parser.positionalArguments());
}

} // namespace

int fail(const QString& text)
{
    std::fprintf(stderr, "varnelo-excel-cli: %s\n", text.toUtf8().constData());
    return 1;
}

} // namespace cli

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The companion reads workbooks and never edits them.
    workbook::xlsx::setSheetsReadiedForEdits(false);
    QStringList args = app.arguments().mid(1);
    const QList<cli::Command> commands = cli::commands();
    if (args.isEmpty() || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")) {
        cli::printOverview(commands);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const cli::Command& c : commands)
        if (name == c.name)
            return cli::runCommand(c, args);
    return cli::fail(QStringLiteral("unknown command '%1' (see --help)").arg(name));
}
