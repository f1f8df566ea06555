/*
 * Reads and writes the user-defaults store as one text file. The text form is a header line
 * followed by one line per key: a quoted key, then a value led by its type word, with dictionaries
 * and lists nested on the same line. encode writes it, and decode checks it line by line through
 * LineParser, a recursive reader of one line. FileDefaultsStorage ties this to the file: load
 * sweeps old temporaries once, loadInto reads, decodes and records the file's stamp,
 * reloadIfChanged compares stamps, and save writes atomically and records its own stamp.
 * keepUnreadableFile_ is the state that blocks both saving and reloading once a file must be kept.
 */
#include "platform/desktop/file_defaults_storage.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"

namespace platform {

// ---- The text form ----

namespace defaults_file {

namespace {

// decode requires the first line to equal this text exactly, so a trailing blank or a carriage
// return makes the file unreadable.
constexpr std::string_view kHeader = "vantorel-defaults 1";
// Deeper nesting than any settings file has; it bounds the parser's recursion.
constexpr int kMaxDepth = 64;

// Uses the same escapes that LineParser::quoted reads back, so any key or text survives a round
// trip.
void appendQuoted(std::string& out, std::string_view s) { out += quoteText(s); }

// formatNumber gives the shortest text that reads back; only the sign of zero needs help.
std::string formatExact(double v) {
    // from_chars reads "-0" back as negative zero, so the sign survives; infinities and NaN keep
    // formatNumber's "inf", "-inf" and "nan".
    if (v == 0 && std::signbit(v)) return "-0";
    return formatNumber(v);
}

// Every value is led by its type word, which lets the parser choose a branch. The conversions are
// dereferenced only for their own kind, where they always hold a value. Example: a list of 1 and
// "a" becomes list [int 1, string "a"].
void appendValue(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Integer:
            out += "int " + std::to_string(*v.toInteger());
            break;
        case Value::Kind::Double:
            out += "double " + formatExact(*v.toDouble());
            break;
        case Value::Kind::Boolean:
            out += *v.toBoolean() ? "bool true" : "bool false";
            break;
        case Value::Kind::Text:
            out += "string ";
            appendQuoted(out, *v.text());
            break;
        case Value::Kind::Date:
            out += "date " + formatExact(v.date()->secondsSince1970);
            break;
        // Keys come in sorted order, each quoted and followed by one blank and its recursively
        // written value.
        case Value::Kind::Dictionary: {
            out += "dict {";
            bool first = true;
            for (const auto& [key, item] : *v.dictionary()) {
                if (!first) out += ", ";
                first = false;
                appendQuoted(out, key);
                out += ' ';
                appendValue(out, item);
            }
            out += '}';
            break;
        }
        case Value::Kind::List: {
            out += "list [";
            bool first = true;
            for (const auto& item : *v.list()) {
                if (!first) out += ", ";
                first = false;
                appendValue(out, item);
            }
            out += ']';
            break;
        }
    }
}

// Reads one line's entry. Failures carry a reason; the caller adds the line number.
class LineParser {
public:
    // Only views the line, so the text must outlive the parser.
    explicit LineParser(std::string_view line) : s_(line) {}

    // A key, one value, then nothing but blanks; any other text fails the whole line.
    bool entry(std::string& key, Value& value) {
        skipBlanks();
        if (!quoted(key)) return false;
        if (!value_(value, 0)) return false;
        skipBlanks();
        if (pos_ != s_.size()) return fail("unexpected text after the value");
        return true;
    }
    const std::string& error() const { return error_; }

private:
    // Keeps only the first reason, since later failures are consequences of it. The column is
    // 1-based: pos_ 4 reports column 5.
    bool fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason) + " at column " + std::to_string(pos_ + 1);
        return false;
    }
    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool consume(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Stops at a blank, a comma or a closing bracket, leaving those for consume. Opening brackets
    // are not stops, so "dict{" reads as one unknown type word; a blank is needed before the
    // brace.
    std::string_view word() {
        skipBlanks();
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != '\t' && s_[pos_] != ',' &&
               s_[pos_] != ']' && s_[pos_] != '}')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Blanks are skipped only before the opening quote. Raw control characters are refused inside,
    // so a tab must be written as \t. A backslash at the line's end breaks out of the loop and is
    // reported as a text that does not end.
    bool quoted(std::string& out) {
        if (!consume('"')) return fail("expected a quoted text");
        out.clear();
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20 || c == 0x7f) return fail("a control character inside a quoted text");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                // Exactly two hex digits of either case follow, and any byte can result: \x1b
                // gives byte 27.
                case 'x': {
                    const int hi = pos_ < s_.size() ? hexDigit(s_[pos_]) : -1;
                    const int lo = pos_ + 1 < s_.size() ? hexDigit(s_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) return fail("a bad \\x escape");
                    out += static_cast<char>(hi * 16 + lo);
                    pos_ += 2;
                    break;
                }
                default:
                    return fail(std::string("an unknown escape \\") + e);
            }
        }
        return fail("a quoted text that does not end");
    }
    // The whole word must be consumed, so "1.5x" fails. An out-of-range value such as 1e999 also
    // fails, through from_chars' error code.
    bool number(double& out) {
        const std::string_view w = word();
        if (w.empty()) return fail("expected a number");
        const auto res = std::from_chars(w.data(), w.data() + w.size(), out);
        if (res.ec != std::errc{} || res.ptr != w.data() + w.size()) return fail("a bad number");
        return true;
    }
    // The line's top value has depth 0, and each nested collection adds one; items may reach depth
    // 64, and one level deeper fails.
    bool value_(Value& out, int depth) {
        if (depth > kMaxDepth) return fail("nesting too deep");
        const std::string_view type = word();
        if (type == "int") {
            const std::string_view w = word();
            std::int64_t v = 0;
            // from_chars refuses a leading '+' and values beyond 64 bits, so "int +5" and "int
            // 9223372036854775808" both fail.
            const auto res = std::from_chars(w.data(), w.data() + w.size(), v);
            if (w.empty() || res.ec != std::errc{} || res.ptr != w.data() + w.size())
                return fail("a bad integer");
            out = Value(v);
        } else if (type == "double") {
            double v = 0;
            if (!number(v)) return false;
            out = Value(v);
        } else if (type == "date") {
            double v = 0;
            if (!number(v)) return false;
            out = Value(Date{v});
        } else if (type == "bool") {
            const std::string_view w = word();
            if (w == "true") {
                out = Value(true);
            } else if (w == "false") {
                out = Value(false);
            } else {
                return fail("a Boolean must be true or false");
            }
        } else if (type == "string") {
            std::string text;
            if (!quoted(text)) return false;
            out = Value(std::move(text));
        } else if (type == "dict") {
            if (!consume('{')) return fail("expected {");
            Dictionary d;
            // Trying '}' first accepts the empty "dict {}". A trailing comma, as in dict {"a" int
            // 1,}, fails in quoted with "expected a quoted text".
            if (!consume('}')) {
                do {
                    std::string key;
                    Value item;
                    if (!quoted(key) || !value_(item, depth + 1)) return false;
                    // A duplicate key fails rather than letting one entry silently replace the
                    // other.
                    if (!d.emplace(std::move(key), std::move(item)).second) return fail("a key given twice");
                } while (consume(','));
                if (!consume('}')) return fail("expected , or }");
            }
            out = Value(std::move(d));
        } else if (type == "list") {
            if (!consume('[')) return fail("expected [");
            List l;
            if (!consume(']')) {
                do {
                    Value item;
                    if (!value_(item, depth + 1)) return false;
                    l.push_back(std::move(item));
                } while (consume(','));
                if (!consume(']')) return fail("expected , or ]");
            }
            out = Value(std::move(l));
        } else {
            // A line that ends right after its key reaches this branch with an empty type word.
            return fail("an unknown type '" + std::string(type) + "'");
        }
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// Every line, the header included, ends in '\n', which decode requires of the last line. Keys come
// in sorted order, so equal contents always give equal text.
std::string encode(const Dictionary& contents) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : contents) {
        appendQuoted(out, key);
        out += ' ';
        appendValue(out, value);
        out += '\n';
    }
    return out;
}

// Lines are split on '\n' only. Blank lines after the header are skipped. Text that is only the
// header gives an empty dictionary; empty text never enters the loop and fails as an empty file.
std::optional<Dictionary> decode(std::string_view text, std::string* error) {
    // The reason is written only when the caller asked for it; the result is always nullopt.
    auto failed = [&](std::size_t line, const std::string& reason) -> std::optional<Dictionary> {
        if (error) *error = "line " + std::to_string(line) + ": " + reason;
        return std::nullopt;
    };
    Dictionary out;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return failed(lineNumber + 1, "the last line has no line end");
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) return failed(1, "not a defaults file (no \"vantorel-defaults 1\" header)");
            continue;
        }
        if (line.empty()) continue;
        LineParser parser(line);
        std::string key;
        Value value;
        if (!parser.entry(key, value)) return failed(lineNumber, parser.error());
        if (!out.emplace(std::move(key), std::move(value)).second)
            return failed(lineNumber, "a key given twice");
    }
    if (lineNumber == 0) return failed(1, "the file is empty");
    return out;
}

}  // namespace defaults_file

// ---- The file ----

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// Renames without replacing anything that exists at the target.
bool renameNoReplace(const std::string& from, const std::string& to, int& err) {
    // With RENAME_NOREPLACE the call fails with EEXIST when the target exists. EINVAL and ENOSYS
    // mean the flag or call is unsupported, and only they reach the fallback.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    err = errno;
    if (err != EINVAL && err != ENOSYS) return false;
    // The file system does not offer it: check, then rename (nothing else writes there).
    struct stat st;
    // lstat does not follow links, so even a dangling symbolic link at the target counts as taken.
    if (::lstat(to.c_str(), &st) == 0) {
        err = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    err = errno;
    return false;
}

// Each message is one prefixed line, flushed at once so it shows even if the program stops soon
// after.
void printError(const std::string& line) {
    std::fputs(("vantorel: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

FileDefaultsStorage::FileDefaultsStorage(std::string path) : path_(std::move(path)) {}

// stat follows links; any failure, not just a missing file, gives nullopt.
std::optional<FileDefaultsStorage::Stamp> FileDefaultsStorage::currentStamp() const {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                 static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Old temporaries are swept once per store, before its first read. A failed load still returns its
// cleared, empty contents.
Dictionary FileDefaultsStorage::load() {
    if (!sweptTemporaries_) {
        sweptTemporaries_ = true;
        removeStaleTemporaries(path_, kStaleTemporaryAge, RealClock().now());
    }
    Dictionary contents;
    loadInto(contents);
    return contents;
}

// setAside_ and out are reset first, so every failure path leaves empty contents and no stale
// set-aside path.
bool FileDefaultsStorage::loadInto(Dictionary& out) {
    setAside_.reset();
    out.clear();
    // Taken before the read: a change made while reading shows as a change next time.
    const std::optional<Stamp> before = currentStamp();
    int err = 0;
    // err receives the failure code; EFBIG and kNotARegularFile get their own messages below.
    const auto text = readFileText(path_, &err, kMaxFileBytes);
    if (!text) {
        // A missing file is a clean start. With known_ empty, a file created later has a stamp
        // that differs, so reloadIfChanged picks it up.
        if (err == ENOENT || err == ENOTDIR) {  // no such file
            known_.reset();
            keepUnreadableFile_ = false;
            return true;
        }
        // Nothing is known of the contents: the file stays as it is and nothing is saved
        // over it, so that a passing fault costs no setting.
        keepUnreadableFile_ = true;
        // With kMaxFileBytes at 1024 * 1024, the message reads "larger than 1 MB".
        const std::string what =
            err == EFBIG ? "is larger than " + std::to_string(kMaxFileBytes / 1024 / 1024) +
                               " MB, more than a settings file holds"
            : err == kNotARegularFile ? "is not a regular file (a FIFO, a socket or a device)"
                                      : "cannot be read (" + errnoText(err) + ")";
        printError("the user-defaults file '" + path_ + "' " + what +
                   "; it is left as it is, the settings start from the defaults and will not be saved "
                   "over it in this run");
        return false;
    }
    std::string reason;
    auto contents = defaults_file::decode(*text, &reason);
    // known_ is cleared. After a successful move aside nothing stands at the path, so the stamp
    // stays nullopt and nothing reloads until a new file appears; a failed move sets
    // keepUnreadableFile_, which blocks reloading.
    if (!contents) {
        setAsideUnreadable("cannot be parsed (" + reason + ")");
        known_.reset();
        return false;
    }
    keepUnreadableFile_ = false;
    // Using the stamp taken before reading means an edit made during the read differs from known_
    // on the next check.
    known_ = before;
    out = std::move(*contents);
    return true;
}

// nullopt means either no change or a failed load, and in both cases the caller keeps what it has.
std::optional<Dictionary> FileDefaultsStorage::reloadIfChanged() {
    // A file that could not be read is not read again: it stays untouched for this run.
    if (keepUnreadableFile_ || currentStamp() == known_) return std::nullopt;
    Dictionary contents;
    if (!loadInto(contents)) return std::nullopt;
    return contents;
}

void FileDefaultsStorage::setAsideUnreadable(const std::string& reason) {
    // Tries .corrupt-1 up to .corrupt-9999 in order. EEXIST and ENOTEMPTY mean the name is taken,
    // so the next number is tried; any other error stops the search.
    for (int n = 1; n < 10000; ++n) {
        const std::string target = path_ + ".corrupt-" + std::to_string(n);
        int err = 0;
        if (renameNoReplace(path_, target, err)) {
            setAside_ = target;
            // The path is now free, so a later save may write a new file there.
            keepUnreadableFile_ = false;
            printError("the user-defaults file '" + path_ + "' " + reason + "; it was moved to '" + target +
                       "' and the settings start empty");
            return;
        }
        if (err != EEXIST && err != ENOTEMPTY) {
            keepUnreadableFile_ = true;
            printError("the user-defaults file '" + path_ + "' " + reason +
                       " and could not be moved aside (" + errnoText(err) +
                       "); the settings start empty and will not be saved over it");
            return;
        }
    }
    keepUnreadableFile_ = true;
    printError("the user-defaults file '" + path_ + "' " + reason +
               " and no free name was found to move it aside; the settings start empty and will not be saved "
               "over it");
}

void FileDefaultsStorage::save(const Dictionary& contents) {
    // Cleared first so that every early return reports a failed save.
    lastSaveSucceeded_ = false;
    auto failed = [&](const std::string& why) {
        printError("could not save the user defaults to '" + path_ + "': " + why +
                   "; the settings stay in memory for this run");
    };
    if (keepUnreadableFile_) {
        failed("the file there could not be read, or not moved aside, so it is kept as it is");
        return;
    }
    // A node put in the file's place since the store last read it (a FIFO, a socket, a device, a
    // folder) is not the program's: the rename would replace it, so it is kept as well.
    if (struct stat st; ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        keepUnreadableFile_ = true;
        failed("a FIFO, a socket, a device or a folder now stands there, so it is kept as it is");
        return;
    }
    // An empty result means the new file is in place; otherwise it holds the reason that is
    // printed.
    const std::string error = writeFileAtomically(path_, defaults_file::encode(contents), beforeRename_);
    if (!error.empty()) {
        failed(error);
        return;
    }
    lastSaveSucceeded_ = true;
    // Recording the stamp of this write keeps reloadIfChanged from reading the store's own save
    // back.
    known_ = currentStamp();
}

}  // namespace platform
