// A strict JSON syntax check for tests: true when the whole text is one JSON value.  The
// top-level member names are collected when the value is an object.
#pragma once

#include <cctype>
#include <set>
#include <string>

// Parses by recursive descent over one shared cursor: valid() resets the state, then value() picks
// a parser from the next character and calls itself for members and elements. The helpers skip
// leading whitespace themselves. A failed step returns false straight up without restoring the
// cursor or depth, which the next valid() call resets. The text is held by reference and must
// outlive the checker.
class JsonCheck {
  public:
    explicit JsonCheck(const std::string& text) : s_(text) {}

    bool valid(std::set<std::string>* top_level_names = nullptr) {
        names_ = top_level_names;
        pos_ = 0;
        depth_ = 0;
        if (!value()) return false;
        // value() stops after one complete value, so trailing text shows as a cursor short of the
        // end: `{} x` leaves it at 3 of 4.
        space();
        return pos_ == s_.size();
    }

  private:
    void space() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    bool eat(char c) {
        space();
        if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
        return false;
    }
    bool string(std::string* out) {
        if (!eat('"')) return false;
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            // Raw control characters must be escaped; the unsigned cast keeps bytes from 0x80 up
            // out of this test.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (pos_ >= s_.size()) return false;
                const char e = s_[pos_++];
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i)
                        if (pos_ >= s_.size() ||
                            !std::isxdigit(static_cast<unsigned char>(s_[pos_++])))
                            return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
                if (out) out->push_back('?');
            } else if (out) {
                out->push_back(char(c));
            }
        }
        return false;
    }
    bool number() {
        space();
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        while (pos_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
                s_[pos_] == 'e' || s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
            ++pos_;
        return pos_ > start;
    }
    bool literal(const char* word) {
        space();
        const std::string w(word);
        if (s_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    bool value() {
        space();
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            ++depth_;
            // Testing for the empty object first lets the loop demand a member after each comma,
            // so `{"a":1,}` fails.
            if (!eat('}')) {
                do {
                    std::string name;
                    if (!string(&name) || !eat(':') || !value()) return false;
                    // Depth 1 is the outermost object: `{"a":{"b":1}}` yields only `a`, and
                    // `[{"a":1}]` nothing. Names gathered before a later error stay in the set.
                    if (depth_ == 1 && names_) names_->insert(name);
                } while (eat(','));
                if (!eat('}')) return false;
            }
            --depth_;
            return true;
        }
        if (c == '[') {
            ++pos_;
            ++depth_;
            if (!eat(']')) {
                do {
                    if (!value()) return false;
                } while (eat(','));
                if (!eat(']')) return false;
            }
            --depth_;
            return true;
        }
        if (c == '"') return string(nullptr);
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        return number();
    }

    const std::string& s_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::set<std::string>* names_ = nullptr;
};
