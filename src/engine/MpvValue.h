#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

struct MpvNode;
using MpvNodeList = std::vector<MpvNode>;
using MpvNodeMap = std::map<QString, MpvNode>;

// A decoded libmpv node: text, flag, integer, double, list or map. Readers ask for the kind
// they expect; any other kind reads as absent.
struct MpvNode {
    std::variant<QString, bool, std::int64_t, double, MpvNodeList, MpvNodeMap> value;

    const QString* text() const { return std::get_if<QString>(&value); }
    std::optional<bool> flag() const;
    std::optional<std::int64_t> integer() const;
    const MpvNodeList* list() const { return std::get_if<MpvNodeList>(&value); }
    const MpvNodeMap* map() const { return std::get_if<MpvNodeMap>(&value); }
    // A double, or an integer widened to one.
    std::optional<double> number() const;

    bool operator==(const MpvNode&) const = default;
};

// Readers for one entry of a list of maps (a track, chapter or playlist entry).
namespace mpvEntry {
std::optional<QString> text(const MpvNodeMap& entry, const char* key);
std::optional<std::int64_t> integer(const MpvNodeMap& entry, const char* key);
std::optional<bool> flag(const MpvNodeMap& entry, const char* key);
std::optional<double> number(const MpvNodeMap& entry, const char* key);
} // namespace mpvEntry

// The decoded value of one property change.
class MpvValue {
public:
    using None = std::monostate;
    struct Flag {
        bool value;
        bool operator==(const Flag&) const = default;
    };
    using Storage = std::variant<None, Flag, std::int64_t, double, QString, MpvNode>;

    MpvValue() = default;
    static MpvValue none() { return {}; }
    static MpvValue flag(bool v) { return MpvValue(Flag{v}); }
    static MpvValue integer(std::int64_t v) { return MpvValue(v); }
    static MpvValue number(double v) { return MpvValue(v); }
    static MpvValue string(QString v) { return MpvValue(std::move(v)); }
    static MpvValue node(MpvNode v) { return MpvValue(std::move(v)); }

    bool isNone() const { return std::holds_alternative<None>(m_storage); }
    std::optional<bool> asFlag() const;
    std::optional<std::int64_t> asInt() const;
    std::optional<double> asDouble() const;
    const QString* asString() const { return std::get_if<QString>(&m_storage); }
    const MpvNode* asNode() const { return std::get_if<MpvNode>(&m_storage); }

    // The maps of a node list, in order; anything else gives an empty list.
    std::vector<const MpvNodeMap*> list() const;

    const Storage& storage() const { return m_storage; }
    bool operator==(const MpvValue&) const = default;

private:
    template <typename T> explicit MpvValue(T v) : m_storage(std::move(v)) {}
    Storage m_storage;
};
