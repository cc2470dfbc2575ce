#include "app/ReaderArray.h"

#include <cstring>

#include "app/ByteSearch.h"

namespace harlowmere {

namespace {

const std::size_t npos = std::string_view::npos;
const std::string_view cStringTag = "<string>";
const std::string_view cStringEndTag = "</string>";
const std::string_view cEmptyStringTag = "<string/>";
const std::string_view cArrayTag = "<array>";
const std::string_view cArrayEndTag = "</array>";
const std::string_view cEmptyArrayTag = "<array/>";
const std::string_view cKeyTag = "<key>";
const std::string_view cKeyEndTag = "</key>";
const std::string_view cEmptyKeyTag = "<key/>";
const std::string_view cCommentTag = "<!--";
const std::string_view cCommentEndTag = "-->";

/// The offset of the last occurrence of `needle` that begins at or after `from` and ends at
/// or before `to`, or npos.
std::size_t FindLastBefore(std::string_view text, std::string_view needle, std::size_t from, std::size_t to) {
    const std::size_t found = text.substr(0, to).rfind(needle);
    return found == npos || found < from ? npos : found;
}

/// True when the text from `from` to `to`, which stands between a name and the "<string>"
/// after it, opens an array of that name whose first entry that "<string>" is: an "<array>"
/// that is not closed again, no key of another name, and after the "<array>" no empty entry
/// and no comment left open. A key that holds the name lets a mention of it (in a comment)
/// stand right before the key itself.
bool OpensArrayOfName(std::string_view text, std::size_t from, std::size_t to, const std::string& name) {
    const std::size_t array = FindLastBefore(text, cArrayTag, from, to);
    if (array == npos || FindBytesBefore(text, cArrayEndTag, from, to) != npos ||
        FindBytesBefore(text, cEmptyArrayTag, from, to) != npos ||
        FindBytesBefore(text, cEmptyKeyTag, from, to) != npos ||
        FindBytesBefore(text, cEmptyStringTag, array, to) != npos) {
        return false;
    }
    const std::size_t comment = FindLastBefore(text, cCommentTag, array, to);
    if (comment != npos && FindBytesBefore(text, cCommentEndTag, comment + cCommentTag.size(), to) == npos) {
        return false;
    }
    for (std::size_t key = FindBytesBefore(text, cKeyTag, from, to); key != npos;
         key = FindBytesBefore(text, cKeyTag, key + 1, to)) {
        const std::size_t content = key + cKeyTag.size();
        const std::size_t keyEnd = FindBytesBefore(text, cKeyEndTag, content, to);
        if (keyEnd == npos || FindBytesBefore(text, name, content, keyEnd) == npos) {
            return false;
        }
    }
    return true;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           std::memcmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

/// The entries of an array from its first one on, as an XML parser sees them: comments are
/// skipped and "<string/>" is an empty entry.
class ArrayEntries {
public:
    ArrayEntries(std::string_view text, std::size_t firstEntry) : text_(text), at_(firstEntry) {}
    /// Gives the next entry's text between its tags; false once the array has ended.
    bool Next(std::string_view& content);
    /// True when the walk ended at the array's "</array>" rather than at the end of the text.
    bool Closed() const { return closed_; }

private:
    /// The offset of the first "</string>" at or after `from`, or npos. An entry's text
    /// holds no '<' but where it has markup, so looking for that byte alone is faster than
    /// a search for the whole tag, whose setup costs more than the few bytes of an entry.
    std::size_t FindEndTag(std::size_t from) const;

    std::string_view text_;
    std::size_t at_;
    bool closed_ = false;
};

std::size_t ArrayEntries::FindEndTag(std::size_t from) const {
    for (std::size_t at = from; at < text_.size(); ++at) {
        const void* const tag = std::memchr(text_.data() + at, '<', text_.size() - at);
        if (tag == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(tag) - text_.data());
        if (StartsWith(text_, at, cStringEndTag)) {
            return at;
        }
    }
    return npos;
}

bool ArrayEntries::Next(std::string_view& content) {
    while (at_ < text_.size()) {
        const void* const tag = std::memchr(text_.data() + at_, '<', text_.size() - at_);
        if (tag == nullptr) {
            break;
        }
        at_ = static_cast<std::size_t>(static_cast<const char*>(tag) - text_.data());
        if (StartsWith(text_, at_, cStringTag)) {
            const std::size_t start = at_ + cStringTag.size();
            const std::size_t end = FindEndTag(start);
            if (end == npos) {
                break;
            }
            content = text_.substr(start, end - start);
            at_ = end + cStringEndTag.size();
            return true;
        }
        if (StartsWith(text_, at_, cEmptyStringTag)) {
            content = std::string_view();
            at_ += cEmptyStringTag.size();
            return true;
        }
        if (StartsWith(text_, at_, cArrayEndTag)) {
            closed_ = true;
            return false;
        }
        if (StartsWith(text_, at_, cCommentTag)) {
            const std::size_t end = FindBytes(text_, cCommentEndTag, at_ + cCommentTag.size());
            at_ = end == npos ? text_.size() : end + cCommentEndTag.size();
            continue;
        }
        ++at_;
    }
    at_ = text_.size();
    return false;
}

}  // namespace

bool LocateArray(std::string_view text, const std::string& name, std::string_view value,
                 std::string_view rawValue, ReaderArray& array, const char*& refusal) {
    const std::size_t found = FindBytes(text, name, 0);
    if (found == npos) {
        refusal = "Tree[x] not found";
        return false;
    }
    const std::size_t firstEntry = FindBytes(text, cStringTag, found + 1);
    if (firstEntry == npos) {
        refusal = "<string>[x] not found";
        return false;
    }
    const std::size_t nameEnd = found + name.size();
    const bool opens = firstEntry >= nameEnd && OpensArrayOfName(text, nameEnd, firstEntry, name);
    ArrayEntries entries(text, firstEntry);
    array = ReaderArray{found, firstEntry, 0, {}};
    for (std::string_view content; opens && entries.Next(content); ++array.entryCount) {
        if (content == value || content == rawValue) {
            array.matches.push_back(array.entryCount);
        }
    }
    // The walk of the entries meets the array's end; only where it does not is the rest of
    // the text searched, as the existence of an "</array>" anywhere behind the name decides.
    if (!entries.Closed() && FindBytes(text, cArrayEndTag, found + 1) == npos) {
        refusal = "</array>[x] not found";
        return false;
    }
    if (!opens) {
        refusal = "<string>[x] not found";
        return false;
    }
    return true;
}

}  // namespace harlowmere
