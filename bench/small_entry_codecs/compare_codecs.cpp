// Compresses every file of a tree that the engine compresses whole (no larger than one
// chunk of its level) with zlib at each level and with libdeflate at that level and the
// next, and prints total sizes, CPU times (of this process, so other load does not count)
// and how many files came out larger with libdeflate: the table the engine's choice of
// libdeflate level for whole entries comes from.
#include "ZipDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> smallFiles(const fs::path& root, std::size_t limit) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.file_size() > limit || entry.file_size() == 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Raw deflate with the engine's zlib settings (window 15, memory level 8, default strategy).
std::size_t zlibSize(z_stream& stream, const std::string& data, std::vector<unsigned char>& out) {
    deflateReset(&stream);
    out.resize(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib did not finish");
    return out.size() - stream.avail_out;
}

std::size_t libdeflateSize(libdeflate_compressor* compressor, const std::string& data,
                           std::vector<unsigned char>& out) {
    out.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
    return libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(),
                                       out.size());
}

double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compare_codecs TREE\n");
        return 2;
    }
    std::printf("%-5s %-10s %7s %14s %14s %8s %9s %11s %12s\n", "zlib", "libdeflate", "files",
                "zlib bytes", "libdeflate", "size", "zlib cpu", "libdefl cpu", "larger with");
    for (int level = 1; level <= 9; ++level) {
        const std::vector<std::string> files = smallFiles(argv[1], vst::ChunkSizeForMode(level));
        z_stream stream{};
        deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::vector<unsigned char> out;
        std::vector<std::size_t> zlibSizes;
        std::size_t zlibTotal = 0;
        const double start = cpuSeconds();
        for (const std::string& data : files) {
            zlibSizes.push_back(zlibSize(stream, data, out));
            zlibTotal += zlibSizes.back();
        }
        const double zlibCpu = cpuSeconds() - start;
        deflateEnd(&stream);
        for (const int theirs : {level, level + 1}) {
            libdeflate_compressor* compressor = libdeflate_alloc_compressor(theirs);
            std::size_t libdeflateTotal = 0, larger = 0;
            const double middle = cpuSeconds();
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::size_t size = libdeflateSize(compressor, files[i], out);
                libdeflateTotal += size;
                larger += size > zlibSizes[i] ? 1 : 0;
            }
            const double end = cpuSeconds();
            std::printf("%-5d %-10d %7zu %14zu %14zu %8.4f %9.2f %11.2f %12zu\n", level, theirs,
                        files.size(), zlibTotal, libdeflateTotal,
                        double(libdeflateTotal) / double(zlibTotal), zlibCpu, end - middle, larger);
            libdeflate_free_compressor(compressor);
        }
    }
    return 0;
}
