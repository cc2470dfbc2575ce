// The configuration text format: one line to one record and back, and the escape of '#'.
#include "yel/Properties.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/make_shared.hpp>

#include "yel/Exception.h"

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

void Refuse(const std::string& subject, const char* reason) {
    throw Exception("Properties: cannot store " + subject + ": " + reason);
}

void CheckComment(const std::string& subject, const std::string& comment) {
    if (HasLineBreak(comment)) {
        Refuse(subject, "its comment holds a line break");
    }
    if (HasZeroByte(comment)) {
        Refuse(subject, "its comment holds a zero byte");
    }
    // The mark would join the comment mark into an escaped '#' and the comment into the line.
    if (!comment.empty() && comment[0] == '#') {
        Refuse(subject, "its comment begins with '#'");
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
    std::string text;
    if (!IsLineRecord(record)) {
        text.reserve(record.name.size() + record.value.size() + record.comment.size() + 4);
        text += record.name;
        text += '=';
        text += record.value;
        Mask(text);
    }
    if (!record.comment.empty() && record.comment != "\n") {
        if (!text.empty()) {
            text += ' ';
        }
        text += '#';
        text += record.comment;
    }
    text += '\n';
    return text;
}

bool Properties::IsLineRecord(const Property& record) {
    return !record.name.empty() && record.name[0] == '\n';
}

void Properties::CheckProperty(const std::string& name, const std::string& value,
                               const std::string& comment) {
    if (name.empty()) {
        Refuse("a property", "its name is empty");
    }
    // A zero byte would cut the message short, so such a name is not shown.
    if (HasZeroByte(name)) {
        Refuse("a property", "its name holds a zero byte");
    }
    const std::string subject = "property \"" + name + "\"";
    if (name.find('=') != std::string::npos) {
        Refuse(subject, "its name holds '='");
    }
    if (HasLineBreak(name)) {
        Refuse(subject, "its name holds a line break");
    }
    if (IsClassicSpace(name.front()) || IsClassicSpace(name.back())) {
        Refuse(subject, "its name begins or ends with white space");
    }
    if (HasLineBreak(value)) {
        Refuse(subject, "its value holds a line break");
    }
    if (HasZeroByte(value)) {
        Refuse(subject, "its value holds a zero byte");
    }
    // The reader trims values, so such a value would come back without its white space.
    if (!value.empty() && (IsClassicSpace(value.front()) || IsClassicSpace(value.back()))) {
        Refuse(subject, "its value begins or ends with white space");
    }
    CheckComment(subject, comment);
}

void Properties::CheckRecord(const Property& record) {
    if (IsLineRecord(record)) {
        CheckComment("the comment line at position " + std::to_string(record.position), record.comment);
    } else {
        CheckProperty(record.name, record.value, record.comment);
    }
}

}  // namespace yel
