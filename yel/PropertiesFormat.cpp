// The configuration text format: one line to one record and back, and the escape of '#'.
#include "yel/Properties.h"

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
// for '#', and the first other '#' is the comment mark. Puts the text before the mark into
// `text` and the text after it into `comment`.
void SplitAndUnescape(std::string_view line, std::string& text, std::string& comment) {
    text.clear();
    std::string* part = &text;
    for (std::string_view::size_type at = 0; at < line.size(); ++at) {
        char c = line[at];
        if (c == '#') {
            if (at + 1 < line.size() && line[at + 1] == '#') {
                ++at;
            } else if (part == &text) {
                part = &comment;
                continue;
            }
        } else if (c == '\r') {
            c = '#';
        }
        part->push_back(c);
    }
}

// Why the format cannot carry a comment, or null when it can.
const char* CommentProblem(const std::string& comment) {
    // A comment of one line feed is rendered as none.
    if (comment != "\n" && HasLineBreak(comment)) {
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
    if (comment.empty() || comment == "\n") {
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

bool HasComment(const std::string& comment) { return !comment.empty() && comment != "\n"; }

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
    const PropertyPtr record =
        boost::make_shared<Property>(std::string(), std::string(), std::string(), number);
    const std::string_view stripped = StripLineEnds(line);
    // Most lines hold no comment and no escape: their text is the stripped line itself.
    std::string_view text = stripped;
    if (stripped.find('#') != std::string_view::npos || stripped.find('\r') != std::string_view::npos) {
        // One working buffer for all lines keeps reading a long text free of an allocation per line.
        thread_local std::string unescaped;
        SplitAndUnescape(stripped, unescaped, record->comment);
        text = unescaped;
    }
    text = TrimSpace(text);

    if (text.empty()) {
        record->name = '\n' + std::to_string(number);
        record->value.assign(line);
        return record;
    }
    const std::string_view::size_type equals = text.find('=');
    if (equals == std::string_view::npos) {
        return PropertyPtr();
    }
    const std::string_view name = TrimSpace(text.substr(0, equals));
    if (name.empty()) {
        return PropertyPtr();
    }
    record->name.assign(name);
    record->value.assign(TrimSpace(text.substr(equals + 1)));
    return record;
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
