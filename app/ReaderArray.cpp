#include "app/ReaderArray.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/ByteSearch.h"
#include "app/XmlMarkup.h"

namespace harlowmere {

namespace {

const std::size_t npos = std::string_view::npos;
constexpr std::string_view cStringTag = "<string>";
constexpr std::string_view cStringEndTag = "</string>";
const std::string_view cArrayTag = "<array>";
const std::string_view cArrayEndTag = "</array>";
const std::string_view cEmptyArrayTag = "<array/>";
const std::string_view cKeyTag = "<key>";
const std::string_view cKeyEndTag = "</key>";
const std::string_view cEmptyKeyTag = "<key/>";
const std::string_view cCommentTag = "<!--";
const std::string_view cKeyStart = "<key";
const std::string_view cCommentEndTag = "-->";

/// The offset of the last occurrence of `needle` that begins at or after `from` and ends at
/// or before `to`, or npos.
std::size_t FindLastBefore(std::string_view text, std::string_view needle, std::size_t from, std::size_t to) {
    if (from > to) {
        return npos;
    }
    const std::size_t found = text.substr(from, to - from).rfind(needle);
    return found == npos ? npos : from + found;
}

bool HasAt(std::string_view text, std::size_t at, std::string_view tag) {
    return text.size() - at >= tag.size() && std::memcmp(text.data() + at, tag.data(), tag.size()) == 0;
}

/// The stretches of a text that walks of its arrays read as entries written the common way,
/// "<string>", text without markup, "</string>", and nothing but text between them: no other
/// markup begins inside one, so that a search for it can pass over them.
class PlainStretches {
public:
    /// Notes the stretch from `from` to `to`.
    void Note(std::size_t from, std::size_t to) { stretches_.emplace_back(from, to); }
    /// Sorts the stretches and joins those that overlap; called before the first search.
    void Seal();
    /// FindBytes(text, needle, from) for a needle that begins with '<' and holds no other, and
    /// is no prefix of "<string>" or "</string>": no occurrence of it begins inside a stretch
    /// or reaches into one.
    std::size_t FindOutside(std::string_view text, std::string_view needle, std::size_t from) const;

private:
    std::vector<std::pair<std::size_t, std::size_t>> stretches_;
};

void PlainStretches::Seal() {
    std::sort(stretches_.begin(), stretches_.end());
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    for (const auto& stretch : stretches_) {
        if (!joined.empty() && stretch.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, stretch.second);
        } else {
            joined.push_back(stretch);
        }
    }
    stretches_ = std::move(joined);
}

std::size_t PlainStretches::FindOutside(std::string_view text, std::string_view needle,
                                        std::size_t from) const {
    auto stretch =
        std::upper_bound(stretches_.begin(), stretches_.end(), from,
                         [](std::size_t offset, const auto& each) { return offset < each.second; });
    for (; stretch != stretches_.end(); ++stretch) {
        if (from < stretch->first) {
            const std::size_t found = FindBytesBefore(text, needle, from, stretch->first);
            if (found != npos) {
                return found;
            }
        }
        from = std::max(from, stretch->second);
    }
    return FindBytes(text, needle, from);
}

/// Where the first "<string>" behind a name stands, as the insertion needs it: the first
/// entry of an array of that name, or why not.
enum class EPlacement {
    FirstEntry,
    /// Not inside an array of that name.
    OutsideArray,
    /// Inside a comment, a processing instruction or a CDATA section of the array.
    InsideMarkup,
    /// Behind another entry of the array, such as "<string/>" or "<integer>".
    BehindAnotherEntry,
};

struct Placement {
    EPlacement kind = EPlacement::FirstEntry;
    /// Where the markup that holds the "<string>", or the entry before it, begins.
    std::size_t at = npos;
    /// The "</key>" of the key whose value the array is, or npos where none stands between
    /// the name and the array.
    std::size_t keyEnd = npos;
};

/// True when every "<key>" from `from` to `to` holds `name` before its "</key>".
bool AllKeysHoldName(std::string_view text, std::size_t from, std::size_t to, const std::string& name) {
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

/// True when the "<array>" at `array` is the value of the key before it: from `from` (the
/// "</key>" of that key, or the end of the name where no key stands between) up to it stand
/// no element (such as a dictionary the array is nested in) and no markup that holds it, and
/// no comment closes between it and the "<string>" at `to` that was open before.
bool IsValueOfKey(std::string_view text, std::size_t from, std::size_t array, std::size_t to) {
    for (std::size_t at = FindMarkup(text, from); at != npos && at < array;) {
        const Markup markup = ReadMarkup(text, at);
        const bool holdsArray = markup.end == npos || markup.end > array;
        if (markup.kind == EMarkup::StartTag || markup.kind == EMarkup::EmptyTag || holdsArray) {
            return false;
        }
        at = FindMarkup(text, markup.end);
    }
    const std::size_t inside = array + cArrayTag.size();
    const std::size_t closed = FindBytesBefore(text, cCommentEndTag, inside, to);
    return closed == npos || FindBytesBefore(text, cCommentTag, inside, closed) != npos;
}

/// Where the "<string>" at `to` stands for the name that ends at `from`: the first entry of
/// the name's array when between the two stand an "<array>" that is not closed again, no
/// key of another name, and between the last key and the "<array>" nothing that makes it
/// other than that key's value; and between the "<array>" and the "<string>" no other entry
/// and no markup that holds it. A key that holds the name lets a mention of it (in a
/// comment) stand right before the key itself.
Placement PlaceOfFirstString(std::string_view text, std::size_t from, std::size_t to,
                             const std::string& name) {
    const std::size_t array = FindLastBefore(text, cArrayTag, from, to);
    if (array == npos || FindBytesBefore(text, cArrayEndTag, from, to) != npos ||
        FindBytesBefore(text, cEmptyArrayTag, from, to) != npos ||
        FindBytesBefore(text, cEmptyKeyTag, from, to) != npos || !AllKeysHoldName(text, from, to, name)) {
        return {EPlacement::OutsideArray, npos, npos};
    }
    const std::size_t keyEnd = FindLastBefore(text, cKeyEndTag, from, array);
    if (!IsValueOfKey(text, keyEnd == npos ? from : keyEnd, array, to)) {
        return {EPlacement::OutsideArray, npos, keyEnd};
    }
    for (std::size_t at = FindMarkup(text, array + cArrayTag.size()); at != npos && at < to;) {
        const Markup markup = ReadMarkup(text, at);
        switch (markup.kind) {
        case EMarkup::Text:
            break;
        case EMarkup::Comment:
        case EMarkup::Other:
            if (markup.end == npos || markup.end > to) {
                return {EPlacement::InsideMarkup, at, keyEnd};
            }
            break;
        default:
            return {EPlacement::BehindAnotherEntry, at, keyEnd};
        }
        at = FindMarkup(text, markup.end);
    }
    return {EPlacement::FirstEntry, npos, keyEnd};
}

/// One entry of an array, as the walk reads it.
struct Entry {
    /// True for a "<string>" element, whose text `content` is then.
    bool isString = false;
    std::string_view content;
};

/// The entries of an array from its first one on, as an XML parser sees them: every element
/// is one entry, with all it holds; comments, processing instructions and CDATA sections
/// between them are skipped. Runs of entries written the common way are read straight from
/// the places of the '<', and noted in `plain`.
class ArrayEntries {
public:
    ArrayEntries(std::string_view text, std::size_t firstEntry, PlainStretches& plain)
        : text_(text), scanner_(text, firstEntry), at_(firstEntry), plain_(plain) {}
    /// Reads the entries from here on that are written "<string>", text without markup and
    /// "</string>", with nothing but text between them, giving the text of each to `onEntry`
    /// (what the general reading finds there too); stops before any other markup.
    template <typename OnEntry>
    void ReadPlainStrings(OnEntry onEntry);
    /// Reads the next entry; false once the array has ended.
    bool Next(Entry& entry);
    /// True when the walk ended at the array's "</array>", written so, rather than at another
    /// end tag or at the end of the text.
    bool Closed() const { return closed_; }

private:
    /// The offset behind the end of the element whose start tag ends at `from`, the
    /// elements it holds included, or npos where it does not end.
    std::size_t ElementEnd(std::size_t from) const;
    /// The offset behind the "</string>" of the string element whose start tag ends at
    /// `from`, with its text in `content`; npos where it does not end. Its text is taken
    /// whole, so that the raw '<' of a value written by an earlier edit stays in it.
    std::size_t StringEnd(std::size_t from, std::string_view& content) const;

    std::string_view text_;
    MarkupScanner scanner_;
    std::size_t at_;
    bool closed_ = false;
    PlainStretches& plain_;
};

template <typename OnEntry>
void ArrayEntries::ReadPlainStrings(OnEntry onEntry) {
    const std::size_t from = scanner_.Next();
    std::size_t at = from;
    for (; at != npos && HasAt(text_, at, cStringTag); at = scanner_.Next()) {
        // The tags hold no '<' but their first byte, so the next one ends the entry's text.
        const std::size_t content = at + cStringTag.size();
        const std::size_t close = scanner_.Next();
        if (close == npos || !HasAt(text_, close, cStringEndTag)) {
            break;
        }
        onEntry(text_.substr(content, close - content));
        at_ = close + cStringEndTag.size();
    }
    if (at != from) {
        plain_.Note(from, at_);
    }
    // The markup that ended the run is read by Next, from its '<' on.
    scanner_.Seek(at == npos ? text_.size() : at);
}

std::size_t ArrayEntries::StringEnd(std::size_t from, std::string_view& content) const {
    std::size_t end = npos;
    const std::size_t endTag = FindEndTag(text_, from, "string", end);
    if (endTag != npos) {
        content = text_.substr(from, endTag - from);
    }
    return end;
}

std::size_t ArrayEntries::ElementEnd(std::size_t from) const {
    std::size_t depth = 1;
    for (std::size_t at = FindMarkup(text_, from); at != npos;) {
        const Markup markup = ReadMarkup(text_, at);
        std::size_t end = markup.end;
        if (markup.kind == EMarkup::StartTag && markup.name == "string") {
            std::string_view content;
            end = StringEnd(markup.end, content);
        } else if (markup.kind == EMarkup::StartTag) {
            ++depth;
        } else if (markup.kind == EMarkup::EndTag && --depth == 0) {
            return end;
        }
        at = FindMarkup(text_, end);
    }
    return npos;
}

bool ArrayEntries::Next(Entry& entry) {
    for (std::size_t at = scanner_.Next(); at != npos; at = scanner_.Next()) {
        const Markup markup = ReadMarkup(text_, at);
        at_ = markup.end;
        switch (markup.kind) {
        case EMarkup::Text:
        case EMarkup::Comment:
        case EMarkup::Other:
            scanner_.Seek(at_);
            continue;
        case EMarkup::EndTag:
            closed_ = markup.end == at + cArrayEndTag.size() && markup.name == "array";
            break;
        case EMarkup::EmptyTag:
            entry = Entry{markup.name == "string", std::string_view()};
            scanner_.Seek(at_);
            return true;
        case EMarkup::StartTag:
            entry = Entry{markup.name == "string", std::string_view()};
            at_ = entry.isString ? StringEnd(markup.end, entry.content) : ElementEnd(markup.end);
            if (at_ == npos) {
                break;
            }
            scanner_.Seek(at_);
            return true;
        }
        break;
    }
    at_ = text_.size();
    return false;
}

/// The "<key>" tags of the keys outside comments that lead the name to an array: those
/// whose text is the name, and the one whose "</key>" stands at `arrayKeyEnd` (the key of
/// the array located, which may hold the name inside a longer text). At most two. Neither a
/// key nor a comment begins in the stretches of plain entries, which are passed over.
std::vector<std::size_t> KeysOfName(std::string_view text, const std::string& name, std::size_t arrayKeyEnd,
                                    const PlainStretches& plain) {
    std::vector<std::size_t> keys;
    std::size_t commentStart = plain.FindOutside(text, cCommentTag, 0);
    std::size_t commentEnd = commentStart == npos ? npos : ReadMarkup(text, commentStart).end;
    for (std::size_t key = plain.FindOutside(text, cKeyStart, 0); key != npos && keys.size() < 2;
         key = plain.FindOutside(text, cKeyStart, key + 1)) {
        while (commentStart != npos && commentEnd != npos && commentEnd <= key) {
            commentStart = plain.FindOutside(text, cCommentTag, commentEnd);
            commentEnd = commentStart == npos ? npos : ReadMarkup(text, commentStart).end;
        }
        if (commentStart != npos && commentStart < key) {
            continue;
        }
        const Markup tag = ReadMarkup(text, key);
        const std::size_t close = tag.end == npos ? npos : FindMarkup(text, tag.end);
        if (tag.kind != EMarkup::StartTag || tag.name != "key" || close == npos) {
            continue;
        }
        const Markup closeTag = ReadMarkup(text, close);
        if (closeTag.kind == EMarkup::EndTag && closeTag.name == "key" && closeTag.end != npos &&
            (text.substr(tag.end, close - tag.end) == name || close == arrayKeyEnd)) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::string OnLine(std::string_view text, std::size_t offset) {
    return "line " + std::to_string(LineOf(text, offset));
}

/// The cause of a "<string>[x] not found" for a "<string>" that stands where `placement`
/// says.
std::string DescribePlacement(std::string_view text, const std::string& name, std::size_t nameAt,
                              std::size_t firstEntry, const Placement& placement) {
    const std::string after =
        "the first <string> after " + name + ", found on " + OnLine(text, nameAt) + ", ";
    switch (placement.kind) {
    case EPlacement::InsideMarkup:
        return after + "stands inside the " +
               (ReadMarkup(text, placement.at).kind == EMarkup::Comment ? "comment" : "markup") +
               " that begins on " + OnLine(text, placement.at);
    case EPlacement::BehindAnotherEntry:
        return "the first entry of the array of " + name + ", on " + OnLine(text, placement.at) +
               ", does not begin with <string>";
    default:
        return after + "is on " + OnLine(text, firstEntry) + ", outside an array of that name";
    }
}

/// True when `content` is `value`. The last bytes are compared first: the entries of an array
/// often have one length and begin alike ("0x072F"), and a call of memcmp for each would cost
/// more than the walk.
bool IsValue(std::string_view content, std::string_view value) {
    return content.size() == value.size() && (value.empty() || content.back() == value.back()) &&
           content == value;
}

/// One array as its walk found it, before the refusals are judged.
struct ArrayWalk {
    ReaderArray array;
    /// Where no "<string>" follows the name, or the name is missing, that refusal.
    std::optional<ArrayRefusal> missing;
    Placement placement;
    /// True when the walk ended at the array's "</array>".
    bool closed = false;
};

/// Finds the array of the search's name and walks its entries where the first "<string>"
/// behind the name is the array's first entry, noting the plain entries in `plain`.
ArrayWalk WalkArray(std::string_view text, const ArraySearch& search, PlainStretches& plain) {
    ArrayWalk walk;
    const std::string& name = search.name;
    const std::size_t found = FindBytes(text, name, 0);
    if (found == npos) {
        walk.missing = ArrayRefusal{"Tree[x] not found", "the list has no array named " + name};
        return walk;
    }
    const std::size_t firstEntry = FindBytes(text, cStringTag, found + 1);
    if (firstEntry == npos) {
        walk.missing = ArrayRefusal{"<string>[x] not found",
                                    "no <string> follows " + name + ", found on " + OnLine(text, found)};
        return walk;
    }
    const std::size_t nameEnd = found + name.size();
    walk.placement = firstEntry >= nameEnd ? PlaceOfFirstString(text, nameEnd, firstEntry, name)
                                           : Placement{EPlacement::OutsideArray, npos, npos};
    walk.array = ReaderArray{found, firstEntry, 0, {}};
    if (walk.placement.kind != EPlacement::FirstEntry) {
        return walk;
    }
    ArrayEntries entries(text, firstEntry, plain);
    ReaderArray& array = walk.array;
    const auto count = [&array, &search](const Entry& entry) {
        if (entry.isString &&
            (IsValue(entry.content, search.value) || IsValue(entry.content, search.rawValue))) {
            array.matches.push_back(array.entryCount);
        }
        ++array.entryCount;
    };
    for (;;) {
        entries.ReadPlainStrings([&count](std::string_view content) { count(Entry{true, content}); });
        Entry entry;
        if (!entries.Next(entry)) {
            break;
        }
        count(entry);
    }
    walk.closed = entries.Closed();
    return walk;
}

/// Why the array that `walk` found for `name` cannot take a new first entry, if it cannot.
std::optional<ArrayRefusal> RefusalOf(std::string_view text, const std::string& name, const ArrayWalk& walk,
                                      const PlainStretches& plain) {
    if (walk.missing) {
        return walk.missing;
    }
    const std::size_t found = walk.array.nameAt;
    // The walk of the entries meets the array's end; only where it does not is the rest of
    // the text searched, as the existence of an "</array>" anywhere behind the name decides.
    if (!walk.closed && FindBytes(text, cArrayEndTag, found + 1) == npos) {
        return ArrayRefusal{"</array>[x] not found",
                            "no </array> follows " + name + ", found on " + OnLine(text, found)};
    }
    const std::vector<std::size_t> keys = KeysOfName(text, name, walk.placement.keyEnd, plain);
    if (keys.size() > 1) {
        return ArrayRefusal{"The list has more than one array named " + name,
                            name + " stands in the keys on lines " + std::to_string(LineOf(text, keys[0])) +
                                " and " + std::to_string(LineOf(text, keys[1]))};
    }
    if (walk.placement.kind != EPlacement::FirstEntry) {
        return ArrayRefusal{"<string>[x] not found",
                            DescribePlacement(text, name, found, walk.array.firstEntry, walk.placement)};
    }
    return std::nullopt;
}

}  // namespace

std::size_t LineOf(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

std::optional<ArrayRefusal> LocateEachArray(std::string_view text, const std::vector<ArraySearch>& searches,
                                            std::vector<ReaderArray>& arrays) {
    // Every array is walked first, so that the search of each name for a second key can pass
    // over the entries of all of them; what each search is told depends on its name alone.
    PlainStretches plain;
    std::vector<ArrayWalk> walks;
    walks.reserve(searches.size());
    for (const ArraySearch& search : searches) {
        walks.push_back(WalkArray(text, search, plain));
    }
    plain.Seal();
    arrays.clear();
    for (std::size_t index = 0; index < searches.size(); ++index) {
        if (std::optional<ArrayRefusal> refusal =
                RefusalOf(text, searches[index].name, walks[index], plain)) {
            return refusal;
        }
        arrays.push_back(std::move(walks[index].array));
    }
    return std::nullopt;
}

}  // namespace harlowmere
