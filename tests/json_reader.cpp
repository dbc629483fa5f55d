/*
 * Parses JSON text by recursive descent in Reader, which walks one string by index and builds a
 * Json tree. ParseJson runs it once and requires the value to fill the whole text, trailing
 * whitespace aside. The Json accessors then read that tree for test expectations. They report a
 * missing member or a non-number as a gtest failure instead of stopping.
 */
#include "json_reader.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

struct Reader {
    // Refers to the caller's string, so a Reader must not outlive the text it walks.
    const std::string& text;
    size_t at = 0;

    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) {
            ++at;
        }
    }
    // Skips whitespace before looking, so Take also consumes leading space.
    bool Take(char c) {
        SkipSpace();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (text.compare(at, w.size(), w) != 0) return false;
        at += w.size();
        return true;
    }
    // Appends to out. A backslash-u escape has its four hex digits converted by strtol and cast to
    // a single char, and at is left on the last digit for the loop's increment. Escaped n and t
    // become newline and tab, and any other escaped character stands for itself.
    bool String(std::string* out) {
        if (!Take('"')) return false;
        for (; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] != '\\') {
                *out += text[at];
                continue;
            }
            if (++at >= text.size()) return false;
            const char e = text[at];
            if (e == 'u') {
                // Needs the four digits plus at least one more character after them.
                if (at + 4 >= text.size()) return false;
                *out += static_cast<char>(std::strtol(text.substr(at + 1, 4).c_str(), nullptr, 16));
                at += 4;
            } else {
                *out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        }
        return Take('"');
    }
    bool Value(Json* value) {
        SkipSpace();
        if (at >= text.size()) return false;
        const char c = text[at];
        if (c == '{') {
            value->kind = Json::Kind::Object;
            ++at;
            if (Take('}')) return true;
            do {
                std::pair<std::string, Json> member;
                if (!String(&member.first) || !Take(':') || !Value(&member.second)) return false;
                value->members.push_back(std::move(member));
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            value->kind = Json::Kind::Array;
            ++at;
            if (Take(']')) return true;
            do {
                value->items.emplace_back();
                if (!Value(&value->items.back())) return false;
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            value->kind = Json::Kind::String;
            return String(&value->text);
        }
        // null leaves the kind Null that a fresh value already has.
        if (Word("null")) return true;
        if (Word("true") || Word("false")) {
            value->kind = Json::Kind::Boolean;
            // After the word, the last two characters tell them apart: true ends in ue, false in
            // se.
            value->text = text[at - 1] == 'e' && text[at - 2] == 'u' ? "true" : "false";
            return true;
        }
        const size_t start = at;
        while (at < text.size() && std::string("+-.eE0123456789").find(text[at]) != std::string::npos) ++at;
        if (at == start) return false;
        value->kind = Json::Kind::Number;
        value->text = text.substr(start, at - start);
        return true;
    }
};

}  // namespace

bool Json::Has(const std::string& key) const {
    for (const auto& member : members) {
        if (member.first == key) return true;
    }
    return false;
}

const Json& Json::operator[](const std::string& key) const {
    static const Json missing;
    // Duplicate keys are all kept, and lookup returns the first.
    for (const auto& member : members) {
        if (member.first == key) return member.second;
    }
    ADD_FAILURE() << "no member " << key;
    return missing;
}

int64_t Json::Int() const {
    EXPECT_EQ(kind, Kind::Number) << text;
    // strtoll stops at the first non-digit, so the text 1.5e3 reads as 1.
    return std::strtoll(text.c_str(), nullptr, 10);
}

uint64_t Json::Unsigned() const {
    EXPECT_EQ(kind, Kind::Number) << text;
    return std::strtoull(text.c_str(), nullptr, 10);
}

double Json::Number() const {
    EXPECT_EQ(kind, Kind::Number) << text;
    return std::strtod(text.c_str(), nullptr);
}

bool ParseJson(const std::string& text, Json* value, std::string* error) {
    Reader reader{text};
    *value = Json();
    if (reader.Value(value)) {
        reader.SkipSpace();
        if (reader.at == text.size()) return true;
    }
    *error = "not JSON at byte " + std::to_string(reader.at);
    return false;
}
