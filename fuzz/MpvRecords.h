#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <mpv/client.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Builds libmpv records out of fuzz input, as libmpv would hand them over or as a damaged
// record might look. Everything a record points at is owned here and stays put until the
// builder goes, so a decoder reading past what a record declares shows up under ASan.
class MpvRecords {
public:
    // libmpv's trees are a few levels deep; the caps keep the harness from exhausting the stack
    // or the memory limit instead of testing the decoder.
    static constexpr int maxDepth = 32;
    static constexpr int maxNodes = 2048;
    static constexpr int maxItems = 64;

    explicit MpvRecords(FuzzedDataProvider& input) : m_input(input) {}

    // A format number as the property decoder takes it: the known ones most often, now and
    // then any other int.
    int anyFormat()
    {
        if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
            return m_input.ConsumeIntegral<int>();
        }
        return knownFormat();
    }

    // A format as records carry it: an mpv_format, whose values lie in 0 to 15.
    mpv_format recordFormat()
    {
        if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
            return static_cast<mpv_format>(m_input.ConsumeIntegralInRange(0, 15));
        }
        return static_cast<mpv_format>(knownFormat());
    }

    // A C string, or null.
    char* text()
    {
        if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
            return nullptr;
        }
        m_strings.push_back(m_input.ConsumeRandomLengthString(64));
        return m_strings.back().data();
    }

    mpv_node node(int depth = 0)
    {
        mpv_node node{};
        node.format = recordFormat();
        ++m_nodes;
        switch (node.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            node.u.string = text();
            break;
        case MPV_FORMAT_FLAG:
            node.u.flag = m_input.ConsumeIntegral<int>();
            break;
        case MPV_FORMAT_INT64:
            node.u.int64 = m_input.ConsumeIntegral<std::int64_t>();
            break;
        case MPV_FORMAT_DOUBLE:
            node.u.double_ = m_input.ConsumeFloatingPoint<double>();
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP:
            node.u.list = list(depth, node.format == MPV_FORMAT_NODE_MAP);
            break;
        case MPV_FORMAT_BYTE_ARRAY:
            node.u.ba = byteArray();
            break;
        default:
            // A format the decoder must not read: leave garbage in the payload.
            node.u.int64 = m_input.ConsumeIntegral<std::int64_t>();
            break;
        }
        return node;
    }

    // Memory for a payload of any scalar format, filled with input bytes.
    void* scalar()
    {
        m_scalars.emplace_back();
        auto bytes = m_input.ConsumeBytes<unsigned char>(sizeof(Scalar));
        std::copy(bytes.begin(), bytes.end(), m_scalars.back().bytes);
        return m_scalars.back().bytes;
    }

    // The data of a property change in the given format, or null.
    void* payload(int format)
    {
        if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
            return nullptr;
        }
        switch (format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            m_stringPointers.push_back(text());
            return &m_stringPointers.back();
        case MPV_FORMAT_NODE:
            m_roots.push_back(node());
            return &m_roots.back();
        default:
            return scalar();
        }
    }

private:
    int knownFormat()
    {
        static constexpr int known[] = {
            MPV_FORMAT_NONE,     MPV_FORMAT_STRING,    MPV_FORMAT_OSD_STRING, MPV_FORMAT_FLAG,
            MPV_FORMAT_INT64,    MPV_FORMAT_DOUBLE,    MPV_FORMAT_NODE,       MPV_FORMAT_NODE_ARRAY,
            MPV_FORMAT_NODE_MAP, MPV_FORMAT_BYTE_ARRAY};
        return m_input.PickValueInArray(known);
    }

    // Sized and aligned for any payload a decoder might read in place.
    union Scalar {
        unsigned char bytes[sizeof(mpv_node)];
        mpv_node node;
        std::int64_t integer;
        double number;
    };

    mpv_node_list* list(int depth, bool isMap)
    {
        if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
            return nullptr;
        }
        m_lists.emplace_back();
        mpv_node_list& list = m_lists.back();
        const bool room = depth < maxDepth && m_nodes < maxNodes;
        int count = room ? m_input.ConsumeIntegralInRange(0, maxItems) : 0;
        // libmpv never produces these shapes; the decoder must not read them.
        switch (m_input.ConsumeIntegralInRange(0, 15)) {
        case 0:
            list.num = -m_input.ConsumeIntegralInRange(1, 1 << 30);
            count = 0;
            break;
        case 1:
            list.num = m_input.ConsumeIntegralInRange(1, 1 << 30);
            list.values = nullptr;
            return &list;
        default:
            list.num = count;
            break;
        }
        auto& values = m_values.emplace_back();
        for (int i = 0; i < count && m_input.remaining_bytes() > 0; ++i) {
            values.push_back(node(depth + 1));
        }
        // A shorter input than promised shrinks the count, never the memory behind it, and
        // no spare capacity lies behind the last element for a decoder to read unnoticed.
        list.num = list.num < 0 ? list.num : static_cast<int>(values.size());
        values.shrink_to_fit();
        list.values = values.empty() && m_input.ConsumeBool() ? nullptr : values.data();
        if (isMap && !(m_input.ConsumeIntegralInRange(0, 15) == 0)) {
            auto& keys = m_keys.emplace_back(values.size());
            for (char*& key : keys) {
                key = text();
            }
            list.keys = keys.data();
        }
        return &list;
    }

    mpv_byte_array* byteArray()
    {
        m_strings.push_back(m_input.ConsumeRandomLengthString(16));
        m_byteArrays.push_back({m_strings.back().data(), m_strings.back().size()});
        return &m_byteArrays.back();
    }

    FuzzedDataProvider& m_input;
    int m_nodes = 0;
    // Deques: growing them never moves what earlier records point at.
    std::deque<std::string> m_strings;
    std::deque<char*> m_stringPointers;
    std::deque<mpv_node_list> m_lists;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char*>> m_keys;
    std::deque<mpv_byte_array> m_byteArrays;
    std::deque<mpv_node> m_roots;
    std::deque<Scalar> m_scalars;
};
