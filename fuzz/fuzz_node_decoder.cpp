#include "MpvDecode.h"
#include "MpvRecords.h"

#include <cstdlib>

namespace {

// What a decoded container may hold: never more than the record declared.
void checkWithin(const mpv_node& raw, const MpvNode& tree)
{
    const mpv_node_list* list =
        raw.format == MPV_FORMAT_NODE_ARRAY || raw.format == MPV_FORMAT_NODE_MAP ? raw.u.list
                                                                                 : nullptr;
    const auto declared = static_cast<std::size_t>(list && list->num > 0 ? list->num : 0);
    if (auto* items = tree.list(); items && items->size() > declared) {
        std::abort();
    }
    if (auto* entries = tree.map(); entries && entries->size() > declared) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    MpvRecords records(input);
    const mpv_node raw = records.node();

    const std::optional<MpvNode> tree = mpvDecode::nodeValue(raw);
    if (tree) {
        checkWithin(raw, *tree);
        // The same tree as a property value, read as the model reads tracks and chapters.
        const MpvValue value = MpvValue::node(*tree);
        std::size_t maps = 0;
        if (auto* items = tree->list()) {
            for (const MpvNode& item : *items) {
                maps += item.map() ? 1 : 0;
            }
        }
        if (value.list().size() != maps) {
            std::abort();
        }
        for (const MpvNodeMap* entry : value.list()) {
            (void)mpvEntry::text(*entry, "title");
            (void)mpvEntry::number(*entry, "time");
        }
    }

    // A property change carrying the tree decodes to a node exactly when the tree exists.
    const MpvValue change = mpvDecode::propertyValue(MPV_FORMAT_NODE, &raw);
    if ((change.asNode() != nullptr) != tree.has_value()) {
        std::abort();
    }
    return 0;
}
