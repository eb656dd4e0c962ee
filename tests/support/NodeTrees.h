#pragma once

#include "MpvValue.h"

#include <initializer_list>
#include <utility>

// Builders for the node trees libmpv reports, so tests can feed synthetic property changes.
namespace testing {

inline MpvNodeMap nodeMap(std::initializer_list<std::pair<const char*, MpvNode>> fields)
{
    MpvNodeMap result;
    for (const auto& [key, value] : fields) {
        result.insert_or_assign(QString::fromLatin1(key), value);
    }
    return result;
}

// A node list of maps, as "track-list", "chapter-list" and "playlist" arrive.
inline MpvValue nodeList(std::initializer_list<MpvNodeMap> entries)
{
    MpvNodeList list;
    for (const auto& entry : entries) {
        list.push_back(MpvNode{entry});
    }
    return MpvValue::node(MpvNode{std::move(list)});
}

} // namespace testing
