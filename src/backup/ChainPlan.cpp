#include "ChainPlan.h"

#include "ArchiveVerify.h"
#include "ChainLinks.h"
#include "FileCountSize.h"
#include "FolderScan.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vst {
namespace {

// A chain member, read once: its catalog, or why it cannot serve.
class Members {
public:
    Members(const QString& folder, const std::string& password)
        : folder_(folder), password_(password) {}

    // The catalog of the named member; nullptr after filling plan with the cause.
    const Catalog* Read(const std::string& name, ChainPlan& plan) {
        if (const auto known = read_.find(name); known != read_.end())
            return &known->second;
        const QString path = folder_.absoluteFilePath(QString::fromStdString(name));
        noCatalog_ = false;
        if (!QFileInfo(path).isFile())
            return fail(plan, ChainPlan::Cause::MemberMissing, path, {});
        try {
            std::optional<Catalog> catalog = ReadCatalog(path, password_);
            if (catalog)
                return &read_.emplace(name, std::move(*catalog)).first->second;
            noCatalog_ = true;
            return fail(plan, ChainPlan::Cause::MemberDamaged, path,
                        QStringLiteral("it holds no catalog"));
        } catch (const CatalogError& error) {
            return fail(plan, ChainPlan::Cause::MemberDamaged, path,
                        QString::fromStdString(error.what()));
        }
    }

    // Whether the last member that failed to read was an archive without a catalog.
    bool NoCatalog() const { return noCatalog_; }

private:
    static const Catalog* fail(ChainPlan& plan, ChainPlan::Cause cause, const QString& archive,
                               const QString& problem) {
        plan.FullCause = cause;
        plan.Archive = archive;
        plan.Problem = problem;
        return nullptr;
    }

    QDir folder_;
    std::string password_;
    std::map<std::string, Catalog> read_;
    bool noCatalog_ = false;
};

// The chain's full backup, reached from the newest member through the archives each builds
// on, and every member whose bytes the newest needs; nullopt after filling plan's cause.
std::optional<std::string> fullOfChain(Members& members, const std::string& newest,
                                       ChainPlan& plan) {
    const Catalog* first = members.Read(newest, plan);
    if (!first)
        return std::nullopt;
    for (const std::string& holder : first->Holders())
        if (!members.Read(holder, plan))
            return std::nullopt;
    std::string name = newest;
    for (const Catalog* at = first; at->Kind != BackupKind::Full;) {
        name = at->Base;
        at = members.Read(name, plan);
        if (!at)
            return std::nullopt;
    }
    return name;
}

std::size_t chainLength(const QString& folder, const std::vector<FolderEntry>& own,
                        const std::string& fullName) {
    const QString full = QString::fromStdString(fullName);
    for (const auto& unit : ChainUnits(own, ReadChainLinks(folder, own)))
        if (std::any_of(unit.begin(), unit.end(),
                        [&full](const FolderEntry& entry) { return entry.Name == full; }))
            return unit.size();
    return 0;
}

// The first member the new archive needs that does not test clean, named in plan.
bool membersTestClean(const QString& folder, const std::string& password, ChainPlan& plan) {
    std::vector<std::string> needed = plan.Base->Holders();
    needed.push_back(plan.BaseName);
    for (const std::string& name : needed) {
        const QString path = QDir(folder).absoluteFilePath(QString::fromStdString(name));
        if (const auto failure = VerifyArchive(path, password)) {
            plan.FullCause = ChainPlan::Cause::MemberDamaged;
            plan.Archive = path;
            plan.Problem = failure->Entry.isEmpty()
                               ? failure->Reason
                               : QStringLiteral("%1: %2").arg(failure->Entry, failure->Reason);
            return false;
        }
    }
    return true;
}

} // namespace

ChainPlan PlanChain(const QString& folder, const QString& ownMask, const std::string& password,
                    const ChainSettings& settings, std::int64_t now) {
    ChainPlan plan;
    const std::vector<FolderEntry> own = ScanFolder(folder, ownMask, false);
    if (settings.Mode == BackupKind::Full || own.empty())
        return plan;
    const FolderEntry& newest = *std::max_element(own.begin(), own.end(), CompareFileTime);
    const std::string newestName = newest.Name.toStdString();
    Members members(folder, password);
    // An archive without a catalog (written before the task's Mode asked for one) is no
    // base: the run starts the first chain without a word.
    if (!members.Read(newestName, plan) && members.NoCatalog())
        return ChainPlan{};
    const std::optional<std::string> fullName = fullOfChain(members, newestName, plan);
    if (!fullName)
        return plan;
    const Catalog& full = *members.Read(*fullName, plan);
    if (settings.FullEvery > 0 &&
        now - full.RunTime >= std::int64_t{settings.FullEvery} * 24 * 3600) {
        plan.FullCause = ChainPlan::Cause::FullTooOld;
        plan.Archive = QDir(folder).absoluteFilePath(QString::fromStdString(*fullName));
        return plan;
    }
    if (chainLength(folder, own, *fullName) + 1 > std::size_t(std::max(settings.ChainMax, 1))) {
        plan.FullCause = ChainPlan::Cause::ChainFull;
        return plan;
    }
    plan.Kind = settings.Mode;
    plan.BaseName = settings.Mode == BackupKind::Differential ? *fullName : newestName;
    plan.Base = *members.Read(plan.BaseName, plan);
    if (settings.TestMembers && !membersTestClean(folder, password, plan))
        return ChainPlan{BackupKind::Full, std::nullopt, {},
                         plan.FullCause,   plan.Archive, plan.Problem};
    return plan;
}

} // namespace vst
