#include "launcher/foundation/json.h"

#include "base/text.h"

#include <string_view>

namespace vlm::launcher {

namespace {

constexpr int kMaxDepth = 65;

// What isspace accepts in the C locale; bytes of 0x80 and above never count.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void appendUtf8(unsigned long v, std::string& out) {
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v <= 0x7FF) {
        out += static_cast<char>(0xC0 | v >> 6);
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | v >> 12);
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

// The empty value that `key` is read into. A repeated key replaces the earlier
// value; reading into the old entry would merge two objects or lengthen an array.
// Hash files list their paths in order: a key after the last one goes in at the
// end without a search.
JsonValue& member(std::map<std::string, JsonValue>& members, std::string key) {
    if (members.empty() || members.rbegin()->first < key) {
        return members.emplace_hint(members.end(), std::move(key), JsonValue{})->second;
    }
    auto [entry, inserted] = members.try_emplace(std::move(key));
    if (!inserted) {
        entry->second = JsonValue{};
    }
    return entry->second;
}

// One pass over the text; remembers the first failure with its offset.
class Parser {
public:
    explicit Parser(const std::string& text) : text(text) {}

    bool value(JsonValue& target, int depth);
    void skipSpace() {
        while (pos < text.size() && isSpace(text[pos])) {
            ++pos;
        }
    }
    bool atEnd() const { return pos >= text.size(); }
    std::size_t position() const { return pos; }
    const std::string& message() const { return error; }

private:
    bool string(std::string& out);
    bool literal(std::string_view word);
    bool number(JsonValue& target);
    bool array(JsonValue& target, int depth);
    bool object(JsonValue& target, int depth);
    bool fail(const char* what);
    bool next(char c) const { return pos < text.size() && text[pos] == c; }

    const std::string& text;
    std::size_t pos = 0;
    std::string error;
};

bool Parser::fail(const char* what) {
    if (error.empty()) {
        error = std::string(what) + " at offset " + std::to_string(pos);
    }
    return false;
}

bool Parser::value(JsonValue& target, int depth) {
    if (depth >= kMaxDepth) {
        return fail("nesting too deep");
    }
    skipSpace();
    if (atEnd()) {
        return fail("unexpected end");
    }
    switch (text[pos]) {
    case '"':
        target.kind = JsonValue::Kind::String;
        return string(target.text);
    case 't':
    case 'f':
        target.kind = JsonValue::Kind::Bool;
        target.boolean = text[pos] == 't';
        return literal(target.boolean ? "true" : "false");
    case 'n':
        return literal("null");
    case '[':
        return array(target, depth);
    case '{':
        return object(target, depth);
    default:
        return number(target);
    }
}

bool Parser::array(JsonValue& target, int depth) {
    target.kind = JsonValue::Kind::Array;
    ++pos;
    skipSpace();
    if (next(']')) {
        ++pos;
        return true;
    }
    while (true) {
        if (!value(target.items.emplace_back(), depth + 1)) {
            return false;
        }
        skipSpace();
        if (!next(',')) {
            break;
        }
        ++pos;
    }
    if (!next(']')) {
        return fail("expected ',' or ']'");
    }
    ++pos;
    return true;
}

bool Parser::object(JsonValue& target, int depth) {
    target.kind = JsonValue::Kind::Object;
    ++pos;
    skipSpace();
    if (next('}')) {
        ++pos;
        return true;
    }
    while (true) {
        skipSpace();
        std::string key;
        if (!string(key)) {
            return false;
        }
        skipSpace();
        if (atEnd()) {
            return fail("expected ':'");
        }
        if (text[pos++] != ':') {
            return fail("expected ':'");
        }
        if (!value(member(target.members, std::move(key)), depth + 1)) {
            return false;
        }
        skipSpace();
        if (next(',')) {
            ++pos;
            continue;
        }
        if (next('}')) {
            ++pos;
            return true;
        }
        return fail("expected ',' or '}'");
    }
}

bool Parser::string(std::string& out) {
    if (!next('"')) {
        return fail("expected a string");
    }
    ++pos;
    while (true) {
        // Plain bytes up to the next quote or escape go in at once.
        std::size_t stop = pos;
        while (stop < text.size() && text[stop] != '"' && text[stop] != '\\') {
            ++stop;
        }
        out.append(text, pos, stop - pos);
        pos = stop;
        if (atEnd()) {
            return fail("unterminated string");
        }
        const char c = text[pos++];
        if (c == '"') {
            return true;
        }
        if (atEnd()) {
            return fail("unterminated string");
        }
        const char escape = text[pos++];
        switch (escape) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            if (text.size() - pos < 4) {
                return fail("bad escape");
            }
            // Each escape stands alone: surrogate pairs are not combined.
            const char digits[5] = {text[pos], text[pos + 1], text[pos + 2], text[pos + 3], '\0'};
            appendUtf8(base::hexInC(digits), out);
            pos += 4;
            break;
        }
        default:
            out += escape;
            break;
        }
    }
}

bool Parser::literal(std::string_view word) {
    if (std::string_view(text).substr(pos).starts_with(word)) {
        pos += word.size();
        return true;
    }
    return fail("unexpected text");
}

bool Parser::number(JsonValue& target) {
    // Bounded by the text's end: measuring the rest of the text for every number
    // made a document of many numbers quadratic. A null byte still ends a number.
    const char* start = text.data() + pos;
    char* end = nullptr;
    const double read = base::strtodInC(start, text.data() + text.size(), &end);
    if (end == start) {
        return fail("unexpected character");
    }
    target.number = read;
    target.kind = JsonValue::Kind::Number;
    pos += static_cast<std::size_t>(end - start);
    return true;
}

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    static const JsonValue missing;
    const auto found = members.find(key);
    return found == members.end() ? missing : found->second;
}

bool parseJson(const std::string& text, JsonValue& value, std::string& error) {
    value = JsonValue{};
    Parser parser(text);
    if (!parser.value(value, 0)) {
        error = parser.message();
        return false;
    }
    parser.skipSpace();
    if (!parser.atEnd()) {
        error = "trailing text at offset " + std::to_string(parser.position());
        return false;
    }
    return true;
}

} // namespace vlm::launcher
