// Reading a JSON document strictly, for plan files: every key looked at once, a problem named by its JSON
// path ("stages[1].lo: expected a number, found a string"), a key given twice refused.
#pragma once

#include "engine/message_text.h"
#include "plan/level_table.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace kalvo::plan::json_reading {

using nlohmann::json;

// The first problem of a document; the reader stops there.
struct Problem {
    std::string text;
};

// No plan nests deeper than a handful of levels; a document that does is refused as its parser meets the
// level past this, before it builds anything more (16 MB of '[' once took 2.8 GB before it was refused).
inline constexpr std::size_t kDeepestNesting = 64;
inline constexpr const char* kTooDeep = "nested deeper than 64 levels, deeper than any plan";

[[noreturn]] void fail(const std::string& where, const std::string& what);
// "a string", "a list", "a number", ...
std::string typeOf(const json& v);

// The keys of an object, each looked at once; any left over is a typo or a key of a newer program.
class Object {
public:
    Object(const json& value, std::string where) : m_value(value), m_where(std::move(where))
    {
        if (!value.is_object())
            fail(m_where.empty() ? "the plan" : m_where, "expected an object, found " + typeOf(value));
    }

    const json* optional(const char* key)
    {
        m_known.emplace_back(key);
        const auto it = m_value.find(key);
        return it == m_value.end() ? nullptr : &*it;
    }

    const json& required(const char* key)
    {
        const json* v = optional(key);
        if (!v)
            fail(m_where.empty() ? std::string(key) : m_where, "missing, required key " + quoted(key));
        return *v;
    }

    std::string path(const char* key) const { return m_where.empty() ? key : m_where + '.' + key; }

    void noOthers() const
    {
        for (auto it = m_value.begin(); it != m_value.end(); ++it)
            if (std::find(m_known.begin(), m_known.end(), it.key()) == m_known.end())
                fail(path(visibleExcerpt(it.key(), 80).c_str()), "unknown key");
    }

private:
    static std::string quoted(const char* key) { return std::string("\"") + key + '"'; }

    const json& m_value;
    std::string m_where;
    std::vector<std::string> m_known;
};

double number(const json& v, const std::string& where);
int wholeNumber(const json& v, const std::string& where, int low, int high);
// Whether an integer is 1 or -1, read without wrapping: an unsigned 2^64 - 1 is no -1.
bool isUnit(const json& v);
std::string text(const json& v, const std::string& where);
// {"pin_ref": -10, "rows": [[99, 26], [24, 0, null]]}
LevelTable inlineTable(const json& v, const std::string& where);

// Follows the parser through the document, so that a problem found while parsing can name its JSON path,
// and refuses a key given twice in one object (the parser would keep the last silently).
class KeyTracker {
public:
    bool see(json::parse_event_t event, const json& parsed)
    {
        using Event = json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            if (m_frames.size() >= kDeepestNesting)
                fail(path(), kTooDeep);
            m_frames.push_back({event == Event::object_start, {}, {}, 0});
            break;
        case Event::key: {
            Frame& top = m_frames.back();
            top.key = parsed.get<std::string>();
            if (!top.keys.insert(top.key).second)
                fail(path(), "the key is given twice");
            break;
        }
        case Event::object_end:
        case Event::array_end:
            m_frames.pop_back();
            next();
            break;
        case Event::value:
            next();
            break;
        }
        return true;
    }

    // "stages[1].lo", or "the plan" at the top.
    std::string path() const
    {
        std::string out;
        for (const Frame& f : m_frames) {
            if (f.object) {
                if (f.keys.empty())
                    continue;
                if (!out.empty())
                    out += '.';
                out += visibleExcerpt(f.key, 80);
            } else {
                out += '[' + std::to_string(f.index) + ']';
            }
        }
        return out.empty() ? std::string("the plan") : out;
    }

private:
    struct Frame {
        bool object = false;
        std::set<std::string> keys;
        std::string key;
        std::size_t index = 0;
    };
    void next()
    {
        if (!m_frames.empty() && !m_frames.back().object)
            ++m_frames.back().index;
    }
    std::vector<Frame> m_frames;
};

// "not a JSON document: line 3, column 7: ..." from the parser's own words.
std::string syntaxProblem(const json::parse_error& e);

} // namespace kalvo::plan::json_reading
