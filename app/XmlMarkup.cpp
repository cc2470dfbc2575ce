#include "app/XmlMarkup.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/ByteSearch.h"

namespace harlowmere {

namespace {

const std::size_t npos = std::string_view::npos;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// XML lets a name begin with a letter, '_', ':' or any character beyond ASCII.
bool IsNameStart(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' || byte == ':' ||
           byte >= 0x80;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           std::memcmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

/// The offset just behind `terminator` at or after `from`, or npos.
std::size_t EndBehind(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t found = FindBytes(text, terminator, from);
    return found == npos ? npos : found + terminator.size();
}

/// The name that begins at `at`: up to white space, '/' or '>'.
std::string_view NameAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && !IsXmlSpace(text[end]) && text[end] != '/' && text[end] != '>') {
        ++end;
    }
    return text.substr(at, end - at);
}

}  // namespace

Markup ReadMarkup(std::string_view text, std::size_t at) {
    Markup markup;
    if (StartsWith(text, at, "<!--")) {
        markup.kind = EMarkup::Comment;
        markup.end = EndBehind(text, at + 4, "-->");
    } else if (StartsWith(text, at, "<![CDATA[")) {
        markup.kind = EMarkup::Other;
        markup.end = EndBehind(text, at + 9, "]]>");
    } else if (StartsWith(text, at, "<!")) {
        markup.kind = EMarkup::Other;
        markup.end = EndBehind(text, at + 2, ">");
    } else if (StartsWith(text, at, "<?")) {
        markup.kind = EMarkup::Other;
        markup.end = EndBehind(text, at + 2, "?>");
    } else if (StartsWith(text, at, "</")) {
        markup.kind = EMarkup::EndTag;
        markup.name = NameAt(text, at + 2);
        markup.end = EndBehind(text, at + 2 + markup.name.size(), ">");
    } else if (at + 1 < text.size() && IsNameStart(text[at + 1])) {
        markup.name = NameAt(text, at + 1);
        markup.end = EndBehind(text, at + 1 + markup.name.size(), ">");
        const bool empty = markup.end != npos && text[markup.end - 2] == '/';
        markup.kind = empty ? EMarkup::EmptyTag : EMarkup::StartTag;
    } else {
        markup.end = at + 1;
    }
    return markup;
}

std::size_t FindMarkup(std::string_view text, std::size_t from) {
    if (from >= text.size()) {
        return npos;
    }
    const void* const found = std::memchr(text.data() + from, '<', text.size() - from);
    return found == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

std::uint64_t MarkupMaskByBytes(const char* block) {
    std::uint64_t mask = 0;
    for (unsigned bit = 0; bit < 64; ++bit) {
        mask |= static_cast<std::uint64_t>(block[bit] == '<') << bit;
    }
    return mask;
}

std::uint64_t MarkupMask(const char* block) {
#if defined(__SSE2__)
    const __m128i markup = _mm_set1_epi8('<');
    std::uint64_t mask = 0;
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, markup)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    return mask;
#else
    return MarkupMaskByBytes(block);
#endif
}

std::uint64_t MarkupMaskAt(std::string_view text, std::size_t block) {
    if (text.size() - block >= 64) {
        return MarkupMask(text.data() + block);
    }
    // The last block of the text may be short; the bytes behind its end count as none.
    char tail[64] = {};
    std::memcpy(tail, text.data() + block, text.size() - block);
    return MarkupMask(tail);
}

std::size_t FindEndTag(std::string_view text, std::size_t from, std::string_view name, std::size_t& end) {
    // The text of an entry holds no '<' but where it has markup, so looking for that byte
    // alone is faster than a search for the whole tag, whose setup costs more than the few
    // bytes of an entry.
    for (std::size_t at = FindMarkup(text, from); at != npos; at = FindMarkup(text, at + 1)) {
        if (!StartsWith(text, at, "</") || !StartsWith(text, at + 2, name)) {
            continue;
        }
        std::size_t behind = at + 2 + name.size();
        while (behind < text.size() && IsXmlSpace(text[behind])) {
            ++behind;
        }
        if (behind < text.size() && text[behind] == '>') {
            end = behind + 1;
            return at;
        }
    }
    return npos;
}

}  // namespace harlowmere
