// The configuration text format: one line to one record and back, and the escape of '#'.
#include "yel/Properties.h"

#include <algorithm>
#include <utility>

#include <boost/algorithm/string/replace.hpp>
#include <boost/make_shared.hpp>

namespace yel {

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool HasZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

// White space of the classic locale, the class that the reader trims from names and values;
// tested directly, because a locale lookup for every byte would dominate reading a file.
bool IsClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The text without the white space at its ends.
std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && IsClassicSpace(text.back())) text.remove_suffix(1);
    while (!text.empty() && IsClassicSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The line without the carriage returns and line feeds at its ends.
std::string_view StripLineEnds(std::string_view line) {
    while (!line.empty() && IsLineEnd(line.back())) line.remove_suffix(1);
    while (!line.empty() && IsLineEnd(line.front())) line.remove_prefix(1);
    return line;
}

// The escape undone in one pass, with the result of Preunmask, the cut at the first '#'
// and Unmask of both parts: scanning from the left, "##" and a carriage return each stand
// for '#', and the first other '#' is the comment mark. Writes both parts one after the
// other to `out`, which has room for the line, and points `text` and `comment` at them.
void SplitAndUnescape(std::string_view line, char* out, std::string_view& text, std::string_view& comment) {
    char* end = out;
    char* commentStart = nullptr;
    for (std::string_view::size_type at = 0; at < line.size(); ++at) {
        char c = line[at];
        if (c == '#') {
            if (at + 1 < line.size() && line[at + 1] == '#') {
                ++at;
            } else if (commentStart == nullptr) {
                commentStart = end;
                continue;
            }
        } else if (c == '\r') {
            c = '#';
        }
        *end++ = c;
    }
    if (commentStart == nullptr) {
        text = std::string_view(out, end - out);
        comment = std::string_view();
    } else {
        text = std::string_view(out, commentStart - out);
        comment = std::string_view(commentStart, end - commentStart);
    }
}

// The parts of one line as the line interpretation finds them, as views into the line or
// into a working area; `name` is empty for a blank or comment-only line, whose value is then
// the line as delivered.
struct LineParts {
    std::string_view name;
    std::string_view value;
    std::string_view comment;
};

// Interprets `line`; false when it is wrong data. `workingArea(size)` gives room for `size`
// bytes, taken only by a line that holds an escape or a comment mark.
template <typename WorkingArea>
bool SplitLine(std::string_view line, WorkingArea workingArea, LineParts& parts) {
    const std::string_view stripped = StripLineEnds(line);
    // Most lines hold no comment and no escape: their text is the stripped line itself.
    std::string_view text = stripped;
    parts.comment = std::string_view();
    if (stripped.find('#') != std::string_view::npos || stripped.find('\r') != std::string_view::npos) {
        SplitAndUnescape(stripped, workingArea(stripped.size()), text, parts.comment);
    }
    text = TrimSpace(text);
    if (text.empty()) {
        parts.name = std::string_view();
        parts.value = line;
        return true;
    }
    const std::string_view::size_type equals = text.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    parts.name = TrimSpace(text.substr(0, equals));
    parts.value = TrimSpace(text.substr(equals + 1));
    return !parts.name.empty();
}

// The name of the record of a blank or comment-only line: a line feed and the line's number.
std::string LineRecordName(std::uint64_t number) { return '\n' + std::to_string(number); }

// Eight bytes of `name` from `from` on as one number whose order is the bytes' order, with
// zero bytes past the end: where two such numbers differ, the names are in the same order.
std::uint64_t OrderKey(std::string_view name, std::size_t from) {
    std::uint64_t key = 0;
    for (std::size_t at = from; at < from + 8; ++at) {
        key = (key << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    }
    return key;
}

// Asks the processor to fetch the memory at `address` ahead of its use.
void Prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// The working areas of a LineReader are taken in blocks of this size, far fewer allocations
// than one per line.
const std::size_t cBlockSize = 64 * 1024;

// False for a comment that stands for none: an empty one, or one of a single line feed.
bool HasComment(const std::string& comment) { return !comment.empty() && comment != "\n"; }

// Why the format cannot carry a comment, or null when it can.
const char* CommentProblem(const std::string& comment) {
    // A comment of one line feed is rendered as none.
    if (HasComment(comment) && HasLineBreak(comment)) {
        return "its comment holds a line break";
    }
    if (HasZeroByte(comment)) {
        return "its comment holds a zero byte";
    }
    // Written as the comment mark and a carriage return, the '#' would be taken for the line end.
    if (comment == "#") {
        return "its comment is a lone '#'";
    }
    return nullptr;
}

// Appends the comment mark and the comment, unless the comment stands for none. A '#' that
// begins the comment is written as a carriage return: after the mark it would read as an
// escaped '#' and join the comment into the line.
void AppendComment(const std::string& comment, std::string& line) {
    if (!HasComment(comment)) {
        return;
    }
    line += '#';
    if (comment[0] == '#') {
        line += '\r';
        line.append(comment, 1, std::string::npos);
    } else {
        line += comment;
    }
}

}  // namespace

// Most lines hold nothing to escape; a plain search spares them the general replacement.
void Properties::Mask(std::string& text) {
    if (text.find('#') != std::string::npos) {
        boost::algorithm::replace_all(text, "#", "##");
    }
}

void Properties::Unmask(std::string& text) {
    if (text.find('\r') != std::string::npos) {
        boost::algorithm::replace_all(text, "\r", "#");
    }
}

void Properties::Preunmask(std::string& text) {
    if (text.find("##") != std::string::npos) {
        boost::algorithm::replace_all(text, "##", "\r");
    }
}

Properties::PropertyPtr Properties::InterpretLine(std::string_view line, std::uint64_t number) {
    std::string workingArea;
    LineParts parts;
    const auto area = [&workingArea](std::size_t size) {
        workingArea.resize(size);
        return &workingArea[0];
    };
    if (!SplitLine(line, area, parts)) {
        return PropertyPtr();
    }
    const std::string name = parts.name.empty() ? LineRecordName(number) : std::string(parts.name);
    return boost::make_shared<Property>(name, std::string(parts.value), std::string(parts.comment), number);
}

char* Properties::LineReader::Allocate(std::size_t size) {
    if (size > left_) {
        const std::size_t blockSize = std::max(size, cBlockSize);
        blocks_.emplace_back(new char[blockSize]);
        free_ = blocks_.back().get();
        left_ = blockSize;
    }
    char* const start = free_;
    free_ += size;
    left_ -= size;
    return start;
}

std::string_view Properties::LineReader::Keep(std::string_view text) {
    char* const copy = Allocate(text.size());
    std::copy(text.begin(), text.end(), copy);
    return std::string_view(copy, text.size());
}

bool Properties::LineReader::Add(std::string_view line, std::uint64_t number) {
    LineParts parts;
    if (!SplitLine(
            Keep(line), [this](std::size_t size) { return Allocate(size); }, parts)) {
        return false;
    }
    if (parts.name.empty()) {
        parts.name = Keep(LineRecordName(number));
    }
    lines_.push_back(Line{parts.name, parts.value, parts.comment, number});
    return true;
}

void Properties::LineReader::FileInto(PropertyMap& map) {
    // The first sixteen bytes of a name decide most comparisons without a look at the name.
    struct Key {
        std::uint64_t high;
        std::uint64_t low;
        std::size_t line;
    };
    std::vector<Key> keys;
    keys.reserve(lines_.size());
    for (std::size_t at = 0; at < lines_.size(); ++at) {
        keys.push_back(Key{OrderKey(lines_[at].name, 0), OrderKey(lines_[at].name, 8), at});
    }
    // Of two lines of one name, the later one comes last.
    const auto inNameOrder = [this](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const int order = lines_[a.line].name.compare(lines_[b.line].name);
        return order < 0 || (order == 0 && a.line < b.line);
    };
    if (!std::is_sorted(keys.begin(), keys.end(), inNameOrder)) {
        std::sort(keys.begin(), keys.end(), inNameOrder);
    }
    // Names in any order leave the lines scattered in memory; asking for them a few records
    // ahead hides most of the wait.
    const std::size_t cLookAhead = 8;
    for (std::size_t at = 0; at < keys.size(); ++at) {
        if (at + cLookAhead < keys.size()) {
            const Line& ahead = lines_[keys[at + cLookAhead].line];
            Prefetch(ahead.name.data());
            Prefetch(ahead.value.data());
        }
        if (at + 2 * cLookAhead < keys.size()) {
            Prefetch(&lines_[keys[at + 2 * cLookAhead].line]);
        }
        const Line& line = lines_[keys[at].line];
        if (at + 1 < keys.size() && keys[at + 1].high == keys[at].high && keys[at + 1].low == keys[at].low &&
            lines_[keys[at + 1].line].name == line.name) {
            continue;
        }
        PropertyPtr record =
            boost::make_shared<Property>(std::string(), std::string(), std::string(), line.number);
        record->name.assign(line.name);
        record->value.assign(line.value);
        record->comment.assign(line.comment);
        const std::string& name = record->name;
        map.insert_or_assign(map.end(), name, std::move(record));
    }
    lines_.clear();
    blocks_.clear();
    free_ = nullptr;
    left_ = 0;
}

std::string Properties::RenderLine(const Property& record) {
    std::string line;
    if (!IsLineRecord(record)) {
        line.reserve(record.name.size() + record.value.size() + record.comment.size() + 4);
        line += record.name;
        line += '=';
        line += record.value;
        Mask(line);
        if (HasComment(record.comment)) {
            line += ' ';
        }
    }
    AppendComment(record.comment, line);
    line += '\n';
    return line;
}

std::string Properties::RenderShortestLine(const Property& record) {
    std::string line;
    if (!IsLineRecord(record)) {
        // Inside a line the reader takes a carriage return for '#'; at the line's start and
        // end it strips one, so there a '#' stays doubled.
        for (std::string::size_type at = 0; at < record.name.size(); ++at) {
            if (record.name[at] != '#') {
                line += record.name[at];
            } else {
                line += at == 0 ? "##" : "\r";
            }
        }
        line += '=';
        const bool lineEndsWithValue = !HasComment(record.comment);
        for (std::string::size_type at = 0; at < record.value.size(); ++at) {
            if (record.value[at] != '#') {
                line += record.value[at];
            } else {
                line += lineEndsWithValue && at + 1 == record.value.size() ? "##" : "\r";
            }
        }
    }
    AppendComment(record.comment, line);
    line += '\n';
    return line;
}

bool Properties::IsLineRecord(const Property& record) {
    return !record.name.empty() && record.name[0] == '\n';
}

Properties::Refusal Properties::RefusalOf(const std::string& name, const std::string& value,
                                          const std::string& comment) {
    if (name.empty()) {
        return {"a property", "its name is empty"};
    }
    // A zero byte would cut the message short, so such a name is not shown.
    if (HasZeroByte(name)) {
        return {"a property", "its name holds a zero byte"};
    }
    std::string subject = "property \"" + name + "\"";
    if (name.find('=') != std::string::npos) {
        return {std::move(subject), "its name holds '='"};
    }
    if (HasLineBreak(name)) {
        return {std::move(subject), "its name holds a line break"};
    }
    // Such a name would be read back as another one, and a value trimmed is read back as
    // the same property.
    if (IsClassicSpace(name.front()) || IsClassicSpace(name.back())) {
        return {std::move(subject), "its name begins or ends with white space"};
    }
    if (HasLineBreak(value)) {
        return {std::move(subject), "its value holds a line break"};
    }
    if (HasZeroByte(value)) {
        return {std::move(subject), "its value holds a zero byte"};
    }
    return {std::move(subject), CommentProblem(comment)};
}

Properties::Refusal Properties::RefusalOf(const Property& record) {
    if (IsLineRecord(record)) {
        return {"the comment line at position " + std::to_string(record.position),
                CommentProblem(record.comment)};
    }
    return RefusalOf(record.name, record.value, record.comment);
}

}  // namespace yel
