// A small JSON reader for the tests' checks of the documents the program
// writes. Numbers keep their text, so integers are read back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a number's digits, a string's value, "true" or "false"
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    bool Has(const std::string& key) const;
    // The member key; a failed expectation and a null value when missing.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t index) const { return items.at(index); }
    int64_t Int() const;
    uint64_t Unsigned() const;
    double Number() const;
    bool IsNull() const { return kind == Kind::Null; }
};

// Parses text; false, with where it stopped in error, when it is not one
// JSON value.
bool ParseJson(const std::string& text, Json* value, std::string* error);
