/*
 * Builds a task from the arguments of "task add" and translates schedule lines from and to text.
 * split sorts the words by option; the small readers (single, several, flag, checkedNumber) then
 * fetch values and throw TaskArgumentError through refuse when one is wrong. TaskFromArguments
 * starts from the template's defaults and lays the options over them in an order that matters,
 * since later checks use fields set earlier. The task comes back unsaved, and the backup folder is
 * prepared as the last step.
 */
#include "TaskSettings.h"

#include "NewTaskDefaults.h"
#include "OffsiteTarget.h"
#include "PasswordInput.h"
#include "Paths.h"
#include "ProtectedValue.h"
#include "TaskRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

namespace vst::cli {
namespace {

// Strict "H:mm" or "H:mm:ss": a schedule typed on the command line is not guessed at.
std::optional<QTime> parseClock(const QString& text) {
    // The whole text has to fit one of the formats. "25:00" fits neither, as the hour is out of
    // range, and gives nullopt.
    for (const char* format : {"H:mm", "H:mm:ss"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString clockText(const QTime& time) {
    // Seconds are shown when they are not zero, as in 02:30 and 02:30:15. parseClock reads both
    // forms back.
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

// Option values: each option takes the arguments after it up to the next "--" option.
using OptionValues = std::map<QString, QStringList>;

struct ParsedArguments {
    // Null until a word outside the options is seen, which is how TaskFromArguments tells that no
    // name was given.
    QString Name;
    OptionValues Options;
};

// The name must stand before the first option, as later words belong to the option before them:
// "docs --include /a /b --aes" gives the name docs, two values for --include and none for --aes. A
// repeated option adds to the same list, which lets --schedule be given several times.
ParsedArguments split(const QStringList& arguments) {
    static const QStringList known = {
        "--include",  "--exclude",     "--target",     "--title",         "--send-to",
        "--schedule", "--level",       "--max-size",   "--password-file", "--aes",
        "--verify",   "--keep-last",   "--keep-daily", "--keep-weekly",   "--keep-monthly",
        "--mode",     "--date-format", "--full-every", "--chain-max"};
    ParsedArguments parsed;
    QStringList* current = nullptr;
    for (const QString& arg : arguments) {
        if (arg.startsWith(QLatin1String("--"))) {
            if (!known.contains(arg))
                throw TaskArgumentError(
                    QStringLiteral("unknown option '%1'").arg(arg).toStdString());
            // The pointer stays valid while more options are added, because inserting into a
            // std::map does not move its other elements.
            current = &parsed.Options[arg]; // given, even when no value follows
            continue;
        }
        if (current) {
            current->append(arg);
        } else if (parsed.Name.isNull()) {
            parsed.Name = arg;
        } else {
            throw TaskArgumentError(
                QStringLiteral("unexpected argument '%1'").arg(arg).toStdString());
        }
    }
    return parsed;
}

// Being noreturn, it lets callers use a value right after their check. The text names the culprit
// first, as in "--level: '12' is not a level from 0 to 9".
[[noreturn]] void refuse(const QString& argument, const QString& message) {
    throw TaskArgumentError(QStringLiteral("%1: %2").arg(argument, message).toStdString());
}

// The single value of an option, or nullopt when it was not given.
std::optional<QString> single(const OptionValues& options, const QString& option) {
    const auto found = options.find(option);
    if (found == options.end())
        return std::nullopt;
    // Refuses an option without a value and one with two, so "--level 3 --level 5" is an error and
    // neither value wins.
    if (found->second.size() != 1)
        refuse(option, QStringLiteral("takes exactly one value"));
    return found->second.first();
}

QStringList several(const OptionValues& options, const QString& option) {
    const auto found = options.find(option);
    if (found == options.end())
        return {};
    // An option that was given but left empty is an error, while an absent one yields an empty
    // list above. A caller that needs entries still has to test for the empty list.
    if (found->second.isEmpty())
        refuse(option, QStringLiteral("needs at least one value"));
    return found->second;
}

QString checkedName(const QString& given) {
    // Trimmed before both checks, so " docs " cannot pass as a different name from "docs".
    const QString name = given.trimmed();
    if (const auto problem = TaskNameProblem(name))
        refuse(QStringLiteral("NAME"), *problem);
    if (TaskNameTaken(name))
        refuse(QStringLiteral("NAME"), QStringLiteral("A task name must be unique!"));
    return name;
}

// Include entries are folders, files or folder/mask; %NAME% references are kept for the
// run to expand, so only plain entries are checked.
QString checkedInclude(const QString& entry) {
    if (entry.contains(QLatin1Char('%')))
        return entry;
    const QFileInfo info(entry);
    const bool isMask = info.fileName().contains(QRegularExpression(QStringLiteral("[*?]")));
    const QString mustExist = isMask ? info.absolutePath() : info.absoluteFilePath();
    if (!QFileInfo::exists(mustExist))
        refuse(QStringLiteral("--include"), QStringLiteral("'%1' does not exist").arg(entry));
    return info.absoluteFilePath();
}

// As the file browser's field keeps them: REMOTE:PATH entries as typed, folders absolute.
QStringList sendToEntries(const QStringList& entries) {
    QStringList kept;
    // Made absolute, an entry such as nas:backups would turn into a file name below the current
    // folder, so remote entries are left alone.
    for (const QString& entry : entries)
        kept << (SplitOffsiteEntry(entry) ? entry : QFileInfo(entry).absoluteFilePath());
    return kept;
}

// The folder the program proposes for the title, or the one given.
QString targetFolder(const std::optional<QString>& given, const QString& title) {
    if (!given)
        return QDir::cleanPath(ProposedBackupFolder(title));
    // A blank value gives an empty path, not a folder named with spaces below the current one.
    // Other values are made absolute and tidied: /backups/./docs/ becomes /backups/docs.
    if (given->trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(*given).absoluteFilePath());
}

// The flag options: given without a value.
bool flag(const OptionValues& options, const QString& option) {
    const auto found = options.find(option);
    if (found == options.end())
        return false;
    // A word after a flag was filed by split as its value, so "--aes docs" is refused here and
    // docs is not taken for the name.
    if (!found->second.isEmpty())
        refuse(option, QStringLiteral("takes no value"));
    return true;
}

// Accepts 0 to high, both included. Text that is no number, or too large for long long, clears ok.
// The callers' casts rely on high fitting the target type: 4294967296 for --max-size is one above
// UINT32_MAX and is refused, not wrapped to 0.
long long checkedNumber(const QString& option, const QString& text, long long high,
                        const QString& what) {
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    if (!ok || number < 0 || number > high)
        refuse(option, QStringLiteral("'%1' is not %2").arg(text, what));
    return number;
}

void applySchedule(TTask& task, const QStringList& texts) {
    // Each value is one whole schedule line and has to be quoted in the shell. Typed without
    // quotes, daily 02:30 arrives as two values, and "daily" alone is refused.
    for (const QString& text : texts) {
        const auto line = ParseScheduleText(text);
        if (!line)
            refuse(
                QStringLiteral("--schedule"),
                QStringLiteral(
                    "'%1' is not \"daily HH:MM\", \"weekday 1-7 HH:MM\" or \"monthly 1-31 HH:MM\"")
                    .arg(text));
        task.AddScheduleLine(*line);
    }
}

void applyKeepRules(TTask& task, const OptionValues& options) {
    const std::pair<const char*, int KeepRules::*> rules[] = {
        {"--keep-last", &KeepRules::Last},
        {"--keep-daily", &KeepRules::Daily},
        {"--keep-weekly", &KeepRules::Weekly},
        {"--keep-monthly", &KeepRules::Monthly},
    };
    // Each option is paired with the KeepRules member it sets. A rule whose option is absent keeps
    // the value the task already has from the template.
    for (const auto& [option, field] : rules) {
        const QString name = QLatin1String(option);
        if (const auto count = single(options, name))
            task.Keep.*field = static_cast<int>(
                checkedNumber(name, *count, kMaxKeepCount,
                              QStringLiteral("a count from 0 to %1").arg(kMaxKeepCount)));
    }
}

// The date formats as the properties dialog lists them, by DTFormat.
const QStringList kDateFormats = {QStringLiteral("none"),
                                  QStringLiteral("YY-MM"),
                                  QStringLiteral("YY-MM-DD"),
                                  QStringLiteral("YYYY-MM-DD"),
                                  QStringLiteral("YY-MM-DD-HH"),
                                  QStringLiteral("YYYY-MM-DD-HH"),
                                  QStringLiteral("YY-MM-DD-HH-MM"),
                                  QStringLiteral("YYYY-MM-DD-HH-MM"),
                                  QStringLiteral("YY-MM-DD-HH-MM-SS"),
                                  QStringLiteral("YYYY-MM-DD-HH-MM-SS")};

// The position is the number stored in the task's Mode: full 0, incremental 1, differential 2.
// Reordering the list would change what the option selects.
const QStringList kModes = {QStringLiteral("full"), QStringLiteral("incremental"),
                            QStringLiteral("differential")};

// Mode, date format and the chain keys; a chained task must name every run apart.
void applyMode(TTask& task, const OptionValues& options) {
    if (const auto format = single(options, QStringLiteral("--date-format"))) {
        // The position in kDateFormats is stored, so "yyyy-mm-dd" becomes 3. "none" is the one
        // lower-case entry and is mapped apart from the upper-casing. An unknown format gives -1,
        // which is refused below.
        task.DTFormat = int(kDateFormats.indexOf(format->toUpper() == QLatin1String("NONE")
                                                     ? QStringLiteral("none")
                                                     : format->toUpper()));
        if (task.DTFormat < 0)
            refuse(QStringLiteral("--date-format"),
                   QStringLiteral("'%1' is not one of %2").arg(*format, kDateFormats.join(u", ")));
    }
    if (const auto mode = single(options, QStringLiteral("--mode"))) {
        task.Mode = int(kModes.indexOf(mode->toLower()));
        if (task.Mode < 0)
            refuse(QStringLiteral("--mode"),
                   QStringLiteral("'%1' is not full, incremental or differential").arg(*mode));
    }
    if (const auto days = single(options, QStringLiteral("--full-every")))
        task.FullEvery = static_cast<int>(checkedNumber(
            QStringLiteral("--full-every"), *days, INT32_MAX, QStringLiteral("a number of days")));
    if (const auto count = single(options, QStringLiteral("--chain-max"))) {
        task.ChainMax = static_cast<int>(checkedNumber(QStringLiteral("--chain-max"), *count,
                                                       INT32_MAX, QStringLiteral("a count")));
        // Zero passes the range check of checkedNumber and is refused here; 1, a full backup
        // alone, is the smallest chain.
        if (task.ChainMax == 0)
            refuse(QStringLiteral("--chain-max"),
                   QStringLiteral("a chain holds at least its full backup"));
    }
    // Checks the pair as it ends up, after both options, and also when neither was given, because
    // the template may have set either half. The message blames --mode if that was typed, else the
    // date format.
    if (const auto problem = ChainNamingProblem(task.Mode, task.DTFormat))
        refuse(options.contains(QStringLiteral("--mode")) ? QStringLiteral("--mode")
                                                          : QStringLiteral("--date-format"),
               *problem);
}

} // namespace

std::optional<TSheldueLine> ParseScheduleText(const QString& text) {
    // Runs of spaces count as one. "weekday 7 03:00" gives three words: the kind, the number 7 and
    // the time.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    const QString kind = words.first().toLower();
    // An unknown kind is treated as a three-word one here; it fits neither branch below and ends
    // in the final nullopt.
    const int expectedWords = kind == QLatin1String("daily") ? 2 : 3;
    if (words.size() != expectedWords)
        return std::nullopt;
    const auto time = parseClock(words.last());
    if (!time)
        return std::nullopt;
    TSheldueLine line;
    line.Time = *time;
    if (kind == QLatin1String("daily"))
        return line;
    bool ok = false;
    // A word that is no number clears ok and is refused like one out of range, so "weekday 8
    // 03:00" gives nullopt.
    const int number = words[1].toInt(&ok);
    if (kind == QLatin1String("weekday") && ok && number >= 1 && number <= 7) {
        line.Weekday = static_cast<std::uint16_t>(number);
        return line;
    }
    if (kind == QLatin1String("monthly") && ok && number >= 1 && number <= 31) {
        line.Day = static_cast<std::uint16_t>(number);
        return line;
    }
    return std::nullopt;
}

QString ScheduleText(const TSheldueLine& line) {
    const QString time = clockText(line.Time);
    QString text;
    // Tested from the least restricted line on; a zero field puts no limit on the line. Weekday 7
    // alone at 03:00 gives "weekday 7 03:00", which ParseScheduleText reads back. Other
    // combinations use the long form, such as "day 1 weekday 0 month 3 04:00", which it does not
    // accept.
    if (line.Month == 0 && line.Day == 0 && line.Weekday == 0)
        text = QStringLiteral("daily %1").arg(time);
    else if (line.Month == 0 && line.Day == 0)
        text = QStringLiteral("weekday %1 %2").arg(line.Weekday).arg(time);
    else if (line.Month == 0 && line.Weekday == 0)
        text = QStringLiteral("monthly %1 %2").arg(line.Day).arg(time);
    else
        text = QStringLiteral("day %1 weekday %2 month %3 %4")
                   .arg(line.Day)
                   .arg(line.Weekday)
                   .arg(line.Month)
                   .arg(time);
    // The suffix is for display: ParseScheduleText refuses a line that carries it.
    return line.Enabled ? text : text + QStringLiteral(" (disabled)");
}

std::unique_ptr<TTask> TaskFromArguments(const QStringList& arguments) {
    const ParsedArguments parsed = split(arguments);
    if (parsed.Name.isNull())
        refuse(QStringLiteral("NAME"), QStringLiteral("the task needs a name"));
    auto task = std::make_unique<TTask>(checkedName(parsed.Name));
    // Loaded before the options are read, so that a typed option replaces the template's value and
    // an absent one can leave it in place.
    LoadTemplateDefaults(*task, SettingsFile());
    if (task->TemporaryPath.isEmpty())
        task->TemporaryPath = TempFolder();
    // Settled before the target folder, whose proposed path is made from this title.
    task->ArcName =
        single(parsed.Options, QStringLiteral("--title")).value_or(DefaultTitle(task->TaskName));
    if (const auto problem = TaskTitleProblem(task->ArcName))
        refuse(QStringLiteral("--title"), *problem);

    const QStringList include = several(parsed.Options, QStringLiteral("--include"));
    if (include.isEmpty())
        refuse(QStringLiteral("--include"),
               QStringLiteral("a task needs at least one folder or file to back up"));
    for (const QString& entry : include)
        task->Include << checkedInclude(entry);
    // Exclude and CopyTo are assigned even when their options are absent, so the lists of the new
    // task come from the command line alone.
    task->Exclude = TIniStringList(several(parsed.Options, QStringLiteral("--exclude")));
    task->CopyTo =
        TIniStringList(sendToEntries(several(parsed.Options, QStringLiteral("--send-to"))));
    // Must run before the clash check below, which needs the final date format because it is part
    // of the archive names.
    applyMode(*task, parsed.Options);
    const auto target = single(parsed.Options, QStringLiteral("--target"));
    task->TargetPath = targetFolder(target, task->ArcName);
    // Needs the title, date format, target and send-to entries in their final form. Without
    // --target the folder was derived from the title, so the message points at NAME.
    if (const auto clash = ArchiveNameClash(QString(), task->ArcName, task->DTFormat,
                                            task->TargetPath, task->CopyTo))
        refuse(target ? QStringLiteral("--target") : QStringLiteral("NAME"), *clash);
    applySchedule(*task, several(parsed.Options, QStringLiteral("--schedule")));
    if (const auto level = single(parsed.Options, QStringLiteral("--level")))
        task->CompressionLevel = static_cast<int>(checkedNumber(
            QStringLiteral("--level"), *level, 9, QStringLiteral("a level from 0 to 9")));
    if (const auto size = single(parsed.Options, QStringLiteral("--max-size")))
        task->MaxSize = static_cast<std::uint32_t>(
            checkedNumber(QStringLiteral("--max-size"), *size, UINT32_MAX,
                          QStringLiteral("a size in megabytes")));
    // An unreadable file and an empty first line get separate messages; without the second check
    // the task would be created with no password.
    if (const auto file = single(parsed.Options, QStringLiteral("--password-file"))) {
        const auto password = ReadPasswordFile(*file);
        if (!password)
            refuse(QStringLiteral("--password-file"),
                   QStringLiteral("cannot read '%1'").arg(*file));
        if (password->empty())
            refuse(QStringLiteral("--password-file"),
                   QStringLiteral("the first line of '%1' is empty: a password cannot be empty")
                       .arg(*file));
        task->Password = QString::fromStdString(*password);
    }
    if (flag(parsed.Options, QStringLiteral("--aes"))) {
        // Has to follow the password file, since it looks at the password already in the task.
        if (task->Password.isEmpty())
            refuse(QStringLiteral("--aes"), QStringLiteral("needs a password (--password-file)"));
        task->Encryption = kEncryptionAes256;
    }
    // An absent flag sets Verify to false, whatever the template says.
    task->Verify = flag(parsed.Options, QStringLiteral("--verify"));
    applyKeepRules(*task, parsed.Options);
    // The program unchecks the warning whenever its text is empty, as it is here.
    task->IsWarning = false;
    // Last, so that a task refused for anything else leaves no folder behind; a key that
    // cannot be used throws ProtectedValueError before the folder is made.
    ProtectValue(task->Password);
    if (const auto problem = PrepareBackupFolder(task->TargetPath))
        refuse(target ? QStringLiteral("--target") : QStringLiteral("NAME"),
               QStringLiteral("The destination folder doesn't exist! (%1)").arg(*problem));
    // Nothing has been written to the task file yet; the caller saves it.
    return task;
}

} // namespace vst::cli
