// How long a run's scan takes to decide that 100,000 unchanged files need no packing: the
// engine's walk of the include folder with the change test of an incremental run, warm,
// against the catalog of the previous run. Usage: bench_decide_changes WORK_DIR

#include "ChangeScan.h"
#include "ZipArchiver.h"
#include "ZipPaths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vst::Catalog;

// Together they make the 100,000 files of the goal. A tree already marked as complete is not
// rebuilt when these change.
constexpr int folders = 1000;
constexpr int filesPerFolder = 100;

// Builds the tree once and reuses it in later runs of the same work folder. The marker file is
// written last, so a tree whose making was cut short has none and is made again from nothing. The
// files run from d0/f0.txt to d999/f99.txt.
void makeTree(const fs::path& tree) {
    const fs::path done = tree / ".complete";
    if (fs::exists(done))
        return;
    fs::remove_all(tree);
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = tree / ("d" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < filesPerFolder; ++i)
            std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << "file " << f << '/' << i;
    }
    std::ofstream{done};
}

// Walks the tree as a run does, handing each path to decide; nothing is packed.
void walk(const fs::path& tree, const fs::path& archive,
          const std::function<bool(const std::string& path, const std::string& stored)>& decide) {
    vst::TZipArchiver archiver;
    archiver.FileName = archive.string();
    archiver.BaseDir = tree.string();
    archiver.FileMasks = {"*.*"};
    archiver.Options.Recurse = true;
    archiver.Options.StorePath = vst::spFullPathWithDrive;
    // The engine asks this for each path it is about to process. The answer of decide goes back
    // through confirm, so a decide that returns false keeps the path out of the archive.
    archiver.OnConfirmProcessFile = [&](vst::TZipBaseArchiver&, const std::string& path,
                                        vst::TZipProcessOperation, bool& confirm) {
        // A path that ends in a slash is passed on as a folder. The test for an empty path comes
        // first because back() needs at least one character.
        confirm = decide(path, vst::StoredNameOf(path, "/", vst::spFullPathWithDrive,
                                                 !path.empty() && path.back() == '/'));
    };
    archiver.Open(vst::ZipOpenMode::Create);
    archiver.AddMatching();
    archiver.Close();
    // Each walk starts without an archive from the one before. Removing a file that does not exist
    // is no error here.
    fs::remove(archive);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR\n", argv[0]);
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    const fs::path tree = work / "tree";
    const fs::path archive = work / "scan.zip";
    makeTree(tree);

    // The previous run's catalog: every path as it is now, in that archive.
    Catalog base{vst::BackupKind::Full, 0, {}, {}};
    // Fills base through the same walk and the same stored names as the timed rounds, so the two
    // catalogs can be compared. Paths that DescribeFile refuses are left out. As this walk comes
    // before the clock starts, the first timed round already finds the tree in the system's
    // caches.
    walk(tree, archive, [&base](const std::string& path, const std::string& stored) {
        vst::CatalogFile file;
        if (vst::DescribeFile(path, stored, file))
            base.Files.push_back(file);
        return false;
    });

    std::vector<double> seconds;
    std::size_t changed = 0;
    for (int round = 0; round < 5; ++round) {
        // The time covers making the scan, the walk and Finish, so the cost of completing the new
        // catalog counts as well.
        const auto start = std::chrono::steady_clock::now();
        vst::ChangeScan scan(Catalog{vst::BackupKind::Incremental, 0, "previous.zip", {}}, base);
        // Starts from zero in each round, so the number printed at the end is that of the last
        // round and not a sum of five.
        changed = 0;
        walk(tree, archive, [&](const std::string& path, const std::string& stored) {
            const bool pack = scan.Take(path, stored);
            changed += pack ? 1 : 0;
            return pack;
        });
        const Catalog catalog = scan.Finish({});
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Checks that the scan accounted for as many paths as the previous catalog. A difference
        // is reported on stderr, but the run goes on and still prints its times.
        if (catalog.Files.size() != base.Files.size())
            std::fprintf(stderr, "the catalog lists %zu paths, not %zu\n", catalog.Files.size(),
                         base.Files.size());
    }
    // Once sorted, the first value is the best, and index 5 / 2 = 2 is the median of the five.
    std::sort(seconds.begin(), seconds.end());
    // The walk alone, for the share of the change test.
    const auto walkStart = std::chrono::steady_clock::now();
    // Runs after the rounds, so it is as warm as they were. It is measured once, without a best or
    // a median.
    walk(tree, archive, [](const std::string&, const std::string&) { return false; });
    const double walkOnly =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count();
    double load[3] = {};
    std::FILE* loadavg = std::fopen("/proc/loadavg", "r");
    if (loadavg) {
        // Fewer than three numbers read sets all three back to zero, so a half-read line is not
        // printed as a load.
        if (std::fscanf(loadavg, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(loadavg);
    }
    std::printf("%zu paths (%d files), %zu found changed\n", base.Files.size(),
                folders * filesPerFolder, changed);
    std::printf("deciding, warm: best %.3f s, median %.3f s of 5 rounds (goal < 1 s)\n",
                seconds.front(), seconds[seconds.size() / 2]);
    std::printf("the engine's walk alone: %.3f s\n", walkOnly);
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
