#include "ZipOverlap.h"

#include <algorithm>
#include <vector>

namespace vst {

void MarkOverlappingEntries(TZipDirManager& dir) {
    TZipDirArray& items = dir.Items;
    // Offsets beside the positions: sorting through the entries themselves would jump
    // across all of their memory.
    std::vector<std::pair<std::uint64_t, std::size_t>> byOffset;
    byOffset.reserve(items.Count());
    for (std::size_t i = 0; i < items.Count(); ++i)
        // Entries in other parts of a split archive are refused as such, not measured here.
        if (!items[i].IsFolder() && items[i].PackedSize() > 0 &&
            items[i].StartPart() == dir.LastPart())
            byOffset.emplace_back(items[i].HeaderOffset(), i);
    std::sort(byOffset.begin(), byOffset.end());
    std::vector<std::size_t> withData;
    withData.reserve(byOffset.size());
    for (const auto& [offset, i] : byOffset)
        withData.push_back(i);
    // The least end of an entry: its header without name or extra field, then its data.
    const auto end = [&](std::size_t i) {
        return items[i].HeaderOffset() + kLocalHeaderSize + items[i].PackedSize();
    };
    std::size_t furthest = 0; // of the entries before, the one that reaches furthest
    for (std::size_t k = 0; k < withData.size(); ++k) {
        const std::size_t i = withData[k];
        if (k > 0 && items[i].HeaderOffset() < end(furthest)) {
            items[i].Overlaps = true;
            items[furthest].Overlaps = true;
        }
        if (k == 0 || end(i) > end(furthest))
            furthest = i;
        if (end(i) > dir.DirectoryStart)
            items[i].Overlaps = true;
    }
}

} // namespace vst
