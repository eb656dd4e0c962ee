/*
 * Reads decoded libmpv values by kind: a reader asks the variant for the alternative it wants and
 * answers nothing when another is held. The mpvEntry readers put a key lookup in front, so a
 * missing key and a value of the wrong kind look the same to the caller.
 */
#include "MpvValue.h"

std::optional<bool> MpvNode::flag() const
{
    if (auto* v = std::get_if<bool>(&value)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<std::int64_t> MpvNode::integer() const
{
    if (auto* v = std::get_if<std::int64_t>(&value)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<double> MpvNode::number() const
{
    if (auto* v = std::get_if<double>(&value)) {
        return *v;
    }
    // Integer 5 reads as 5.0 here, while MpvValue::asDouble does no such widening. Beyond 2^53 the
    // conversion may round.
    if (auto* v = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*v);
    }
    return std::nullopt;
}

namespace mpvEntry {

namespace {
// The pointer leads into the map, so it holds only as long as the entry does.
const MpvNode* find(const MpvNodeMap& entry, const char* key)
{
    auto it = entry.find(QString::fromLatin1(key));
    return it == entry.end() ? nullptr : &it->second;
}
} // namespace

std::optional<QString> text(const MpvNodeMap& entry, const char* key)
{
    if (auto* node = find(entry, key); node && node->text()) {
        return *node->text();
    }
    return std::nullopt;
}

std::optional<std::int64_t> integer(const MpvNodeMap& entry, const char* key)
{
    auto* node = find(entry, key);
    return node ? node->integer() : std::nullopt;
}

std::optional<bool> flag(const MpvNodeMap& entry, const char* key)
{
    auto* node = find(entry, key);
    return node ? node->flag() : std::nullopt;
}

std::optional<double> number(const MpvNodeMap& entry, const char* key)
{
    auto* node = find(entry, key);
    return node ? node->number() : std::nullopt;
}

} // namespace mpvEntry

std::optional<bool> MpvValue::asFlag() const
{
    if (auto* v = std::get_if<Flag>(&m_storage)) {
        return v->value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> MpvValue::asInt() const
{
    if (auto* v = std::get_if<std::int64_t>(&m_storage)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<double> MpvValue::asDouble() const
{
    if (auto* v = std::get_if<double>(&m_storage)) {
        return *v;
    }
    return std::nullopt;
}

// The pointers belong to this value's node: they dangle once it is destroyed or assigned anew, so
// don't keep them or call this on a temporary.
std::vector<const MpvNodeMap*> MpvValue::list() const
{
    std::vector<const MpvNodeMap*> maps;
    auto* node = asNode();
    auto* items = node ? node->list() : nullptr;
    if (!items) {
        return maps;
    }
    maps.reserve(items->size());
    for (const MpvNode& item : *items) {
        // Items that are not maps are skipped, so positions can shift: a text followed by a map
        // gives that map at index 0.
        if (auto* map = item.map()) {
            maps.push_back(map);
        }
    }
    return maps;
}
