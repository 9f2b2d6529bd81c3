// Incremental and differential runs on the real worker: what each archive holds, what its
// catalog lists, when a run starts a new full backup, and a trim that keeps chains whole.

#include "PathText.h"
#include "RunFixture.h"

#include "Catalog.h"
#include "ChainLinks.h"
#include "RunMessages.h"
#include "ZipInspect.h"
#include "ZipTools.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

using test::nativePath;

// Bytes no compressor shrinks, so that archive sizes follow file sizes.
std::string noise(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on each test run, so archive sizes, and with them what a
    // size limit trims, do not vary.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Compares three views of one run: the tree on disk, the catalog inside the archive and the ZIP
// entries. Disk and catalog names use the stored form of the path, so they can be compared as
// sets; relative() shortens them for expectations written by hand.
class RunChain : public test::BackupRun {
protected:
    void SetUp() override {
        // The base sets DTFormat to 3, one name a day, so the values below must come after it or
        // they would be overwritten.
        BackupRun::SetUp();
        task.DTFormat = 9; // one name per run
        task.Mode = int(BackupKind::Incremental);
    }

    // The stored name of a path below the source folder ("" is the folder itself).
    std::string stored(const std::string& relative) const {
        // The leading slash is dropped and one is put behind the folder: with the source at
        // /tmp/h/src, "a.txt" becomes "tmp/h/src/a.txt" and "" becomes "tmp/h/src/". relative()
        // relies on that last form as its prefix.
        return nativePath(source).substr(1) + "/" + relative;
    }

    // Runs the task an hour after the previous run and returns the new archive.
    QString runNext(const char* expectedResult = "Success") {
        // Without a step of the clock the next archive could get the name of the previous one, and
        // a run whose name is taken is refused.
        clock.advanceSeconds(3600);
        // Taken before the run, because the new archive is found by name and not by count: the
        // same run may also trim old archives.
        const QStringList before = QDir(target).entryList({QStringLiteral("*.zip")});
        EXPECT_EQ(run(), QLatin1String(expectedResult));
        for (const QString& name : QDir(target).entryList({QStringLiteral("*.zip")}))
            if (!before.contains(name))
                return QDir(target).absoluteFilePath(name);
        // Reached when no name is new. The failure does not stop the test, so the caller goes on
        // with an empty path.
        ADD_FAILURE() << "the run wrote no archive";
        return {};
    }

    // What a catalog of the source must list now: every file and folder below it that the
    // task takes (not the *.tmp files), folders with a trailing "/".
    Names treeOnDisk() const {
        Names tree;
        // Hidden takes in dot files and System takes in links whose target is gone. Links to
        // folders are not followed, and the source folder itself is not part of the walk.
        QDirIterator walk(source,
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo info = walk.nextFileInfo();
            // Mirrors the task's Exclude of *.tmp, which drops sub/b.tmp; change both together.
            if (info.fileName().endsWith(QLatin1String(".tmp")))
                continue;
            const std::string relative = nativePath(QDir(source).relativeFilePath(info.filePath()));
            // isDir() follows links, so without the isSymLink() test a link to a folder would get
            // the trailing "/" of a real one.
            tree.insert(stored(relative) + (info.isDir() && !info.isSymLink() ? "/" : ""));
        }
        return tree;
    }

    Names relative(const Names& storedNames) const {
        Names out;
        const std::string prefix = stored("");
        // The prefix ends with "/", so a sibling such as "src2" does not match. Names outside the
        // source, such as the catalog entry, pass through unchanged.
        for (const std::string& name : storedNames)
            out.insert(name.starts_with(prefix) ? name.substr(prefix.size()) : name);
        return out;
    }

    static Names entries(const QString& archive) {
        Names names;
        for (const auto& row : test::pythonZipList(nativePath(archive)))
            names.insert(row.name);
        return names;
    }

    Catalog catalogOf(const QString& archive) const {
        // An archive without a catalog gives no value, while a wrong password throws CatalogError.
        // The check is an EXPECT because ASSERT cannot be used in a function that returns a value;
        // an empty Catalog lets the caller go on.
        const auto catalog = ReadCatalog(archive, task.Password.toStdString());
        EXPECT_TRUE(catalog.has_value()) << archive.toStdString();
        return catalog.value_or(Catalog{});
    }

    static Names catalogPaths(const Catalog& catalog) {
        Names paths;
        for (const CatalogFile& file : catalog.Files)
            paths.insert(file.Path);
        return paths;
    }

    // Every archive of the folder has every member its catalog names.
    void expectChainsWhole(const char* when) const {
        const QDir dir(target);
        for (const QString& name : dir.entryList({QStringLiteral("*.zip")})) {
            const Catalog catalog = catalogOf(dir.absoluteFilePath(name));
            std::vector<std::string> needed = catalog.Holders();
            // The base is added by itself, since none of the files still listed need be held by
            // it. A full backup has an empty Base, which must not be looked up as a file name.
            if (!catalog.Base.empty())
                needed.push_back(catalog.Base);
            for (const std::string& member : needed)
                EXPECT_TRUE(dir.exists(QString::fromStdString(member)))
                    << when << ": " << name.toStdString() << " lacks " << member;
        }
    }

    void expectEveryToolReads(const QString& archive) const {
        // An empty password stands for an archive without encryption, so one helper serves both
        // kinds of chain.
        const std::string password = task.Password.toStdString();
        EXPECT_EQ(test::unzipTest(nativePath(archive), password).exitCode, 0)
            << archive.toStdString();
        EXPECT_EQ(test::sevenZipTest(nativePath(archive), password).exitCode, 0)
            << archive.toStdString();
        EXPECT_EQ(test::pythonZipTest(nativePath(archive), password).exitCode, 0)
            << archive.toStdString();
    }

    bool logged(const QString& line) const {
        // The whole text must match, indentation included. Use a prefix comparison where a message
        // ends in a variable reason.
        const auto lines = test::logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&line](const test::LogLine& l) { return l.text == line; });
    }

    void write(const char* relative, const std::string& content) const {
        home.dir().write(fs::path("src") / relative, content);
    }
    std::string path(const char* relative) const { return nativePath(source) + "/" + relative; }
};

void setTime(const std::string& path, std::int64_t seconds) {
    // Access and modification time get the same value, and a link is stamped itself rather than
    // its target. A failed ASSERT leaves only this function, not the calling test.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Damages the data of the archive's first entry, which its directory does not show.
void flipFirstDataByte(const QString& archive) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The fixed part of a ZIP local header is 30 bytes; the name and the extra field follow, then
    // the data.
    const QByteArray header = file.read(30);
    ASSERT_EQ(header.left(4), QByteArray("PK\x03\x04", 4));
    const auto field = [&header](int at) {
        // Little-endian, low byte first: 0x2C 0x01 gives 44 + 256 = 300. Without quint8 a byte
        // from 0x80 up could turn negative where char is signed.
        return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8;
    };
    // The name length is at 26 and the extra length at 28: a name of 5 bytes and no extra field
    // put the data at 35.
    const qint64 data = 30 + field(26) + field(28);
    file.seek(data);
    const char byte = char(~file.read(1).at(0));
    // Reading moved the position on by one, so without this second seek the inverted byte would
    // land on the next one. The file keeps its length.
    file.seek(data);
    file.write(&byte, 1);
}

TEST_F(RunChain, EachIncrementalHoldsWhatChangedAndListsTheWholeTree) {
    write("keep.txt", "kept as it is, then renamed");
    write("old.txt", "deleted in run 2");
    write("dir/x.txt", "in a folder that becomes a file");
    fs::create_symlink("a.txt", path("link"));
    // Sets a known time that the fourth step can go back behind.
    setTime(path("sub/c.txt"), 1700000000);

    struct Step {
        const char* what;
        std::function<void()> change;
        BackupKind kind;
        Names packed; // relative to the source; "" is the catalog
    };
    // The steps build on each other: each change works on the tree the earlier ones left, so
    // reordering them changes what later runs must pack.
    const std::vector<Step> steps = {
        {"first run",
         [] {},
         BackupKind::Full,
         // The full backup holds the whole tree.
         {"a.txt", "keep.txt", "old.txt", "link", "dir/", "dir/x.txt", "sub/", "sub/c.txt"}},
        {"added, changed, deleted, renamed",
         [&] {
             write("new.txt", "new");
             write("a.txt", "alpha, longer now");
             QFile::remove(QString::fromStdString(path("old.txt")));
             // A rename leaves content and time alone, yet the file is expected in the archive
             // under its new name, because the catalog goes by path.
             QFile::rename(QString::fromStdString(path("keep.txt")),
                           QString::fromStdString(path("kept.txt")));
         },
         BackupKind::Incremental,
         {"new.txt", "a.txt", "kept.txt"}},
        {"folder replaced by a file, link changed",
         [&] {
             fs::remove_all(path("dir"));
             write("dir", "now a file");
             fs::remove(path("link"));
             // The link itself is what gets packed. When the next step changes sub/c.txt, the link
             // that points to it is not expected again.
             fs::create_symlink("sub/c.txt", path("link"));
         },
         BackupKind::Incremental,
         {"dir", "link"}},
        {"time going backwards, same size",
         [&] {
             // "GAMMA" has the 5 bytes of "gamma", so the size says nothing, and a check for newer
             // times only would miss the file. The time is set after the write, which would
             // otherwise stamp the present.
             write("sub/c.txt", "GAMMA");
             setTime(path("sub/c.txt"), 1600000000);
         },
         BackupKind::Incremental,
         {"sub/c.txt"}},
        {"mode changed only",
         [&] { ::chmod(path("new.txt").c_str(), 0600); },
         BackupKind::Incremental,
         {"new.txt"}},
    };
    // The folders whose contents changed change too; they are compared apart.
    const auto files = [](const Names& names) {
        Names out;
        std::copy_if(names.begin(), names.end(), std::inserter(out, out.end()),
                     [](const std::string& name) { return !name.ends_with('/'); });
        return out;
    };
    // Empty for the first run, which matches the empty Base of a full backup. It then moves on
    // with every archive, so each incremental must build on the run directly before it.
    std::string previous;
    for (const Step& step : steps) {
        step.change();
        const QString archive = runNext();
        const Catalog catalog = catalogOf(archive);
        EXPECT_EQ(catalog.Kind, step.kind) << step.what;
        EXPECT_EQ(catalog.Base, previous) << step.what;
        EXPECT_EQ(catalogPaths(catalog), treeOnDisk()) << step.what;
        Names packed = relative(entries(archive));
        // erase() returns how many names it removed, so this checks that the catalog is packed and
        // also takes it out of the comparison below.
        EXPECT_TRUE(packed.erase(kCatalogEntry)) << step.what;
        EXPECT_EQ(step.kind == BackupKind::Full ? packed : files(packed), step.packed) << step.what;
        // Each listed file is in this archive or names the member that holds it.
        const Names here = entries(archive);
        // Checked both ways: an empty Holder means the entry is in this archive, and a file that
        // is not here must name a holder.
        for (const CatalogFile& file : catalog.Files)
            EXPECT_EQ(file.Holder.empty(), here.contains(file.Path)) << step.what << file.Path;
        expectEveryToolReads(archive);
        previous = QFileInfo(archive).fileName().toStdString();
    }
    expectChainsWhole("after five runs");
}

TEST_F(RunChain, DifferentialHoldsEverythingSinceTheFull) {
    // Both later runs must name the full as their base, so the second packs one.txt again although
    // the first already holds it.
    task.Mode = int(BackupKind::Differential);
    const QString full = runNext();
    write("one.txt", "1");
    const QString first = runNext();
    write("two.txt", "2");
    const QString second = runNext();
    const Catalog catalog = catalogOf(second);
    EXPECT_EQ(catalog.Kind, BackupKind::Differential);
    EXPECT_EQ(catalog.Base, QFileInfo(full).fileName().toStdString());
    Names packed = relative(entries(second));
    // Adding a file changes its folder too, so folder entries are dropped before the comparison.
    std::erase_if(packed, [](const std::string& name) { return name.ends_with('/'); });
    EXPECT_EQ(packed, (Names{"one.txt", "two.txt", kCatalogEntry}));
    EXPECT_EQ(catalogOf(first).Base, catalog.Base);
    expectEveryToolReads(second);
}

TEST_F(RunChain, ANewFullWhenTheChainCannotGoOn) {
    struct Case {
        const char* what;
        std::function<void(const QStringList& chain)> before;
        std::function<QString(const QStringList& chain)> logLine;
    };
    const std::vector<Case> cases = {
        {"full backup older than FullEvery",
         [this](const QStringList&) {
             // The full is 2 hours old after three runs; with these 24 hours and the hour
             // runNext() adds, the next run starts about 27 hours after it.
             task.FullEvery = 1;
             clock.advanceSeconds(24 * 3600);
         },
         [this](const QStringList& chain) {
             return runlog::ChainFullTooOld(task.TaskName, chain.front(), 1);
         }},
        {"chain at ChainMax", [this](const QStringList&) { task.ChainMax = 3; },
         [this](const QStringList&) { return runlog::ChainAtItsLongest(task.TaskName, 3); }},
        {"middle member missing", [](const QStringList& chain) { QFile::remove(chain[1]); },
         [this](const QStringList& chain) {
             return runlog::ChainMemberMissing(task.TaskName, chain[1]);
         }},
        {"full backup damaged",
         [](const QStringList& chain) {
             QFile file(chain.front());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // A ZIP keeps its directory at the end, so cutting off the second half makes the
             // archive unreadable as a whole.
             file.resize(file.size() / 2);
         },
         [this](const QStringList& chain) {
             return runlog::ChainMemberDamaged(task.TaskName, chain.front(), {});
         }},
        {"a member's data damaged, with Verify",
         [this](const QStringList& chain) {
             // The directory still reads well after the flip, so the damage shows only when the
             // data is read. Verify is switched on after the chain is built and applies to the
             // next run only.
             task.Verify = true;
             flipFirstDataByte(chain.front());
         },
         [this](const QStringList& chain) {
             return runlog::ChainMemberDamaged(task.TaskName, chain.front(), {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left: with no archive the next chain starts with a full,
        // and without the log an earlier message cannot satisfy this case.
        for (const QString& name : QDir(target).entryList({QStringLiteral("*.zip")}))
            QFile::remove(QDir(target).absoluteFilePath(name));
        QFile::remove(LogFile());
        // The cases change these on the shared task, so each one starts again from known values.
        task.Verify = false;
        task.FullEvery = kDefaultFullEvery;
        task.ChainMax = kDefaultChainMax;
        QStringList chain;
        // Makes a full and two incrementals: enough to have a middle member, and exactly the
        // length at which ChainMax = 3 ends the chain.
        for (int i = 0; i < 3; ++i) {
            write("changing.txt", std::to_string(i));
            chain << runNext();
        }
        // Shows that the chain was still growing before the case broke it, so the full that
        // follows comes from that break.
        EXPECT_EQ(catalogOf(chain[2]).Kind, BackupKind::Incremental);
        c.before(chain);
        const QString next = runNext();
        const Catalog catalog = catalogOf(next);
        EXPECT_EQ(catalog.Kind, BackupKind::Full);
        EXPECT_TRUE(catalog.Holders().empty());
        EXPECT_EQ(relative(catalogPaths(catalog)), relative(treeOnDisk()));
        // Up to the reason a damaged member gives.
        const QString line = c.logLine(chain).section(QLatin1Char('('), 0, 0);
        const auto lines = test::logLines();
        // Only the beginning is compared, because the expected line was built with an empty reason
        // and cut at its first "(".
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&line](const test::LogLine& l) {
            return l.text.startsWith(line);
        })) << line.toStdString();
    }
}

TEST_F(RunChain, ArchivesWithoutCatalogAreNoBaseAndModeZeroWritesNone) {
    task.Mode = 0;
    const QString plain = runNext();
    EXPECT_FALSE(entries(plain).contains(kCatalogEntry));
    EXPECT_FALSE(ReadCatalog(plain, {}).has_value());
    // Both readers answer with no value, not an exception, for an archive that has no catalog.
    EXPECT_FALSE(ReadChainBase(plain).has_value());
    task.Mode = int(BackupKind::Incremental);
    const Catalog first = catalogOf(runNext());
    EXPECT_EQ(first.Kind, BackupKind::Full) << "the first run after switching is a full";
    EXPECT_EQ(relative(catalogPaths(first)), relative(treeOnDisk()));
}

TEST_F(RunChain, ARunWhoseNameIsTakenIsRefused) {
    task.DTFormat = 3; // one name a day: only the first run of the day may write
    const QString first = runNext();
    // Read in a lambda so that the file is closed again before the second run. The bytes show that
    // the refused run left the first archive untouched.
    const QByteArray before = [&] {
        QFile file(first);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    clock.advanceSeconds(60);
    write("a.txt", "changed the same day");
    // Calls run() directly, since runNext() would report a failure when no new archive appears.
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_TRUE(logged(runlog::ArchiveNameTaken(task.TaskName, first)));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A file the scan took but the run could not pack is not in the catalog: the next run
// packs it as new rather than pointing at an archive that lacks it.
TEST_F(RunChain, AFileThatFailedIsLeftOutOfTheCatalog) {
    write("sub/victim.txt", "soon gone");
    // When the row reports a.txt, the host deletes the victim, which the scan has already
    // selected. This needs fileProgress, without which the row does not hear of every file.
    host.trigger = QStringLiteral("/a.txt");
    host.victim = source + QStringLiteral("/sub/victim.txt");
    host.fileProgress = true;
    const QString first = runNext("Errors");
    const Names listed = relative(catalogPaths(catalogOf(first)));
    EXPECT_FALSE(listed.contains("sub/victim.txt"));
    EXPECT_TRUE(listed.contains("sub/c.txt"));
    // Left set, the trigger could delete the victim again in the second run.
    host.trigger.clear();
    write("sub/victim.txt", "back again");
    const QString second = runNext();
    EXPECT_TRUE(relative(entries(second)).contains("sub/victim.txt"));
    expectChainsWhole("after the failed file");
}

// The reserve backup before a restore is a run like any other: it builds on the chain.
TEST_F(RunChain, AReserveBackupFollowsTheTasksMode) {
    const QString full = runNext();
    write("a.txt", "changed before a restore");
    // runNext() makes regular runs only, so the clock is moved by hand for the reserve run.
    clock.advanceSeconds(3600);
    EXPECT_EQ(run(false), QStringLiteral("Success"));
    const QStringList names =
        QDir(target).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
    // QDir::Time sorts newest first, so the reserve backup is at the front.
    ASSERT_EQ(names.size(), 2);
    const Catalog reserve = catalogOf(QDir(target).absoluteFilePath(names.front()));
    EXPECT_EQ(reserve.Kind, BackupKind::Incremental);
    EXPECT_EQ(reserve.Base, QFileInfo(full).fileName().toStdString());
}

TEST_F(RunChain, EncryptedChainsKeepTheirCatalogPrivate) {
    // Traditional encryption, which every tool here reads (Info-ZIP and zipfile lack AES).
    task.SetPassword(QStringLiteral("s3cret"));
    runNext();
    write("a.txt", "alpha, encrypted");
    const QString second = runNext();
    // Bit 0 of the flags marks an encrypted entry. The list includes the catalog, so its file
    // names are covered too.
    for (const auto& row : test::pythonZipList(nativePath(second)))
        EXPECT_TRUE(row.flags & 1) << row.name << " is stored without encryption";
    // A wrong password throws instead of giving no value, which keeps it apart from an archive
    // without a catalog.
    EXPECT_THROW(ReadCatalog(second, "wrong"), CatalogError);
    EXPECT_EQ(catalogOf(second).Kind, BackupKind::Incremental);
    // The trim of any task still sees the chain.
    EXPECT_TRUE(ReadChainBase(second).has_value());
    expectEveryToolReads(second);
}

TEST_F(RunChain, TrimOverTenRunsNeverBreaksAChain) {
    // Ten runs make chains of runs 1-3, 4-6 and 7-9, and run 10 starts a fourth.
    task.ChainMax = 3;
    task.MaxSize = 1; // megabyte: two fulls of 0.4 MB and their small increments fit
    // Stays the same over the runs, so only the fulls carry its 409,600 bytes. Two fulls take
    // 819,200 and fit; a third makes 1,228,800 and forces a trim.
    write("big.bin", noise(400 * 1024, 1));
    std::vector<QString> written;
    for (int i = 0; i < 10; ++i) {
        write("small.txt", "run " + std::to_string(i));
        written.push_back(runNext());
        // Checked after every run, because a chain broken halfway could be trimmed away later and
        // go unnoticed at the end.
        expectChainsWhole(("run " + std::to_string(i + 1)).c_str());
        EXPECT_TRUE(QFile::exists(written.back()));
    }
    // Whole chains went, oldest first: full, two incrementals, and so on.
    const auto kept = [&](std::size_t i) { return QFile::exists(written[i]); };
    EXPECT_FALSE(kept(0) || kept(1) || kept(2)) << "the oldest chain went";
    EXPECT_TRUE(kept(9)) << "the newest chain stays";
    // Indexes count from 0, so 3 and 6 are the fulls of the second and third chain. Either outcome
    // passes as long as the three members share it.
    for (std::size_t first : {3u, 6u})
        EXPECT_TRUE(kept(first) == kept(first + 1) && kept(first) == kept(first + 2))
            << "the chain from run " << first + 1 << " went whole or stayed whole";
}

TEST_F(RunChain, TheNewestChainStaysOverTheLimitWithAWarning) {
    task.MaxSize = 1;
    // 1,126,400 bytes that do not shrink put the full over the limit by itself. The increment
    // needs that full, so neither can go and the run can only warn.
    write("big.bin", noise(1100 * 1024, 2));
    const QString full = runNext();
    write("small.txt", "a change");
    const QString increment = runNext();
    EXPECT_TRUE(QFile::exists(full));
    EXPECT_TRUE(QFile::exists(increment));
    EXPECT_TRUE(logged(runlog::NewestChainOverLimit(task.TaskName)));
}

} // namespace
} // namespace vst
