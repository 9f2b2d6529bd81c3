/*
 * Hands \"vst-cli zip\" over to the function of the named subcommand. One table drives both the
 * lookup and the help text, so a new row makes a subcommand callable and listed at once.
 */
#include "Commands.h"
#include "ZipCreate.h"
#include "ZipReadCommands.h"

#include <cstdio>
#include <string>

namespace vst::cli {
namespace {

struct Subcommand {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
};

const Subcommand kSubcommands[] = {
    {"create", RunZipCreate, kZipCreateUsage}, {"list", RunZipList, kZipListUsage},
    {"test", RunZipTest, kZipTestUsage},       {"extract", RunZipExtract, kZipExtractUsage},
    {"check", RunZipCheck, kZipCheckUsage},    {"repair", RunZipRepair, kZipRepairUsage},
};

void printUsage(std::FILE* out) {
    std::fputs("Usage: vst-cli zip SUBCOMMAND [ARGUMENTS]\n\nSubcommands:\n", out);
    // The text is passed as an argument, not as the format, so a percent sign in it prints as it
    // is.
    for (const Subcommand& sub : kSubcommands)
        std::fprintf(out, "%s", sub.usage);
    std::fputs("\nEvery subcommand takes --help.\n", out);
}

} // namespace

int RunZipCommand(const QStringList& args) {
    if (args.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const QString name = args.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    // Names must match exactly, case included. The subcommand gets the arguments after its name,
    // and its result becomes the exit status.
    for (const Subcommand& sub : kSubcommands)
        if (name == QLatin1String(sub.name))
            return sub.run(args.mid(1));
    std::fprintf(stderr, "vst-cli zip: unknown subcommand '%s'\n\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}

} // namespace vst::cli
