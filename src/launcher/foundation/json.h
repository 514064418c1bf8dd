#pragma once
// A small read-only JSON reader: the whole text in memory becomes one tree of
// JsonValue, or one error message that names the byte offset where reading stopped.

#include <map>
#include <string>
#include <vector>

namespace vlm::launcher {

// One value of a parsed document, owning its whole subtree. Only the field that
// belongs to `kind` is filled; the others keep their defaults.
struct JsonValue {
    enum class Kind : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members; // byte-wise key order; a repeated key keeps its last value

    // The member named `key`, or a shared null value when there is none (also when
    // this value is not an object), so lookups can be chained without checks.
    const JsonValue& operator[](const std::string& key) const;
};

// Reads `text` into `value`. On failure returns false and sets `error` to a message
// ending in " at offset N"; `error` is left untouched on success.
bool parseJson(const std::string& text, JsonValue& value, std::string& error);

} // namespace vlm::launcher
